// The worker of the batch window: runs one queued job at a time through the
// subtitle job, saves the result as a project file beside the media file and
// hands the project to the GUI thread, which enters it in the project list.
#pragma once

#include "core/subtitlejob.h"
#include "jobs/batchjob.h"

#include <QString>
#include <QThread>
#include <atomic>

class BatchThread : public QThread
{
    Q_OBJECT
public:
    BatchThread();

    // Copies the job, and with it what the job needs of the process-wide
    // state (user, sign-in, zoom, work mode), so that the run reads nothing
    // the GUI thread writes. Only while the thread is not running.
    void SetJob(const _BatchJob &job);
    const _BatchJob &Job() const { return m_job; }

    // Asks the running job to stop at its next progress report; a stopped
    // job saves nothing and reports nothing more.
    void RequestCancel() { m_bCancel.store(true); }
    bool IsCancelRequested() const { return m_bCancel.load(); }

    // Turns one report of the job into signal_noticeBatchProgress.
    void ReportProgress(const _JobProgress &progress);

    // The status text of a report's stage.
    static QString StageText(int iStage);
    // "处理失败：" and the reason of a job function's result other than 0.
    static QString FailureText(int iResult);
    // The project file of a media file and the WAV path stored in it.
    static QString ProjectPathOf(const QString &strMedia);
    static QString WavPathOf(const QString &strMedia);

signals:
    // iId is the job's stable id (not its row, which a deletion may change).
    void signal_noticeBatchProgress(int iId, int pos, int total, QString strText);
    // The project file was written; the GUI thread lists it.
    void signal_noticeProjectSaved(int iId, QString strName, QString strProjectPath);
    // The job or the write of its project failed; strText is the row's status.
    void signal_noticeBatchFailed(int iId, QString strText);

protected:
    void run() override;

private:
    _BatchJob m_job;
    QString m_strSignIn;
    QString m_strUser;
    double m_dZoom = 1.0;
    SubtitleJobMode m_eMode = JobModeAlign;
    std::atomic<bool> m_bCancel{false};
};

// The job's progress callback; its job user is the BatchThread. Returns 1,
// which stops the job, once a cancel was asked for, else 0.
int BatchJobProgressCallback(_JobProgress *pProgress);
