// The batch window: a queue of media files, each with a transcript or none,
// turned into subtitles one after another on the batch thread. Every
// finished job leaves a project file beside its media file and an entry in
// the project list. Built once by the start window and kept for the run.
#pragma once

#include "jobs/batchjob.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class BatchThread;
class InfoTipWidget;
class ProgressBarDelegate;
class QTimer;
class QToolButton;
class TableModel;

namespace Ui {
class BatchAutoalignWidget;
}

// The answer to the question about jobs without a transcript, set anew by
// every Start and All start: true queues them too (they recognise speech).
extern bool g_bAutoGenerate;

class BatchAutoalignWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BatchAutoalignWidget(QWidget *parent = nullptr);
    // A running job is asked to stop and waited for, with a bound.
    ~BatchAutoalignWidget() override;

    // Empties the queue (the start window, while no batch was ever started).
    void ResetJobs();
    // The widths of the first n columns; the header's height plus the
    // heights of the first n rows.
    int ColumnsWidth(int n) const;
    int RowsHeight(int n) const;

    // Adds media files as the add-media dialog would have chosen them.
    void AddMediaFiles(const QStringList &files);

    TableModel *Model() const { return m_pModel; }
    BatchThread *Thread() const { return m_pThread; }
    QToolButton *AddMediaButton() const { return m_pAddMediaButton; }
    const std::vector<QToolButton *> &AddTextButtons() const { return m_vecTxtButtons; }
    bool IsRunning() const { return m_bRunning; }

    // How long the window's destruction waits for a cancelled job.
    static const int kCloseWaitMs = 10000;

public slots:
    void slot_clickStartButton();
    void slot_clickPauseButton();
    void slot_clickAllStartButton();
    void slot_clickAllPauseButton();
    void slot_clickDeleteButton();
    void slot_clickCleartmpButton();
    void slot_ClickaddMediaButton();
    void slot_ClickaddTxtButton();
    void slot_noticeBatchProgress(int iId, int pos, int total, QString strText);
    void slot_noticeProjectSaved(int iId, QString strName, QString strProjectPath);
    void slot_noticeBatchFailed(int iId, QString strText);
    void slot_timeout();
    void slot_Threadfinished();

private:
    // Login, a non-empty queue and the question about jobs without a
    // transcript; false when the start stops there.
    bool PrepareStart();
    // Hands the first waiting job to the thread; false when none waits.
    bool LaunchNextJob();
    void StartBatch();
    void SetBatchState(int iState);
    // Rows with a selected cell, highest first.
    std::vector<int> SelectedRows() const;
    int RowOfJob(int iId) const;
    // Copies the row of g_vecBatchJobs into the table.
    void SyncRow(int iRow);
    void SetJobText(int iRow, const QString &strPath);
    void Information(const QString &strText);
    void PlaceButtons();

    Ui::BatchAutoalignWidget *ui;
    TableModel *m_pModel = nullptr;
    ProgressBarDelegate *m_pDelegate = nullptr;
    QToolButton *m_pAddMediaButton = nullptr;
    std::vector<QToolButton *> m_vecTxtButtons;
    BatchThread *m_pThread = nullptr;
    QTimer *m_pTimer = nullptr;
    bool m_bRunning = false;
    bool m_bClosing = false; // the window is being destroyed
    InfoTipWidget *m_pToast = nullptr;
    int m_iNextId = 1;
    int m_iRunningId = 0; // id of the job on the thread, 0 while none
};
