// The job progress window of the editor: a spinner, a line of stage text and
// a progress bar, laid out on the editor's dimming overlay while a subtitle
// job runs (and, with the bar hidden, while a project opens). It starts the
// job's worker thread, shows its reports and, once the job has completed,
// hands the new list to the editor and tells the editor's panels through the
// hub to load it.
#pragma once

#include <QWidget>

class SrtThread;

namespace Ui {
class SrtProgressWidget;
}

class SrtProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SrtProgressWidget(QWidget *parent = nullptr);
    ~SrtProgressWidget() override;

    // Starts a job on the editor's state (media, transcript unless the job
    // recognises speech, the user's sign-in) and the spinner.
    void StartJob();
    void SetTipText(const QString &strText);
    void SetProgressBarHidden(bool b);

    QString TipText() const;
    int ProgressValue() const;
    bool IsProgressBarHidden() const;
    // The job in progress, or null.
    SrtThread *Job() const { return m_pThread; }

public slots:
    void slot_noticeProgress(int pos, int total, QString strText);
    void slot_noticeError(QString str);

private slots:
    void slot_jobFinished();
    void slot_editorClosing();

private:
    void AbandonJob();
    void CompleteIfDone();
    // False for a report of a job that was let go, or that arrives after the
    // editor's close has ended the task (the job is then let go).
    bool AcceptReport();

    Ui::SrtProgressWidget *ui;
    // The job of this window; owned here until it has finished, then deleted.
    SrtThread *m_pThread = nullptr;
    // The current job's thread, kept (for comparison only) after it has
    // finished and been handed back, until the next job or its abandonment.
    const QObject *m_pJob = nullptr;
    bool m_bFinalReport = false; // the library reported position 1 of total 1
    bool m_bReturned = false;    // the job function returned 0 and its list was taken
    bool m_bCompleted = false;   // the completion steps have run
};
