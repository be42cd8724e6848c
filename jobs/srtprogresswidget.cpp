/*
 * Runs the editor's subtitle job and moves its result into the global list and WAV path. StartJob
 * creates the SrtThread, whose signals come back to the slots here, and AcceptReport filters them
 * by sender and by g_bTaskRunning. Completion needs both the final progress report and a finished
 * thread with result 0; CompleteIfDone is called after either and acts once both are there.
 * AbandonJob is the common way out for a restart, a closing editor and the destructor.
 */
#include "jobs/srtprogresswidget.h"

#include "ui_srtprogresswidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/usersession.h"
#include "jobs/srtthread.h"

SrtProgressWidget::SrtProgressWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SrtProgressWidget)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The editor's close (its title bar, or the player's shutdown after it)
    // abandons a job that is still running.
    connect(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()), this, SLOT(slot_editorClosing()));
}

SrtProgressWidget::~SrtProgressWidget()
{
    AbandonJob();
    delete ui;
}

void SrtProgressWidget::StartJob()
{
    // A thread of an earlier job that has not quite ended is let go.
    AbandonJob();
    m_bFinalReport = false;
    m_bReturned = false;
    m_bCompleted = false;
    ui->progressBar->setValue(0);

    m_pThread = new SrtThread;
    m_pJob = m_pThread;
    m_pThread->SetJob(g_strMediaFile, g_bVoiceRecognition ? QString() : g_strTextFile,
                      UserSession::Instance()->GetSignInText(), g_strUserName);
    connect(m_pThread, SIGNAL(signal_noticeProgress(int,int,QString)), this,
            SLOT(slot_noticeProgress(int,int,QString)));
    connect(m_pThread, SIGNAL(signal_noticeError(QString)), this, SLOT(slot_noticeError(QString)));
    connect(m_pThread, SIGNAL(finished()), this, SLOT(slot_jobFinished()));
    m_pThread->start(QThread::InheritPriority);
    ui->label_Movie->startAnimation();
}

void SrtProgressWidget::SetTipText(const QString &strText)
{
    ui->label_Tip->setText(strText);
}

void SrtProgressWidget::SetProgressBarHidden(bool b)
{
    ui->progressBar->setHidden(b);
}

QString SrtProgressWidget::TipText() const
{
    return ui->label_Tip->text();
}

int SrtProgressWidget::ProgressValue() const
{
    return ui->progressBar->value();
}

bool SrtProgressWidget::IsProgressBarHidden() const
{
    return ui->progressBar->isHidden();
}

void SrtProgressWidget::slot_noticeProgress(int pos, int total, QString strText)
{
    if (!AcceptReport())
        return;
    ui->label_Tip->setText(strText);
    // Computed in 64 bits, since pos * 100 passes the int range from about 21.5 million on. A
    // total of 0 counts as 0 percent.
    const qint64 iPercent = total > 0 ? qint64(pos) * 100 / total : 0;
    ui->progressBar->setValue(int(qBound<qint64>(0, iPercent, 100)));
    // Only 1 of 1 marks the end; 50 of 50 also fills the bar but completes nothing.
    if (pos == 1 && total == 1) {
        m_bFinalReport = true;
        CompleteIfDone();
    }
}

void SrtProgressWidget::slot_noticeError(QString str)
{
    if (!AcceptReport())
        return;
    // The thread is not released here: its finished signal still follows, and slot_jobFinished
    // lets it go without taking a list.
    ui->label_Tip->setText(str);
    emit g_pSignalProxy->signal_noticeGenerateSrtError();
}

void SrtProgressWidget::slot_jobFinished()
{
    // AcceptReport stands last because it may abandon the job and clear m_pThread.
    if (!m_pThread || sender() != m_pThread || !AcceptReport())
        return;
    SrtThread *pThread = m_pThread;
    m_pThread = nullptr;
    // QThread emits finished from the worker shortly before it really ends, so this waits out the
    // rest before the results are read.
    pThread->wait();
    // The job function has returned: its list and WAV become the editor's.
    // A failed job leaves the editor's list and WAV as they were.
    if (pThread->Result() == 0) {
        g_vecSrtList = std::move(pThread->List());
        g_strWavFile = pThread->WavFile();
        m_bReturned = true;
    }
    pThread->deleteLater();
    CompleteIfDone();
}

void SrtProgressWidget::slot_editorClosing()
{
    // Does nothing while g_bTaskRunning is still true; the job is let go only once the task has
    // been ended.
    if (m_pJob && !g_bTaskRunning)
        AbandonJob();
}

bool SrtProgressWidget::AcceptReport()
{
    // A direct call of a slot has no sender and passes this test.
    if (sender() && sender() != m_pJob)
        return false;
    if (m_pJob && !g_bTaskRunning) {
        AbandonJob();
        return false;
    }
    return true;
}

void SrtProgressWidget::AbandonJob()
{
    m_pJob = nullptr;
    m_bFinalReport = false;
    m_bReturned = false;
    if (!m_pThread)
        return;
    SrtThread *pThread = m_pThread;
    m_pThread = nullptr;
    // From here the thread sees to its own deletion, so no pointer to it may be kept.
    pThread->Abandon();
}

void SrtProgressWidget::CompleteIfDone()
{
    if (m_bCompleted || !m_bFinalReport || !m_bReturned)
        return;
    // Set before the signals, so that a receiver leading back here cannot run these steps twice.
    m_bCompleted = true;
    m_pJob = nullptr;
    g_bVoiceRecognition = false;
    emit g_pSignalProxy->signal_noticeShowBottomtoolWidget();
    emit g_pSignalProxy->signal_StartEditSrt();
    if (parentWidget())
        parentWidget()->hide();
    // Cleared last: receivers called directly by the signals above still find the task running.
    g_bTaskRunning = false;
}
