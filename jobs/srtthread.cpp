#include "jobs/srtthread.h"

#include "core/textcodec.h"
#include "service/zelvoclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// Threads of this class that exist, for the cancel at program exit. Guards
// only the set; the threads are created and deleted on the GUI thread.
QMutex g_runningMutex;
QSet<SrtThread *> g_setThreads;

} // namespace

int SrtJobProgressCallback(_JobProgress *pProgress)
{
    auto *pThread = static_cast<SrtThread *>(pProgress->user);
    if (!pThread)
        return 0;
    pThread->ReportProgress(*pProgress);
    return pThread->IsCancelled() ? 1 : 0;
}

SrtThread::SrtThread(QObject *parent) : QThread(parent)
{
    static bool s_bExitHooked = false;
    if (!s_bExitHooked && QCoreApplication::instance()) {
        s_bExitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { CancelRunningJobs(kExitWaitMs); });
    }
    QMutexLocker locker(&g_runningMutex);
    g_setThreads.insert(this);
}

SrtThread::~SrtThread()
{
    {
        QMutexLocker locker(&g_runningMutex);
        g_setThreads.remove(this);
    }
    // Only a finished thread is deleted; this returns at once.
    wait();
}

void SrtThread::SetJob(const QString &strMedia, const QString &strTranscript, const QString &strSignIn,
                       const QString &strUser)
{
    m_strMedia = strMedia;
    m_strTranscript = strTranscript;
    m_eMode = strTranscript.isEmpty() ? JobModeRecognise : JobModeAlign;
    m_strSignIn = strSignIn;
    m_strUser = strUser;
}

QString SrtThread::StageText(int iStage)
{
    return JobStageText(iStage);
}

QString SrtThread::ErrorText(int iResult)
{
    return JobErrorText(iResult);
}

void SrtThread::ReportProgress(const _JobProgress &stProgress)
{
    emit signal_noticeProgress(stProgress.position, stProgress.total, StageText(stProgress.stage));
}

void SrtThread::run()
{
    // The job kind comes with the job, not from the process-wide flag.
    m_iResult = GenerateSubtitles(m_strMedia, m_strTranscript, m_strSignIn, m_strUser, m_vecList,
                                  SrtJobProgressCallback, this, &m_strWavFile, m_eMode);
    if (m_iResult != 0 && !IsCancelled())
        emit signal_noticeError(ErrorText(m_iResult));
}

void SrtThread::Abandon()
{
    m_bCancel.store(true);
    disconnect(this, &SrtThread::signal_noticeProgress, nullptr, nullptr);
    disconnect(this, &SrtThread::signal_noticeError, nullptr, nullptr);
    disconnect(this, &QThread::finished, nullptr, nullptr);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // Finished before the connection was made (or never started): nothing
    // will emit finished any more.
    if (isFinished() || !isRunning())
        deleteLater();
}

bool SrtThread::CancelRunningJobs(int iBoundMs)
{
    QList<SrtThread *> threads;
    {
        QMutexLocker locker(&g_runningMutex);
        threads = g_setThreads.values();
    }
    for (SrtThread *pThread : threads)
        pThread->m_bCancel.store(true);
    QDeadlineTimer deadline(iBoundMs);
    bool bAllStopped = true;
    for (SrtThread *pThread : threads)
        bAllStopped = pThread->wait(deadline) && bAllStopped;
    return bAllStopped;
}
