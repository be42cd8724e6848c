/*
 * Shows g_vecSrtList as an editable table and keeps everything derived from it in step. Edits from
 * cells, the pop-up, the dialogs, a dragged block or a new file change the list first and then go
 * through ListChanged, which updates the rows, the project's copy in
 * g_stProjectSetting.SrtListData, the overlap marks and the waveform as that kind of change needs.
 * Row i stands for the same subtitle in all of these and in m_vecTextColours. Cells written by the
 * code itself must have the table's signals blocked or itemChanged disconnected, or
 * slot_itemChanged would take them for typing. Clicks and playback share one highlighted row.
 */
#include "editor/srtlistwidget.h"

#include "ui_srtlistwidget.h"

#include "core/globals.h"
#include "core/palette.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/srtfile.h"
#include "core/srtedits.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/windowplacement.h"
#include "editor/customdelegate.h"
#include "editor/splittimewidget.h"
#include "editor/srtpopwidget.h"
#include "widgets/msgbox.h"
#include "video/playerengine.h"

#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char *const kVerticalScrollStyle =
    "QScrollBar{background:rgb(220, 220,220); width: 16px;}"
    "QScrollBar::handle{background:rgb(180,180,180); border:2px solid transparent; border-radius:5px;}"
    "QScrollBar::handle:hover{background:rgb(112, 112,112);}"
    "QScrollBar::sub-line{background:transparent;}QScrollBar::add-line{background:transparent;}";
const char *const kHorizontalScrollStyle =
    "QScrollBar{background:rgb(220, 220,220); height: 16px;}"
    "QScrollBar::handle{background:rgb(180,180,180); border:2px solid transparent; border-radius:5px;}"
    "QScrollBar::handle:hover{background:rgb(112, 112,112);}"
    "QScrollBar::sub-line{background:transparent;}QScrollBar::add-line{background:transparent;}";

// The highlight taken off a cell: the highlight colour, fully transparent.
QColor NoHighlight()
{
    QColor color = g_colorHighlight;
    color.setAlpha(0);
    return color;
}

// A time as the table shows it: two-digit hours, minutes and seconds (below
// 60) and three-digit milliseconds.
bool IsTableTime(const QString &strText)
{
    // Compiled once and anchored at both ends, so the whole text has to match: "00:01:02,500"
    // passes, while "0:01:02,500" and "00:61:02,500" do not.
    static const QRegularExpression s_reTime(
        QStringLiteral("^\\d{2}:[0-5]\\d:[0-5]\\d,\\d{3}$"));
    return s_reTime.match(strText).hasMatch();
}

QTableWidgetItem *CentredItem(const QString &strText)
{
    auto *pItem = new QTableWidgetItem(strText);
    pItem->setTextAlignment(Qt::AlignCenter);
    return pItem;
}

} // namespace

SrtListWidget::SrtListWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SrtListWidget)
{
    ui->setupUi(this);
    connect(g_pSignalProxy, SIGNAL(signal_SelectTxtfile(QString)), this, SLOT(slot_SelectTxtfile(QString)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeProcessOverlay(int)), this, SLOT(slot_NoticeProcessOverlay(int)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeMarginTimeAdjustment(int, int, int)), this,
            SLOT(slot_NoticeMarginTimeAdjustment(int, int, int)));
    // Pairs recorded by an earlier table name subtitles of an earlier list.
    g_vecOverlapPairs.clear();
    // Creates the delegate and the pop-up and makes the remaining hub connections. The table then
    // stays hidden behind the drop zone until ShowTable is called for a list with subtitles.
    InitTableWidget();
    ui->tableWidget->setShowGrid(false);
    ui->tableWidget->hide();
    connect(ui->toolButton_Prev, SIGNAL(clicked()), this, SLOT(slot_clickPrevButton()));
    connect(ui->toolButton_Next, SIGNAL(clicked()), this, SLOT(slot_clickNextButton()));
    connect(ui->toolButton_Process, SIGNAL(clicked()), this, SLOT(slot_clickProcessButton()));
    // Created without a parent, so nothing but the destructor deletes it; the same goes for the
    // pop-up.
    m_pSplitWidget = new SplitTimeWidget;
    connect(m_pSplitWidget, SIGNAL(signal_noticeUpdate()), this, SLOT(slot_noticeUpdate()));
}

SrtListWidget::~SrtListWidget()
{
    // The dialogs go with the table, so none can write into the list later.
    delete m_pSplitWidget;
    delete m_pPopWidget;
    delete ui;
    delete m_pDelegate; // after the table that uses it
}

void SrtListWidget::InitTableWidget()
{
    QTableWidget *pTable = ui->tableWidget;
    pTable->setColumnCount(4);
    pTable->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("开始时间"),
                                       QStringLiteral("结束时间"), QStringLiteral("文本内容")});
    pTable->setAlternatingRowColors(true);
    // setItemDelegate does not take ownership, so the pointer is kept for the destructor.
    m_pDelegate = new CustomDelegate;
    pTable->setItemDelegate(m_pDelegate);
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pTable->setColumnWidth(SrtColumnNumber, 68);
    pTable->setColumnWidth(SrtColumnStart, 100);
    pTable->setColumnWidth(SrtColumnEnd, 100);
    pTable->setColumnWidth(SrtColumnText, 370);
    // The text takes the width the other columns leave: no horizontal
    // scroll bar in a narrow window, no empty band in a wide one.
    pTable->horizontalHeader()->setSectionResizeMode(SrtColumnText, QHeaderView::Stretch);
    pTable->verticalHeader()->setHidden(true);
    pTable->horizontalHeader()->setSectionsClickable(false);
    pTable->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kVerticalScrollStyle));
    pTable->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kHorizontalScrollStyle));
    pTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pTable, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(slot_rightMenu(QPoint)));
    connect(pTable, SIGNAL(cellClicked(int, int)), this, SLOT(slot_tablewidgetcellClicked(int, int)));
    connect(pTable, SIGNAL(cellDoubleClicked(int, int)), this, SLOT(slot_cellDoubleClicked(int, int)));
    connect(g_pSignalProxy, SIGNAL(signal_StartEditSrt()), this, SLOT(slot_loadSrtData()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeUpdateSrtlistWidgetItem(int)), this,
            SLOT(slot_noticeUpdateSrtlistWidgetItem(int)));
    connect(g_pSignalProxy, SIGNAL(signal_noticePlayState(int, double, double, double)), this,
            SLOT(slot_noticePlayState(int, double, double, double)));
    m_pPopWidget = new SrtPopWidget;
    connect(m_pPopWidget, SIGNAL(signal_noticeColorTag(int, QColor)), this, SLOT(slot_noticeColorTag(int, QColor)));
    connect(m_pPopWidget, SIGNAL(signal_noticeCommand(int, QString)), this, SLOT(slot_noticeCommand(int, QString)));
    m_pPopWidget->resize(50, 200);
}

// The flag keeps the connection single. Qt would accept a second identical one and then run
// slot_itemChanged twice for each edit.
void SrtListWidget::ConnectItemChanged()
{
    if (m_bItemChangedConnected)
        return;
    connect(ui->tableWidget, SIGNAL(itemChanged(QTableWidgetItem *)), this,
            SLOT(slot_itemChanged(QTableWidgetItem *)));
    m_bItemChangedConnected = true;
}

void SrtListWidget::DisconnectItemChanged()
{
    if (!m_bItemChangedConnected)
        return;
    disconnect(ui->tableWidget, SIGNAL(itemChanged(QTableWidgetItem *)), this,
               SLOT(slot_itemChanged(QTableWidgetItem *)));
    m_bItemChangedConnected = false;
}

void SrtListWidget::ShowTable()
{
    // isHidden asks whether the table itself was hidden, so the test also works while the
    // surrounding window is not on screen yet.
    if (ui->tableWidget->isHidden()) {
        ui->dragwidget->hide();
        ui->tableWidget->show();
    }
}

// Replaces all four items of a row. The row must already exist in the table and in
// m_vecTextColours, which is indexed without a check. The new items have no background, so a
// highlighted row loses its highlight here and the caller has to paint it again.
void SrtListWidget::FillRow(int i, const _SrtRow &row, const QColor &colorTag, bool bToolTip)
{
    QTableWidget *pTable = ui->tableWidget;
    const QSignalBlocker blocker(pTable);
    pTable->setItem(i, SrtColumnNumber, CentredItem(QString::number(i + 1)));
    pTable->setItem(i, SrtColumnStart, CentredItem(row.strBegin));
    pTable->setItem(i, SrtColumnEnd, CentredItem(row.strEnd));
    auto *pText = new QTableWidgetItem(row.strText);
    pText->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (bToolTip)
        pText->setToolTip(row.strText);
    pText->setForeground(QBrush(colorTag));
    pTable->setItem(i, SrtColumnText, pText);
    m_vecTextColours[size_t(i)] = colorTag.rgba();
}

// Rebuilds table, project copy and colour cache from the list. itemChanged stays disconnected
// throughout, and both ways out connect it again; otherwise later typing would not reach the list.
void SrtListWidget::slot_loadSrtData()
{
    QTableWidget *pTable = ui->tableWidget;
    const int iCount = int(g_vecSrtList.size());
    g_stProjectSetting.SrtListData.clear();
    DisconnectItemChanged();
    if (iCount == 0) {
        // No subtitle left: no row may point past the list. The drop zone
        // takes the table's place again, ready for the next file.
        pTable->setRowCount(0);
        pTable->clearContents();
        m_vecTextColours.clear();
        if (!pTable->isHidden()) {
            pTable->hide();
            ui->dragwidget->show();
        }
        m_iHighlightedRow = m_iClickedRow = m_iRightClickedRow = -1;
        ConnectItemChanged();
        return;
    }
    ShowTable();
    pTable->setUpdatesEnabled(false);
    pTable->setRowCount(0);
    pTable->clearContents();
    pTable->setRowCount(iCount);
    // Sized before the loop, because FillRow writes the colour of each row into it.
    m_vecTextColours.assign(size_t(iCount), 0);
    g_stProjectSetting.SrtListData.reserve(size_t(iCount));
    for (int i = 0; i < iCount; ++i) {
        const _SrtItem &item = g_vecSrtList[size_t(i)];
        const _SrtRow row = SrtItemToRow(item);
        // The entry has to exist before MirrorRow runs, which silently ignores a row beyond the
        // end of SrtListData.
        g_stProjectSetting.SrtListData.emplace_back();
        g_stProjectSetting.SrtListData.back().tagcolor = item.colorTag;
        MirrorRow(i, row, true);
        FillRow(i, row, item.colorTag, true);
    }
    pTable->setUpdatesEnabled(true);
    ConnectItemChanged();
}

// Runs for each drag step of a waveform block that changed a time. The index is checked against
// list and table, as the two can differ in length until the table is rebuilt.
void SrtListWidget::slot_noticeUpdateSrtlistWidgetItem(int i)
{
    if (i < 0 || i >= int(g_vecSrtList.size()) || i >= ui->tableWidget->rowCount())
        return;
    ListChanged(BlockDragged, {i});
}

void SrtListWidget::slot_itemChanged(QTableWidgetItem *item)
{
    if (!IsPlayerRunning() || !item)
        return;
    QTableWidget *pTable = ui->tableWidget;
    const int row = item->row();
    if (row < 0 || row >= int(g_vecSrtList.size()) || row >= pTable->rowCount())
        return;
    QString strCells[4];
    for (int c = 0; c < 4; ++c) {
        const QTableWidgetItem *pCell = pTable->item(row, c);
        strCells[c] = pCell ? pCell->text().trimmed() : QString();
    }
    // Both times are checked before anything is stored, so a mistyped one such as "00:00:5,000"
    // leaves the subtitle untouched and the cells go back to the list's values.
    if (!IsTableTime(strCells[SrtColumnStart]) || !IsTableTime(strCells[SrtColumnEnd])) {
        RestoreRow(row);
        return;
    }
    _SrtItem &srtItem = g_vecSrtList[size_t(row)];
    srtItem.iIndex = strCells[SrtColumnNumber].toInt(nullptr, 10);
    srtItem.stStart = SrtTimeFromString(strCells[SrtColumnStart]);
    srtItem.stEnd = SrtTimeFromString(strCells[SrtColumnEnd]);
    srtItem.strText = UnicodeToAnsi(strCells[SrtColumnText]);
    _SrtRow typed;
    typed.strBegin = strCells[SrtColumnStart];
    typed.strEnd = strCells[SrtColumnEnd];
    typed.strText = strCells[SrtColumnText];
    // The project gets the typed strings themselves, already trimmed and checked, instead of
    // values formatted again from the list.
    MirrorRow(row, typed, true);
    ListChanged(CellsEdited, {row});
}

// Puts back the two time cells from the list. Without the blocker each setText would call
// slot_itemChanged again from within itself.
void SrtListWidget::RestoreRow(int i)
{
    const _SrtRow row = SrtItemToRow(g_vecSrtList[size_t(i)]);
    const QSignalBlocker blocker(ui->tableWidget);
    ui->tableWidget->item(i, SrtColumnStart)->setText(row.strBegin);
    ui->tableWidget->item(i, SrtColumnEnd)->setText(row.strEnd);
}

// Accepts -1 and rows past the end and does nothing for them, so callers can pass a row index that
// was never set. Signals are blocked because a new background also counts as an item change.
void SrtListWidget::PaintRow(int row, const QColor &color)
{
    QTableWidget *pTable = ui->tableWidget;
    if (row < 0 || row >= pTable->rowCount())
        return;
    const QSignalBlocker blocker(pTable);
    for (int c = 0; c < 4; ++c) {
        if (QTableWidgetItem *pItem = pTable->item(row, c))
            pItem->setBackground(color);
    }
}

// Unpaints both the played or clicked row and the right-clicked one, since a right click
// highlights without touching m_iHighlightedRow. The indexes themselves are kept; the caller goes
// on to set the new one.
void SrtListWidget::ClearRowHighlight()
{
    if (m_iHighlightedRow < 0 && m_iRightClickedRow < 0)
        return;
    PaintRow(m_iHighlightedRow, NoHighlight());
    if (m_iRightClickedRow < int(g_vecSrtList.size()))
        PaintRow(m_iRightClickedRow, NoHighlight());
}

void SrtListWidget::slot_tablewidgetcellClicked(int row, int column)
{
    Q_UNUSED(column)
    QTableWidget *pTable = ui->tableWidget;
    if (row < 0 || row >= int(g_vecSrtList.size()) || row >= pTable->rowCount())
        return;
    ClearRowHighlight();
    {
        const QSignalBlocker blocker(pTable);
        if (QTableWidgetItem *pText = pTable->item(row, SrtColumnText))
            pText->setSelected(false);
    }
    PaintRow(row, g_colorHighlight);
    // Set before the seek, because slot_Ptimer takes its target from it. It also makes
    // slot_noticePlayState ignore the player's next report of this same row. Without a running
    // player the click ends at the highlight.
    m_iHighlightedRow = row;
    if (!IsPlayerRunning())
        return;
    m_iClickedRow = row;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(pTable, &escape);
    // Seek at once: the play position the player reports next already
    // belongs to the clicked row, so the follow connection stays as it is.
    slot_Ptimer();
}

// Seeks to the start of the highlighted subtitle. The player takes a fraction of the duration: a
// start at 30 seconds in a video of 120 gives 0.25. While paused, the new position is also
// announced on the hub.
void SrtListWidget::slot_Ptimer()
{
    const int row = m_iHighlightedRow;
    if (row >= 0 && row < int(g_vecSrtList.size())) {
        const double t = SrtTimeToSeconds(g_vecSrtList[size_t(row)].stStart);
        g_stProjectSetting.CurrentPlayPos = t;
        // Without a known duration there is no fraction to seek to.
        const double dDuration = g_dDuration;
        // Rejects zero, negative, infinite and NaN durations before the division. The start time
        // has been stored as the play position by then in any case.
        if (std::isfinite(dDuration) && dDuration > 0.0) {
            PlayerSeekRatio(t / dDuration);
            if (IsPaused())
                emit g_pSignalProxy->signal_NoticePausePos(t, dDuration);
        }
    }
}

// Follows playback: iTag is the row to highlight. A negative tag changes nothing, so the last row
// stays highlighted, and a repeated tag returns early, which spares a repaint for every position
// report.
void SrtListWidget::slot_noticePlayState(int iTag, double dPos, double dStart, double dEnd)
{
    Q_UNUSED(dPos)
    Q_UNUSED(dStart)
    Q_UNUSED(dEnd)
    QTableWidget *pTable = ui->tableWidget;
    if (iTag < 0 || !IsPlayerRunning() || iTag == m_iHighlightedRow)
        return;
    if (iTag >= int(g_vecSrtList.size()) || iTag >= pTable->rowCount())
        return;
    ClearRowHighlight();
    const QSignalBlocker blocker(pTable);
    // Making the cell current also scrolls it into view. The blocker above holds back the table's
    // own signals, so this does not look like a user action.
    pTable->setCurrentCell(iTag, SrtColumnText);
    QTableWidgetItem *pText = pTable->item(iTag, SrtColumnText);
    if (pText) {
        pText->setSelected(false);
        // Playback colours the text cell alone, whereas a click colours the whole row;
        // ClearRowHighlight unpaints all four cells and so covers both.
        pText->setBackground(g_colorHighlight);
    }
    m_iHighlightedRow = iTag;
}

// The first click of the pair has already made this the clicked row and sought to it. The hub
// signal is sent only while playing, so a paused player is left alone.
void SrtListWidget::slot_cellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    if (row == m_iClickedRow && IsPlayerRunning() && !IsPaused())
        emit g_pSignalProxy->signal_noticeSpaceButton();
}

void SrtListWidget::slot_rightMenu(QPoint p)
{
    QTableWidget *pTable = ui->tableWidget;
    QTableWidgetItem *pItem = pTable->itemAt(p);
    if (!pItem || pItem->row() >= int(g_vecSrtList.size()))
        return;
    // The pop-up is a window of its own and needs a screen position, while p is relative to the
    // table's viewport.
    m_ptRightClick = QCursor::pos();
    ClearRowHighlight();
    m_iRightClickedRow = pItem->row();
    {
        const QSignalBlocker blocker(pTable);
        if (QTableWidgetItem *pText = pTable->item(m_iRightClickedRow, SrtColumnText))
            pText->setSelected(false);
    }
    PaintRow(m_iRightClickedRow, g_colorHighlight);
    // A right click on the number or time columns only highlights the row. The pop-up learns its
    // row before it is shown, since its signals carry that row back to this class.
    if (pItem->column() == SrtColumnText) {
        m_pPopWidget->SetRow(m_iRightClickedRow);
        m_pPopWidget->move(m_ptRightClick);
        m_pPopWidget->show();
    }
}

// Stores the colour in the list, in the project copy and in the cell, each with its own range
// check. The list comes first, as later repaints take the colour from there.
void SrtListWidget::slot_noticeColorTag(int iRow, QColor color)
{
    if (iRow < 0 || iRow >= int(g_vecSrtList.size()))
        return;
    g_vecSrtList[size_t(iRow)].colorTag = color;
    if (size_t(iRow) < g_stProjectSetting.SrtListData.size())
        g_stProjectSetting.SrtListData[size_t(iRow)].tagcolor = color;
    if (iRow < ui->tableWidget->rowCount()) {
        const QSignalBlocker blocker(ui->tableWidget);
        SetTextColour(iRow, color);
    }
}

void SrtListWidget::slot_SelectTxtfile(QString strFile)
{
    const QString strSuffix = QFileInfo(strFile).suffix().toLower();
    if (strSuffix != QLatin1String("txt") && strSuffix != QLatin1String("srt")) {
        MsgBox::ShowNotice(QStringLiteral("文本格式不支持！"));
        return;
    }
    // A separate variable for the copying step; strFile keeps the name the user chose for the
    // message below.
    QString strPath = strFile;
    CopyTextToWorkDir(strPath);
    // A file that cannot be read (no regular file, too large, empty, no text,
    // or holding no subtitle at all) says why and leaves the list as it was.
    SrtList list;
    // Reading goes into a local list, so a failure halfway cannot damage the subtitles in use.
    QString strError;
    bool bRead = strSuffix == QLatin1String("srt") ? LoadSrtFile(strPath, list, &strError)
                                                    : LoadTextLines(strPath, list, &strError);
    if (bRead && list.empty()) {
        // An empty file would replace the subtitles in use with nothing.
        bRead = false;
        strError = QStringLiteral("文件是空的：%1").arg(QFileInfo(strFile).fileName());
    }
    if (!bRead) {
        MsgBox msgBox;
        msgBox.setFixedSize(562, 170);
        msgBox.SetTitle(QStringLiteral("提示"));
        msgBox.SetTip(strError.isEmpty() ? QStringLiteral("文件无法读取！") : strError);
        msgBox.SetCancelHidden(true);
        msgBox.SetOkText(QStringLiteral("好的"));
        msgBox.exec();
        return;
    }
    // Reached only after a successful read with at least one subtitle, so path and list change
    // together. The swap hands the old subtitles to the local list, which frees them on return.
    g_strTextFile = strPath;
    g_vecSrtList.swap(list);
    ListChanged(WholeList);
}

void SrtListWidget::slot_clickProcessButton()
{
    emit g_pSignalProxy->signal_NoticeShowProcessOverlayWidget();
}

// The split dialog has already changed the list when it sends its signal, so only the rebuild is
// left to do.
void SrtListWidget::slot_noticeUpdate()
{
    ListChanged(WholeList);
}

void SrtListWidget::slot_noticeCommand(int iRow, QString str)
{
    const int n = int(g_vecSrtList.size());
    if (iRow < 0 || iRow >= n)
        return;
    if (str == QLatin1String("split")) {
        // Splitting is finished later: the dialog edits the list when confirmed, and
        // slot_noticeUpdate then rebuilds the table.
        m_pSplitWidget->SetRow(iRow);
        CentreOnOpener(m_pSplitWidget, this);
        m_pSplitWidget->show();
        return;
    }
    // Stays empty when nothing was changed, which skips the rebuild; an unknown command ends the
    // same way. Merging row 5 with the previous one is the same as merging row 4 with its next,
    // and row 0 has no previous one.
    std::vector<int> vecRows;
    if (str == QLatin1String("mergeprev"))
        vecRows = iRow < 1 ? std::vector<int>() : SrtEdits::MergeWithNext(g_vecSrtList, iRow - 1);
    else if (str == QLatin1String("mergenext"))
        vecRows = SrtEdits::MergeWithNext(g_vecSrtList, iRow);
    else if (str == QLatin1String("delete"))
        vecRows = SrtEdits::Delete(g_vecSrtList, iRow);
    if (!vecRows.empty())
        ListChanged(WholeList, vecRows);
}

void SrtListWidget::ClearOverlapPairs()
{
    g_vecOverlapPairs.clear();
    ShowOverlapCount();
}

void SrtListWidget::ShowOverlapCount()
{
    ui->label_ConflitNum->setText(QString::number(g_vecOverlapPairs.size()));
}

// Searches the whole list again and repaints the texts by their overlap marks. The count shown is
// taken from g_vecOverlapPairs, so vecPairs has to be that list, as it is for the callers here.
void SrtListWidget::DetectOverlaps(std::vector<_OverlapPair> &vecPairs)
{
    vecPairs = SrtEdits::FindOverlaps(g_vecSrtList);
    ShowOverlapCount();
    if (g_vecSrtList.size() >= 2)
        PaintTextColours();
}

bool SrtListWidget::ResolveOverlap(int a, int b, int mode)
{
    return SrtEdits::ResolveOverlap(g_vecSrtList, a, b, mode);
}

// Works on the pairs already in g_vecOverlapPairs, so they must match the current list. The rows
// it changed are kept in m_vecResolvedRows for a targeted refresh. Afterwards the pairs are used
// up, the count shows 0 and the search for overlaps starts anew.
void SrtListWidget::ResolveAllOverlaps(int mode)
{
    m_vecResolvedRows = SrtEdits::ResolveAll(g_vecSrtList, g_vecOverlapPairs, mode);
    g_vecOverlapPairs.clear();
    ui->label_ConflitNum->setText(QStringLiteral("0"));
    m_iOverlapIndex = -1;
}

void SrtListWidget::ShiftAllTimes(qint64 a, qint64 b)
{
    SrtEdits::ShiftAll(g_vecSrtList, a, b);
}

// With bText false the project keeps its text. RefreshRows depends on this: it passes a row with
// only the times filled in, and copying its empty text would erase the saved one.
void SrtListWidget::MirrorRow(int i, const _SrtRow &row, bool bText)
{
    if (i < 0 || size_t(i) >= g_stProjectSetting.SrtListData.size())
        return;
    _ProjectSrtItem &projectItem = g_stProjectSetting.SrtListData[size_t(i)];
    projectItem.begintime = row.strBegin;
    projectItem.endtime = row.strEnd;
    if (bText)
        projectItem.text = row.strText;
}

// The one place that decides what has to follow a change to the list. The caller must have
// finished editing g_vecSrtList, because everything here is read back from it.
void SrtListWidget::ListChanged(ListChange eChange, const std::vector<int> &vecRows)
{
    switch (eChange) {
    case WholeList:
        // The pairs refer to rows by number and would point at the wrong subtitles once rows are
        // added, merged or removed.
        ClearOverlapPairs();
        slot_loadSrtData();
        emit g_pSignalProxy->signal_updateTimeBlock();
        return;
    case RowsRetimed:
        RefreshRows(vecRows);
        emit g_pSignalProxy->signal_updateTimeBlock();
        return;
    case CellsEdited:
        // The cells and the project copy already hold the typed values, so what remains is to find
        // overlaps again and to update the waveform item of each edited row.
        DetectOverlaps(g_vecOverlapPairs);
        for (int i : vecRows)
            emit g_pSignalProxy->signal_noticeUpdateWaveItem(i);
        return;
    case BlockDragged:
        // The block on the waveform is where this change came from, so nothing is sent back to it;
        // only the table row and the project copy follow.
        DisconnectItemChanged();
        for (int i : vecRows) {
            const _SrtItem &item = g_vecSrtList[size_t(i)];
            const _SrtRow row = SrtItemToRow(item);
            MirrorRow(i, row, true);
            FillRow(i, row, item.colorTag, false);
            // FillRow has just replaced the items, so the highlight has to be put back on the text
            // cell.
            if (i == m_iHighlightedRow)
                ui->tableWidget->item(i, SrtColumnText)->setBackground(g_colorHighlight);
        }
        ConnectItemChanged();
        DetectOverlaps(g_vecOverlapPairs);
        return;
    }
}

// Updates times in place, which keeps the items, the scroll position and the highlight. That works
// only while table, colour cache and project copy all have as many rows as the list; with any
// mismatch, an empty list or a hidden table it falls back to a full rebuild.
void SrtListWidget::RefreshRows(const std::vector<int> &vecRows)
{
    QTableWidget *pTable = ui->tableWidget;
    const int n = int(g_vecSrtList.size());
    if (n == 0 || pTable->isHidden() || pTable->rowCount() != n || int(m_vecTextColours.size()) != n
        || int(g_stProjectSetting.SrtListData.size()) != n) {
        slot_loadSrtData();
        return;
    }
    const QSignalBlocker blocker(pTable);
    // Thousands of cells may change: the view hears of them once, below,
    // rather than cell by cell.
    const QSignalBlocker modelBlocker(pTable->model());
    for (int i : vecRows) {
        if (i < 0 || i >= n)
            continue;
        const _SrtItem &item = g_vecSrtList[size_t(i)];
        const QString strBegin = SrtTimeToString(item.stStart);
        const QString strEnd = SrtTimeToString(item.stEnd);
        QTableWidgetItem *pStart = pTable->item(i, SrtColumnStart);
        QTableWidgetItem *pEnd = pTable->item(i, SrtColumnEnd);
        if (pStart && pStart->text() != strBegin)
            pStart->setText(strBegin);
        if (pEnd && pEnd->text() != strEnd)
            pEnd->setText(strEnd);
        _SrtRow times;
        times.strBegin = strBegin;
        times.strEnd = strEnd;
        MirrorRow(i, times, false);
        g_stProjectSetting.SrtListData[size_t(i)].tagcolor = item.colorTag;
    }
    // As after a full rebuild: every text in its tag colour, with its tooltip.
    for (int k = 0; k < n; ++k) {
        const QColor &color = g_vecSrtList[size_t(k)].colorTag;
        if (m_vecTextColours[size_t(k)] != color.rgba())
            SetTextColour(k, color);
        QTableWidgetItem *pText = pTable->item(k, SrtColumnText);
        if (pText && pText->toolTip().isEmpty() && !pText->text().isEmpty())
            pText->setToolTip(pText->text());
    }
    // The blocked model told the view nothing, so without this the old times would stay on screen.
    pTable->viewport()->update();
}

void SrtListWidget::slot_NoticeProcessOverlay(int iType)
{
    ResolveAllOverlaps(iType);
    ListChanged(RowsRetimed, m_vecResolvedRows);
}

void SrtListWidget::slot_NoticeMarginTimeAdjustment(int iStart, int iEndTime, int iType)
{
    if (g_vecSrtList.size() < 2)
        return;
    // The order matters: moving the edges can create overlaps that did not exist before, so
    // detection has to follow the shift, and resolving needs those fresh pairs. The start value is
    // negated: 200 and 300 from the dialog are passed on as -200 and 300.
    ShiftAllTimes(-qint64(iStart), qint64(iEndTime));
    DetectOverlaps(g_vecOverlapPairs);
    ResolveAllOverlaps(iType);
    // Every row moved: rebuilt as a new list is (the pairs are gone already).
    ListChanged(WholeList);
}

// Remembers the row as the starting point for the next search, then treats it like a click, so the
// overlap is highlighted and a running player seeks to it. An index outside the table resets the
// search to -1.
void SrtListWidget::GoToOverlap(int iIndex)
{
    QTableWidget *pTable = ui->tableWidget;
    if (iIndex < 0 || iIndex >= pTable->rowCount()) {
        m_iOverlapIndex = -1;
        return;
    }
    m_iOverlapIndex = iIndex;
    {
        const QSignalBlocker blocker(pTable);
        // Brings the row into view; its signals are blocked because the click is handled by the
        // direct call below.
        pTable->setCurrentCell(iIndex, SrtColumnText);
    }
    slot_tablewidgetcellClicked(iIndex, SrtColumnText);
}

// Searches the list itself, not g_vecOverlapPairs, so it does not depend on an earlier detection.
// When nothing is found the index returns to -1, and the next press of either button starts from
// there.
void SrtListWidget::slot_clickPrevButton()
{
    const int iFound = SrtEdits::PreviousOverlap(g_vecSrtList, m_iOverlapIndex);
    if (iFound < 0)
        m_iOverlapIndex = -1;
    else
        GoToOverlap(iFound);
}

void SrtListWidget::slot_clickNextButton()
{
    const int iFound = SrtEdits::NextOverlap(g_vecSrtList, m_iOverlapIndex);
    if (iFound < 0)
        m_iOverlapIndex = -1;
    else
        GoToOverlap(iFound);
}

// Changes the colour of a text and its entry in m_vecTextColours together. Setting a foreground
// elsewhere without the entry would make later comparisons skip a repaint that is needed.
void SrtListWidget::SetTextColour(int row, const QColor &color)
{
    QTableWidget *pTable = ui->tableWidget;
    QTableWidgetItem *pText = pTable->item(row, SrtColumnText);
    if (!pText || size_t(row) >= m_vecTextColours.size())
        return;
    const QSignalBlocker blocker(pTable);
    pText->setForeground(QBrush(color));
    m_vecTextColours[size_t(row)] = color.rgba();
}

void SrtListWidget::PaintTextColours()
{
    // The shorter length is used, since the list may already have changed while the table has not
    // been rebuilt.
    const int iRows = qMin(int(m_vecTextColours.size()), int(g_vecSrtList.size()));
    const QSignalBlocker blocker(ui->tableWidget);
    for (int k = 0; k < iRows; ++k) {
        const _SrtItem &item = g_vecSrtList[size_t(k)];
        // Red takes precedence over the tag colour, which stays stored in the subtitle and returns
        // once the overlap mark is gone. Rows whose cached colour already matches are skipped,
        // which keeps repeated detection cheap during a drag.
        const QColor &color = item.bOverlapped ? g_colorRed : item.colorTag;
        if (m_vecTextColours[size_t(k)] != color.rgba())
            SetTextColour(k, color);
    }
}
