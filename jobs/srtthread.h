// The worker thread of one subtitle job of the editor. Its inputs are copied
// on the GUI thread before it starts; the job fills the thread's own list and
// WAV path, which the owner reads only after the thread has finished. Progress
// and errors leave the thread as two signals (queued to the GUI thread).
//
// Lifetime: the thread has no parent. Its owner deletes it after it has
// finished; an owner that goes away earlier calls Abandon, after which the
// job is cancelled at its next progress report and the thread deletes itself
// once it has finished. No running thread is ever destroyed. At program exit
// every running job is cancelled and waited for with a bound.
#pragma once

#include "core/srtitem.h"
#include "core/subtitlejob.h"

#include <QString>
#include <QThread>
#include <atomic>

class SrtThread : public QThread
{
    Q_OBJECT
public:
    explicit SrtThread(QObject *parent = nullptr);
    ~SrtThread() override;

    // Copies the job's inputs; call before start.
    void SetJob(const QString &strMedia, const QString &strTranscript, const QString &strSignIn,
                const QString &strUser);

    // Worker thread: turns one report into signal_noticeProgress.
    void ReportProgress(const _JobProgress &stProgress);
    // False once the job has been cancelled (worker thread).
    bool IsCancelled() const { return m_bCancel.load(); }

    // Results, valid after the thread has finished.
    int Result() const { return m_iResult; }
    SrtList &List() { return m_vecList; }
    QString WavFile() const { return m_strWavFile; }

    // GUI thread: the owner no longer wants this job. It is cancelled and the
    // thread deletes itself once it has finished (at once when it already has).
    void Abandon();

    // The stage line for a report's stage and the message for a job result.
    static QString StageText(int iStage);
    static QString ErrorText(int iResult);

    // Cancels every running job and waits for them, at most iBoundMs in all.
    // True when none is left running. Called when the program quits.
    static bool CancelRunningJobs(int iBoundMs);
    // Milliseconds that program exit waits for running jobs.
    static const int kExitWaitMs = 5000;

signals:
    void signal_noticeProgress(int pos, int total, QString strText);
    void signal_noticeError(QString str);

protected:
    void run() override;

private:
    QString m_strMedia;
    QString m_strTranscript;   // empty for recognition
    SubtitleJobMode m_eMode = JobModeRecognise;
    QString m_strSignIn;
    QString m_strUser;
    std::atomic<bool> m_bCancel{false};
    // Written by the worker; read by the GUI thread after finished.
    int m_iResult = -2;
    SrtList m_vecList;
    QString m_strWavFile;
};

// The job callback of the editor's jobs: forwards each report to the
// SrtThread in its user pointer. Returns 0, or 1 once that job has been
// cancelled (the library then ends the job).
int SrtJobProgressCallback(_JobProgress *pProgress);
