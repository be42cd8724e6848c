/*
 * Keeps a queue of media files, each with an optional transcript, and runs them one after another
 * on a single worker thread. g_vecBatchJobs is the queue; the table model and m_vecTxtButtons
 * mirror it row by row, so a row added to or removed from one must be added to or removed from the
 * others at the same index. The start slots mark rows as queued and StartBatch launches the first.
 * The worker's signals then update the row found by job id, and slot_Threadfinished launches the
 * next job until none is waiting.
 */
#include "jobs/batchautoalignwidget.h"

#include "ui_batchautoalignwidget.h"

#include "core/dialogseam.h"
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "core/workfolder.h"
#include "core/xmloperate.h"
#include "jobs/batchthread.h"
#include "jobs/progressbardelegate.h"
#include "jobs/tablemodel.h"
#include "widgets/infotipwidget.h"
#include "widgets/msgbox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <set>

// The answer to the start question: true lets the start slots queue rows that have no transcript.
// PrepareStart resets it before it looks at the rows, so an earlier answer does not carry over.
bool g_bAutoGenerate = false;

namespace {

const char *const kMediaSuffixes = "*.avi; *.mp4; *.mkv; *.mpg; *.mpeg; *.wmv; *.flv; *.mov; *.mp3; *.wav";
const char *const kMediaFilter = "音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav);;"
                                 "所有文件 (*)";
const char *const kTextFilter = "文本文件 (*.txt *.srt)";
const char *const kAddMediaStyle =
    "QToolButton{border-image:url(:/image/batch/addmedia_normal.png);}QToolButton:hover{border-image:url(:/image/"
    "batch/addmedia_normal.png);}QToolButton:pressed{border-image:url(:/image/batch/addmedia_press.png);}";
const char *const kAddTextStyle =
    "QToolButton{border-image:url(:/image/batch/addtxt_normal.png);}QToolButton:hover{border-image:url(:/image/"
    "batch/addtxt_normal.png);}QToolButton:pressed{border-image:url(:/image/batch/addtxt_press.png);}";
// Set on the add-transcript buttons that stand for a row still needing a
// transcript (the others are hidden placeholders).
const char *const kNeedsText = "needsText";

// Texts for the table only. What may be done with a job is decided by its queued and started
// flags, never by comparing these.
const QString kStatusNew = QStringLiteral("未开始");
const QString kStatusWaiting = QStringLiteral("等待中...");
const QString kStatusPaused = QStringLiteral("已暂停");
const QString kStatusDone = QStringLiteral("字幕已生成");

// The two flags together give a job's state: neither set is new or paused, queued alone is
// waiting, both are running, and started alone is ended, whether done or failed.
bool IsRunningJob(const _BatchJob &job)
{
    return job.started && job.queued;
}

// A message box run through the dialog seam: with a scripted answer its
// texts are reported and the button of that answer is taken at once.
// Answers of the start question: "ok" 自动生成, "cancel" 取消, "no" and
// "close" 暂不处理 (what closing the box gives).
QAbstractButton *RunMessageBox(QMessageBox &box)
{
    const QString strAnswer = DialogSeam::ScriptedAnswer();
    if (strAnswer.isEmpty()) {
        box.exec();
        return box.clickedButton();
    }
    QStringList texts = {box.windowTitle(), box.text()};
    for (QAbstractButton *pButton : box.buttons())
        texts << pButton->text();
    DialogSeam::Report(QStringLiteral("QMessageBox"), texts);
    // The start question relabels its standard buttons, so the mapping looks crossed: No carries
    // 自动生成 and Yes carries 取消. Changing the labels in PrepareStart means changing this mapping
    // too.
    QMessageBox::StandardButton eButton = QMessageBox::Ok;
    if (strAnswer == QLatin1String("ok"))
        eButton = QMessageBox::No;
    else if (strAnswer == QLatin1String("cancel"))
        eButton = QMessageBox::Yes;
    else
        eButton = QMessageBox::Cancel;
    QAbstractButton *pButton = box.button(eButton);
    // A plain notice has only an Ok button; button() then gives null for the mapped one and Ok is
    // returned whatever the scripted answer was.
    return pButton ? pButton : box.button(QMessageBox::Ok);
}

// The file dialogs are the program's own (not the desktop's), so that
// suffixes match without regard to case and every desktop shows the same.
// With a scripted answer they choose nothing (they are reported).
bool FileDialogScripted(const QString &strCaption)
{
    // True tells the caller to return as if the user had cancelled the dialog.
    if (DialogSeam::ScriptedAnswer().isEmpty())
        return false;
    DialogSeam::Report(QStringLiteral("QFileDialog"), {strCaption});
    return true;
}

} // namespace

BatchAutoalignWidget::BatchAutoalignWidget(QWidget *parent) : QWidget(parent), ui(new Ui::BatchAutoalignWidget)
{
    ui->setupUi(this);
    // The queue is a global and may still hold rows; it has to start empty, like the new table and
    // button list, for the row indexes to agree.
    g_vecBatchJobs.clear();
    m_vecTxtButtons.clear();

    setWindowFlags(Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);

    m_pAddMediaButton = new QToolButton(this);
    m_pAddMediaButton->setObjectName(QStringLiteral("toolButton_AddMedia"));
    m_pAddMediaButton->setFixedSize(112, 24);
    m_pAddMediaButton->setText(QString());
    m_pAddMediaButton->setStyleSheet(QString::fromLatin1(kAddMediaStyle));
    connect(m_pAddMediaButton, SIGNAL(clicked()), this, SLOT(slot_ClickaddMediaButton()));

    connect(ui->toolButton_Delete, SIGNAL(clicked()), this, SLOT(slot_clickDeleteButton()));

    // Created without a parent, and setModel takes no ownership, so the destructor deletes it.
    m_pModel = new TableModel;
    ui->tableView->setModel(m_pModel);
    m_pModel->SetHeaders({QStringLiteral("序号"), QStringLiteral("媒体文件"), QStringLiteral("文本文件"),
                          QStringLiteral("进度"), QStringLiteral("状态")});
    QHeaderView *pHeader = ui->tableView->horizontalHeader();
    pHeader->setStyleSheet(
        QStringLiteral("font-size: 14px; background-color: rgb(231,231,231); font-family: Microsoft YaHei"));
    pHeader->setSectionsClickable(false);
    pHeader->setSectionResizeMode(QHeaderView::Interactive);
    ui->tableView->setColumnWidth(0, 50);
    ui->tableView->setColumnWidth(1, 150);
    ui->tableView->setColumnWidth(2, 150);
    ui->tableView->setColumnWidth(3, 280);
    // setItemDelegate takes no ownership either; here the table is the parent and deletes the
    // delegate.
    m_pDelegate = new ProgressBarDelegate(ui->tableView);
    ui->tableView->setItemDelegate(m_pDelegate);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->verticalHeader()->hide();
    ui->tableView->setAlternatingRowColors(true);

    connect(ui->toolButton_Start, SIGNAL(clicked()), this, SLOT(slot_clickStartButton()));
    connect(ui->toolButton_Pause, SIGNAL(clicked()), this, SLOT(slot_clickPauseButton()));
    connect(ui->toolButton_AllStart, SIGNAL(clicked()), this, SLOT(slot_clickAllStartButton()));
    connect(ui->toolButton_Allpause, SIGNAL(clicked()), this, SLOT(slot_clickAllPauseButton()));
    connect(ui->toolButton_cleartmp, SIGNAL(clicked()), this, SLOT(slot_clickCleartmpButton()));

    // The thread lives in the GUI thread; its signals arrive here queued,
    // in the order sent, so a job's result comes before its finished().
    m_pThread = new BatchThread;
    connect(m_pThread, SIGNAL(signal_noticeBatchProgress(int, int, int, QString)), this,
            SLOT(slot_noticeBatchProgress(int, int, int, QString)));
    connect(m_pThread, SIGNAL(signal_noticeProjectSaved(int, QString, QString)), this,
            SLOT(slot_noticeProjectSaved(int, QString, QString)));
    connect(m_pThread, SIGNAL(signal_noticeBatchFailed(int, QString)), this,
            SLOT(slot_noticeBatchFailed(int, QString)));
    connect(m_pThread, SIGNAL(finished()), this, SLOT(slot_Threadfinished()));

    m_pTimer = new QTimer;
    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_timeout()));
    // The buttons are children of this widget laid over the table, not cells of it, so scrolling
    // or resizing a column does not move them. Placing them again every 10 ms makes them follow.
    m_pTimer->start(10);

    m_pToast = new InfoTipWidget(this);
}

BatchAutoalignWidget::~BatchAutoalignWidget()
{
    m_pTimer->stop();
    delete m_pTimer;
    // Must be set before the posted events are sent below: they can include finished(), whose slot
    // would otherwise launch the next waiting job on a thread that is about to be deleted.
    m_bClosing = true; // no further job starts
    bool bEnded = true;
    if (m_pThread->isRunning()) {
        m_pThread->RequestCancel();
        // The GUI thread is blocked for at most kCloseWaitMs. No slot runs meanwhile; what the job
        // emits collects as posted events for this object.
        bEnded = m_pThread->wait(kCloseWaitMs);
    }
    // What the ended job sent before it saw the cancel (a project already
    // written) is still handled, so a written project is always listed.
    if (bEnded)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Cuts off whatever a thread left running may still emit, since this object is about to go.
    disconnect(m_pThread, nullptr, this, nullptr);
    if (!bEnded) {
        // A thread is never destroyed while it runs: this one is left to
        // the end of the process (once cancelled its job saves nothing).
        qWarning() << "batch job still running at exit; left to end with the process";
        // Turns the delete below into a no-op; destroying a QThread that is still running would
        // abort the process.
        m_pThread = nullptr;
    }
    delete m_pThread;
    // The table is a child widget and is destroyed only after this body, so it must let go of the
    // model before the model is deleted.
    ui->tableView->setModel(nullptr);
    delete m_pModel;
    delete ui;
}

// Empties the queue, the buttons and the table together. m_iNextId is not reset, so a late report
// from a job that was running finds no row with its id and cannot land on a newly added one.
void BatchAutoalignWidget::ResetJobs()
{
    g_vecBatchJobs.clear();
    for (QToolButton *pButton : m_vecTxtButtons)
        delete pButton;
    m_vecTxtButtons.clear();
    m_pModel->SetRows(g_vecBatchJobs);
}

// Width of the first n columns as they stand now. With the widths set in the constructor, n = 2
// gives 50 + 150 = 200.
int BatchAutoalignWidget::ColumnsWidth(int n) const
{
    int iWidth = 0;
    for (int i = 0; i < n; ++i)
        iWidth += ui->tableView->columnWidth(i);
    return iWidth;
}

// Height of the header plus the first n rows; for n = 0 it is the header alone.
int BatchAutoalignWidget::RowsHeight(int n) const
{
    int iHeight = ui->tableView->horizontalHeader()->height();
    for (int i = 0; i < n; ++i)
        iHeight += ui->tableView->rowHeight(i);
    return iHeight;
}

void BatchAutoalignWidget::SyncRow(int iRow)
{
    if (iRow >= 0 && iRow < int(g_vecBatchJobs.size()))
        m_pModel->SetRow(iRow, g_vecBatchJobs[size_t(iRow)]);
}

// Reports from the worker carry a job's id, because row numbers shift when rows are deleted. Gives
// -1 when the job is no longer in the queue, and callers have to check for that.
int BatchAutoalignWidget::RowOfJob(int iId) const
{
    for (size_t i = 0; i < g_vecBatchJobs.size(); ++i) {
        if (g_vecBatchJobs[i].id == iId)
            return int(i);
    }
    return -1;
}

// The selected rows, without duplicates and from the highest down. The selection lists one index
// per cell, so a selected row turns up once per column and the set folds these into one. Rows 1
// and 3 come back as 3, 1, an order slot_clickDeleteButton depends on.
std::vector<int> BatchAutoalignWidget::SelectedRows() const
{
    std::set<int> rows;
    for (const QModelIndex &index : ui->tableView->selectionModel()->selectedIndexes()) {
        if (index.row() >= 0 && index.row() < int(g_vecBatchJobs.size()))
            rows.insert(index.row());
    }
    return std::vector<int>(rows.rbegin(), rows.rend());
}

void BatchAutoalignWidget::Information(const QString &strText)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), strText, QMessageBox::Ok, this);
    RunMessageBox(box);
}

// State 1 is sent when a batch begins and 2 when its last job has ended; the jobs in between send
// nothing.
void BatchAutoalignWidget::SetBatchState(int iState)
{
    g_iBatchState = iState;
    emit g_pSignalProxy->signal_noticeBatchState(iState);
}

// The checks shared by both start slots. False means nothing may be queued: the user is not logged
// in, the list is empty, or the question was cancelled. On true, g_bAutoGenerate says whether rows
// without a transcript are to be included.
bool BatchAutoalignWidget::PrepareStart()
{
    if (!UserSession::Instance()->IsLogin()) {
        hide();
        emit g_pSignalProxy->signal_noticeShowLoginWidget();
        return false;
    }
    if (g_vecBatchJobs.empty()) {
        Information(QStringLiteral("请先添加文件"));
        return false;
    }
    g_bAutoGenerate = false;
    // This looks at the whole list, not the selection, and at ended rows too, so the question can
    // come up even when each selected row has its transcript.
    const bool bWithoutText = std::any_of(g_vecBatchJobs.begin(), g_vecBatchJobs.end(),
                                          [](const _BatchJob &job) { return job.textPath.isEmpty(); });
    if (!bWithoutText)
        return true;
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("选择操作"));
    box.setText(QStringLiteral("当前列表中存在未指定字幕文稿的视频文件。你可以让系统直接根据音频自动生成字幕稿;"
                               "或者你可以暂不处理它们，先让系统处理带有字幕稿的视频"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("取消"));
    box.button(QMessageBox::No)->setText(QStringLiteral("自动生成"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("暂不处理"));
    // Closing the box counts as 暂不处理, not as 取消: the start goes ahead and rows without a
    // transcript are passed over.
    box.setEscapeButton(QMessageBox::Cancel);
    QAbstractButton *pAnswer = RunMessageBox(box);
    if (pAnswer == box.button(QMessageBox::Yes))
        return false;
    if (pAnswer == box.button(QMessageBox::No))
        g_bAutoGenerate = true;
    return true;
}

// Starts the first waiting job in list order; false when none is waiting. The job stays queued
// while it runs, which is what IsRunningJob tests. The caller must know that no job is running,
// since there is just one thread.
bool BatchAutoalignWidget::LaunchNextJob()
{
    for (_BatchJob &job : g_vecBatchJobs) {
        if (!job.queued || job.started)
            continue;
        job.started = true;
        m_pThread->wait(); // returns at once: the last run has ended
        // SetJob has to come after the wait and before start(): the thread object is reused, and
        // start() does nothing on a thread that is still running.
        m_pThread->SetJob(job);
        m_iRunningId = job.id;
        m_pThread->start();
        return true;
    }
    return false;
}

// m_bRunning covers the whole batch, not a single job: it is set here and cleared in
// slot_Threadfinished once no job is waiting. Rows queued during a batch therefore join it without
// a second state signal.
void BatchAutoalignWidget::StartBatch()
{
    if (m_bRunning)
        return; // the running thread picks the queued jobs up when it ends
    if (!LaunchNextJob())
        return;
    m_bRunning = true;
    SetBatchState(1);
}

void BatchAutoalignWidget::slot_clickStartButton()
{
    if (!PrepareStart())
        return;
    for (int iRow : SelectedRows()) {
        _BatchJob &job = g_vecBatchJobs[size_t(iRow)];
        // started stays set after a job ends, so this passes over running, done and failed rows
        // alike. A row without a transcript is queued only if the user chose 自动生成.
        if (job.started || (job.textPath.isEmpty() && !g_bAutoGenerate))
            continue;
        job.queued = true;
        job.status = kStatusWaiting;
        SyncRow(iRow);
    }
    StartBatch();
}

void BatchAutoalignWidget::slot_clickAllStartButton()
{
    if (!PrepareStart())
        return;
    for (size_t i = 0; i < g_vecBatchJobs.size(); ++i) {
        _BatchJob &job = g_vecBatchJobs[i];
        if (job.started || (job.textPath.isEmpty() && !g_bAutoGenerate))
            continue;
        // Goes through the list from the top, but the order of marking does not matter:
        // LaunchNextJob picks by position in the queue.
        job.queued = true;
        job.status = kStatusWaiting;
        SyncRow(int(i));
    }
    StartBatch();
}

// Takes waiting rows out of the queue. A running job is not interrupted; it goes on to its end. A
// paused row has both flags clear again, so either start slot can queue it once more.
void BatchAutoalignWidget::slot_clickPauseButton()
{
    for (int iRow : SelectedRows()) {
        _BatchJob &job = g_vecBatchJobs[size_t(iRow)];
        if (!job.queued || job.started)
            continue;
        job.queued = false;
        job.status = kStatusPaused;
        SyncRow(iRow);
    }
}

void BatchAutoalignWidget::slot_clickAllPauseButton()
{
    // With each waiting row paused, LaunchNextJob finds nothing when the running job ends, and the
    // batch finishes with state 2.
    for (size_t i = 0; i < g_vecBatchJobs.size(); ++i) {
        _BatchJob &job = g_vecBatchJobs[i];
        if (!job.queued || job.started)
            continue;
        job.queued = false;
        job.status = kStatusPaused;
        SyncRow(int(i));
    }
}

// Removes the selected rows except a running one, whose reports still need their row. Rows come
// highest first, so erasing one does not shift those still to be removed: with 3 and 1 selected,
// row 1 is still row 1 after row 3 has gone.
void BatchAutoalignWidget::slot_clickDeleteButton()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    for (int iRow : rows) {
        if (IsRunningJob(g_vecBatchJobs[size_t(iRow)]))
            continue;
        g_vecBatchJobs.erase(g_vecBatchJobs.begin() + iRow);
        m_pModel->RemoveRowAt(iRow);
        // The button goes with its row, even where it is only a hidden placeholder; otherwise the
        // buttons of later rows would belong to the wrong jobs.
        if (iRow < int(m_vecTxtButtons.size())) {
            QToolButton *pButton = m_vecTxtButtons[size_t(iRow)];
            pButton->hide();
            m_vecTxtButtons.erase(m_vecTxtButtons.begin() + iRow);
            delete pButton;
        }
    }
    // Closes the gaps in the visible numbers: after deleting 2 out of 1, 2, 3 the rest read 1, 2.
    // Job ids are left alone.
    for (size_t i = 0; i < g_vecBatchJobs.size(); ++i) {
        g_vecBatchJobs[i].number = int(i) + 1;
        SyncRow(int(i));
    }
}

void BatchAutoalignWidget::slot_clickCleartmpButton()
{
    // The running jobs (the batch's and the editor's) use files of the work
    // folder: they are left alone until the jobs end.
    if (m_bRunning || g_bTaskRunning) {
        MsgBox::ShowNotice(QStringLiteral("任务正在运行，请在任务结束后再清除缓存"), this);
        return;
    }
    MsgBox box(this);
    box.setFixedSize(350, 160);
    box.SetTitle(QStringLiteral("请确认操作"));
    box.SetTip(QStringLiteral("确认要清除缓存？"));
    box.SetOkText(QStringLiteral("确认"));
    box.SetCancelText(QStringLiteral("取消"));
    // Any result but 1 counts as a refusal and leaves the folder untouched.
    if (box.exec() != 1)
        return;
    ClearWorkFolder();
    m_pToast->SetTipText(QStringLiteral("缓存已清理"));
    const QRect rect = geometry();
    m_pToast->move(int(rect.left() + (rect.width() - m_pToast->width()) * 0.5),
                   int(rect.top() + (rect.height() - m_pToast->height()) * 0.5));
    m_pToast->show();
    // With the toast as receiver, the call is dropped if the toast is destroyed within that
    // second.
    QTimer::singleShot(1000, m_pToast, SLOT(hide()));
}

void BatchAutoalignWidget::slot_ClickaddMediaButton()
{
    const QString strCaption = QStringLiteral("打开音视频文件");
    if (FileDialogScripted(strCaption))
        return;
    const QStringList files =
        QFileDialog::getOpenFileNames(this, strCaption, QString(), QString::fromUtf8(kMediaFilter), nullptr,
                                      QFileDialog::DontUseNativeDialog);
    if (files.isEmpty())
        return;
    AddMediaFiles(files);
}

// Appends a row for each accepted file. A file picked alone that is already queued brings up a
// notice; in a larger selection, duplicates are skipped silently so that the rest still get in.
void BatchAutoalignWidget::AddMediaFiles(const QStringList &files)
{
    const bool bSingle = files.size() == 1;
    const QString strSuffixes = QString::fromLatin1(kMediaSuffixes);
    auto queued = [](const QString &strPath) {
        return std::any_of(g_vecBatchJobs.begin(), g_vecBatchJobs.end(),
                           [&](const _BatchJob &job) { return job.mediaPath == strPath; });
    };
    for (const QString &strFile : files) {
        const QFileInfo info(strFile);
        const QString strSuffix = info.suffix();
        if (!strSuffixes.contains(strSuffix, Qt::CaseInsensitive))
            continue;
        // A WAV named after another media file is that file's converted copy.
        if (strSuffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0) {
            // Cuts off ".wav": "/v/talk.mp4.wav" gives "/v/talk.mp4", the file it would be a copy
            // of. For "/v/talk.wav" this gives "/v/talk".
            const QString strOrigin = strFile.left(strFile.size() - 4);
            if (bSingle && queued(strOrigin)) {
                Information(QStringLiteral("音视频文件已经存在，不能重复添加!"));
                return;
            }
            // When the original is in the same selection, only the original gets a row.
            if (!bSingle && files.contains(strOrigin))
                continue;
        }
        if (queued(strFile)) {
            if (bSingle) {
                Information(QStringLiteral("音视频文件已经存在，不能重复添加!"));
                return;
            }
            continue;
        }

        _BatchJob job;
        job.number = int(g_vecBatchJobs.size()) + 1;
        job.mediaPath = strFile;
        job.percent = 0;
        job.status = kStatusNew;
        // Unlike number, the id never changes, so it still finds the job after rows above it are
        // deleted.
        job.id = m_iNextId++;

        // Each row gets a button, even one whose transcript is found below, because the button
        // list is indexed by row. Without needsText set, that button stays hidden.
        auto *pButton = new QToolButton(this);
        m_vecTxtButtons.push_back(pButton);
        pButton->hide();
        // baseName() ends at the first dot: for "/v/talk.part1.mp4" the transcript looked for is
        // "/v/talk.txt".
        const QString strText = QStringLiteral("%1/%2.txt").arg(info.absolutePath(), info.baseName());
        if (ui->checkBox->isChecked() && QFileInfo::exists(strText)) {
            job.textPath = strText;
        } else {
            // The button is not shown here; PlaceButtons does that once the row exists and its
            // place is known.
            pButton->resize(112, 24);
            pButton->setText(QString());
            pButton->setStyleSheet(QString::fromLatin1(kAddTextStyle));
            pButton->setProperty(kNeedsText, true);
            connect(pButton, SIGNAL(clicked()), this, SLOT(slot_ClickaddTxtButton()));
        }
        g_vecBatchJobs.push_back(job);
        m_pModel->AppendRow(job);
    }
    PlaceButtons();
}

void BatchAutoalignWidget::slot_ClickaddTxtButton()
{
    if (g_vecBatchJobs.empty())
        return;
    // One slot serves all the transcript buttons; the sender tells which was clicked. It is null
    // when the slot is not called by a signal.
    QToolButton *pButton = qobject_cast<QToolButton *>(sender());
    const QString strCaption = QStringLiteral("打开文本文件");
    if (!pButton || FileDialogScripted(strCaption))
        return;
    const QString strFile =
        QFileDialog::getOpenFileName(this, strCaption, g_strLastFolder, QString::fromUtf8(kTextFilter), nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (strFile.isEmpty())
        return;
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
    // The row is looked up now: the queue may have changed while the dialog was open.
    const auto it = std::find(m_vecTxtButtons.begin(), m_vecTxtButtons.end(), pButton);
    // The pointer is only compared, never followed: the button may have been deleted along with
    // its row while the dialog was open.
    if (it == m_vecTxtButtons.end())
        return;
    SetJobText(int(it - m_vecTxtButtons.begin()), strFile);
}

// Sets the transcript of a row and takes its button out of use. Clearing needsText stops
// PlaceButtons from showing the button again on the next timer tick.
void BatchAutoalignWidget::SetJobText(int iRow, const QString &strPath)
{
    if (iRow < 0 || iRow >= int(g_vecBatchJobs.size()))
        return;
    g_vecBatchJobs[size_t(iRow)].textPath = strPath;
    SyncRow(iRow);
    QToolButton *pButton = m_vecTxtButtons[size_t(iRow)];
    pButton->setProperty(kNeedsText, false);
    pButton->hide();
}

void BatchAutoalignWidget::slot_timeout()
{
    if (isVisible())
        PlaceButtons();
}

// The add-media button lies below the last row in the media column, and
// each row still needing a transcript has its add-transcript button in the
// transcript column. They follow the table's scrolling: a row scrolled out
// of sight hides its button, and the add-media button stays inside the table
// when the rows fill it.
void BatchAutoalignWidget::PlaceButtons()
{
    QTableView *pView = ui->tableView;
    const QWidget *pViewport = pView->viewport();
    // Row and column positions are relative to the viewport, while the buttons are placed in this
    // widget; origin converts between the two.
    const QPoint origin = pViewport->mapTo(this, QPoint(0, 0));
    const int iBottom = origin.y() + pViewport->height();
    const int iRight = origin.x() + pViewport->width();
    const int iRows = int(g_vecBatchJobs.size());

    int iMediaY = origin.y() + 5;
    if (iRows > 0)
        iMediaY += pView->rowViewportPosition(iRows - 1) + pView->rowHeight(iRows - 1);
    // Keeps the button 2 pixels above the viewport's lower edge when rows fill the table. With
    // origin.y 60, a viewport 100 high and the last row ending at 120, 60 + 5 + 120 = 185 is cut
    // to 160 - 24 - 2 = 134. The outer qMax wins in a very low viewport, so the button never rises
    // above its top.
    iMediaY = qMax(origin.y(), qMin(iMediaY, iBottom - m_pAddMediaButton->height() - 2));
    const QPoint mediaPos(origin.x() + pView->columnViewportPosition(1), iMediaY);
    if (m_pAddMediaButton->pos() != mediaPos)
        m_pAddMediaButton->move(mediaPos);

    const int iTextX = origin.x() + pView->columnViewportPosition(2);
    for (int j = 0; j < int(m_vecTxtButtons.size()) && j < iRows; ++j) {
        QToolButton *pButton = m_vecTxtButtons[size_t(j)];
        const _BatchJob &job = g_vecBatchJobs[size_t(j)];
        const int iRowTop = pView->rowViewportPosition(j);
        const QPoint pos(iTextX, origin.y() + iRowTop + 5);
        // A button is shown only where it fits whole. It would otherwise be drawn over the header
        // or past the table's edge, since the viewport does not clip a child of this widget.
        const bool bShow = pButton->property(kNeedsText).toBool() && job.textPath.isEmpty() && !job.started
                           && iRowTop >= 0 && pos.y() + pButton->height() <= iBottom && iTextX >= origin.x()
                           && iTextX + pButton->width() <= iRight;
        if (bShow) {
            if (pButton->pos() != pos)
                pButton->move(pos);
            // isHidden() is the button's own flag, whereas isVisible() is also false while the
            // window is closed. Together with the position test it keeps the frequent timer from
            // moving or showing a button for nothing.
            if (pButton->isHidden())
                pButton->show();
        } else if (!pButton->isHidden()) {
            pButton->hide();
        }
    }
}

void BatchAutoalignWidget::slot_noticeBatchProgress(int iId, int pos, int total, QString strText)
{
    const int iRow = RowOfJob(iId);
    if (iRow < 0 || !IsRunningJob(g_vecBatchJobs[size_t(iRow)]))
        return; // a report of a job that has ended or is gone
    _BatchJob &job = g_vecBatchJobs[size_t(iRow)];
    // A report without a total has no share to show.
    const qint64 iPercent = total > 0 ? qint64(pos) * 100 / total : 0;
    // The product is taken in 64 bits because pos * 100 leaves int above about 21 million. For pos
    // 30 of 120 this gives 25; the bounds catch a pos below 0 or beyond the total.
    job.percent = int(qBound<qint64>(0, iPercent, 100));
    job.status = strText;
    SyncRow(iRow);
}

// On the GUI thread, which alone changes the project list: the project is
// listed unless it is listed already, and only then is its row done.
void BatchAutoalignWidget::slot_noticeProjectSaved(int iId, QString strName, QString strProjectPath)
{
    // A project already in the list counts as listed: nothing is written again and the row still
    // becomes done.
    bool bListed = true;
    const bool bKnown = std::any_of(g_vecProjectList.begin(), g_vecProjectList.end(),
                                    [&](const _ProjectItem &item) { return item.path == strProjectPath; });
    if (!bKnown) {
        _ProjectItem item;
        item.name = strName;
        item.state = true;
        item.path = strProjectPath;
        g_vecProjectList.push_back(item);
        if (!XmlOperate().WriteProjectList(ProjectListFilePath(), g_vecProjectList)) {
            // Takes the entry back so that the list in memory does not show a project that could
            // not be written to the list file.
            g_vecProjectList.pop_back();
            bListed = false;
        }
    }
    if (bListed)
        emit g_pSignalProxy->signal_UpdateList();

    // Looked up only after the list is handled, so the project is listed even if its row has been
    // removed in the meantime.
    const int iRow = RowOfJob(iId);
    if (iRow < 0)
        return;
    _BatchJob &job = g_vecBatchJobs[size_t(iRow)];
    // Ends the job: started without queued. This has to happen before finished() is handled, or
    // slot_Threadfinished would take the row for one without a result. The start slots will not
    // queue it again.
    job.started = true;
    job.queued = false;
    if (bListed) {
        job.percent = 100;
        job.status = kStatusDone;
    } else {
        job.status = QStringLiteral("处理失败：工程列表无法写入");
    }
    SyncRow(iRow);
}

// Ends the job as a saved project does, but leaves percent at the last value reported, so the row
// shows how far it got.
void BatchAutoalignWidget::slot_noticeBatchFailed(int iId, QString strText)
{
    const int iRow = RowOfJob(iId);
    if (iRow < 0)
        return;
    _BatchJob &job = g_vecBatchJobs[size_t(iRow)];
    job.started = true;
    job.queued = false;
    job.status = strText;
    SyncRow(iRow);
}

void BatchAutoalignWidget::slot_Threadfinished()
{
    // A run always ends with a result; should one be missing, the row must
    // not stay "running" (it could then never be deleted).
    const int iRow = RowOfJob(m_iRunningId);
    // A row that has received its result is no longer queued, so this test is false for it and its
    // status is not overwritten.
    if (iRow >= 0 && IsRunningJob(g_vecBatchJobs[size_t(iRow)]))
        slot_noticeBatchFailed(m_iRunningId, QStringLiteral("处理失败：任务意外结束"));
    m_iRunningId = 0;
    // The next job is launched from here, which makes the chain of jobs. It goes on with
    // m_bRunning still set, so a start click between two jobs does not launch a second one.
    if (m_bClosing || LaunchNextJob())
        return;
    // Cleared before the signal goes out, so a receiver connected directly already finds the batch
    // ended.
    m_bRunning = false;
    SetBatchState(2);
}
