#include "jobs/batchthread.h"

#include "core/globals.h"
#include "core/project.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "core/xmloperate.h"
#include "service/zelvoclient.h"

#include <QFileInfo>

BatchThread::BatchThread() : QThread(nullptr) {}

void BatchThread::SetJob(const _BatchJob &job)
{
    m_job = job;
    m_strSignIn = UserSession::Instance()->GetSignInText();
    m_strUser = g_strUserName;
    m_dZoom = g_dZoom;
    // A job with a transcript aligns it, one without recognises the speech,
    // whatever the editor's last job left in g_bVoiceRecognition.
    m_eMode = job.textPath.isEmpty() ? JobModeRecognise : JobModeAlign;
    // Cleared here and not in run, so a cancel asked for between SetJob and the start of the
    // thread still counts.
    m_bCancel.store(false);
}

QString BatchThread::StageText(int iStage)
{
    return JobStageText(iStage);
}

QString BatchThread::FailureText(int iResult)
{
    return QStringLiteral("处理失败：") + JobErrorText(iResult);
}

QString BatchThread::ProjectPathOf(const QString &strMedia)
{
    // The suffix is added to the full name, so a.mp3 and a.mp4 in one folder keep separate
    // projects, a.mp3.zvlx and a.mp4.zvlx.
    return QStringLiteral("%1.zvlx").arg(strMedia);
}

QString BatchThread::WavPathOf(const QString &strMedia)
{
    // A WAV is its own; any other media keeps the name of a WAV beside it,
    // which opening the project prepares when it is missing.
    if (strMedia.right(3).trimmed().toLower() == QLatin1String("wav"))
        return strMedia;
    return QStringLiteral("%1.wav").arg(strMedia);
}

void BatchThread::ReportProgress(const _JobProgress &progress)
{
    emit signal_noticeBatchProgress(m_job.id, progress.position, progress.total, StageText(progress.stage));
}

int BatchJobProgressCallback(_JobProgress *pProgress)
{
    BatchThread *pThread = static_cast<BatchThread *>(pProgress->user);
    if (!pThread)
        return 0;
    // Tested before the report is forwarded, so a cancelled job sends no further progress.
    if (pThread->IsCancelRequested())
        return 1;
    pThread->ReportProgress(*pProgress);
    return 0;
}

void BatchThread::run()
{
    if (m_bCancel.load())
        return;
    const QString strMedia = m_job.mediaPath;
    const QString strText = m_job.textPath;

    SrtList list;
    QString strWav; // the job's own WAV in the work folder; g_strWavFile belongs to the editor
    const int iResult = GenerateSubtitles(strMedia, strText, m_strSignIn, m_strUser, list,
                                          BatchJobProgressCallback, this, &strWav, m_eMode);
    // Comes before the result check: a cancelled job must neither show up as a failure nor have
    // its list saved.
    if (m_bCancel.load())
        return;
    if (iResult != 0) {
        emit signal_noticeBatchFailed(m_job.id, FailureText(iResult));
        return;
    }

    _ProjectSetting stProject;
    stProject.TimeScaleValue = m_dZoom;
    stProject.MultimediaFile = strMedia;
    stProject.WavFilePath = WavPathOf(strMedia);
    stProject.SrtListData.reserve(list.size());
    for (const _SrtItem &item : list)
        AppendItemAsProjectSrtItem(stProject.SrtListData, item);

    const QString strProject = ProjectPathOf(strMedia);
    if (!XmlOperate().WriteProjectSetting(strProject, stProject)) {
        emit signal_noticeBatchFailed(m_job.id, QStringLiteral("处理失败：工程文件无法写入"));
        return;
    }
    // Sent only after the write succeeded. baseName stops at the first dot, so talk.v2.mp4 is
    // listed as "talk".
    emit signal_noticeProjectSaved(m_job.id, QFileInfo(strMedia).baseName(), strProject);
}
