// The subtitle list of the editor window: a title row with the overlap counter
// and its buttons above a four-column table of g_vecSrtList, one row per
// subtitle. Cell edits are written back into the list, the project record and
// the waveform (through the hub); a row click seeks the player to the
// subtitle's start; during playback the row of the playing subtitle is
// highlighted. Until subtitles are loaded the transcript drop zone takes the
// table's place; every file that reaches the hub's signal_SelectTxtfile is
// loaded here.
#pragma once

#include "core/globals.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

struct _SrtRow;

class CustomDelegate;
class SplitTimeWidget;
class SrtPopWidget;
class QTableWidgetItem;

namespace Ui {
class SrtListWidget;
}

// The columns of the table.
enum SrtColumn {
    SrtColumnNumber = 0, // the row number, not editable
    SrtColumnStart = 1,
    SrtColumnEnd = 2,
    SrtColumnText = 3,
};

class SrtListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SrtListWidget(QWidget *parent = nullptr);
    ~SrtListWidget() override;

    // For the window that holds the table and for tests.
    int HighlightedRow() const { return m_iHighlightedRow; }
    int ClickedRow() const { return m_iClickedRow; }
    int RightClickedRow() const { return m_iRightClickedRow; }
    int OverlapIndex() const { return m_iOverlapIndex; }
    SrtPopWidget *PopWidget() const { return m_pPopWidget; }
    SplitTimeWidget *SplitWidget() const { return m_pSplitWidget; }

    // Finds the neighbours of g_vecSrtList that overlap (the first ends
    // after the next starts), flags them, records the pairs in vecPairs,
    // shows their number and paints their texts red.
    void DetectOverlaps(std::vector<_OverlapPair> &vecPairs);
    // Makes subtitles a and b = a + 1 meet as mode (an OverlapMode) says.
    // Returns false, changing nothing, when the two do not overlap (any
    // more) or are not two neighbours of the list.
    bool ResolveOverlap(int a, int b, int mode);
    // Resolves every recorded pair that still overlaps, turns their tags
    // gray and empties the record.
    void ResolveAllOverlaps(int mode);
    // Every start moves a ms earlier and every end b ms later; no time goes
    // below zero and no end before its start.
    void ShiftAllTimes(qint64 a, qint64 b);

public slots:
    void slot_loadSrtData();
    void slot_noticeUpdateSrtlistWidgetItem(int i);
    void slot_itemChanged(QTableWidgetItem *item);
    void slot_tablewidgetcellClicked(int row, int column);
    void slot_noticePlayState(int iTag, double dPos, double dStart, double dEnd);
    void slot_cellDoubleClicked(int row, int column);
    void slot_rightMenu(QPoint p);
    void slot_noticeColorTag(int iRow, QColor color);
    void slot_noticeCommand(int iRow, QString str);
    void slot_SelectTxtfile(QString strFile);
    void slot_clickPrevButton();
    void slot_clickNextButton();
    void slot_clickProcessButton();
    void slot_NoticeProcessOverlay(int iType);
    void slot_NoticeMarginTimeAdjustment(int iStart, int iEndTime, int iType);
    void slot_noticeUpdate();
    void slot_Ptimer();

private:
    void InitTableWidget();
    void ConnectItemChanged();
    void DisconnectItemChanged();
    void ShowTable();
    // The four items of row i from the row form of subtitle i (rows must
    // exist).
    void FillRow(int i, const _SrtRow &row, const QColor &colorTag, bool bToolTip);
    // The text cell's foreground, without counting as an edit.
    void SetTextColour(int row, const QColor &color);
    // Paints the four cells of the row (when it is a row of the table).
    void PaintRow(int row, const QColor &color);
    void ClearRowHighlight();
    // The list changed shape (merge, split, delete, a new list): the
    // recorded pairs no longer name the subtitles they were found for.
    void ClearOverlapPairs();
    // After subtitles changed their times in place (resolving): the rows
    // and the project record of those subtitles are brought up to date and
    // every text cell shows its tag colour, as a full rebuild leaves them,
    // without remaking the table. Falls back to the full rebuild when the
    // table does not hold one row per subtitle.
    void RefreshRows(const std::vector<int> &vecRows);
    // Moves to the flagged subtitle found and acts as a click on its text.
    void GoToOverlap(int iIndex);
    // Text cell foreground of every row: red for an overlapped subtitle, its
    // tag colour otherwise. Only cells whose colour changes are touched.
    void PaintTextColours();
    void ShowOverlapCount();
    // Writes the row's cells of subtitle i back from the list (an edit that
    // was refused).
    void RestoreRow(int i);
    // The project's copy of subtitle i: its times, and its text with bText.
    void MirrorRow(int i, const _SrtRow &row, bool bText);
    // What follows a change of the list, in one place: the project's copy,
    // the overlap pass, the table's rows and the one signal to the waveform.
    enum ListChange {
        WholeList,    // rows came or went: pairs dropped, table rebuilt, blocks remade
        RowsRetimed,  // the rows given changed times or tags in place; blocks remade
        CellsEdited,  // the rows given were edited in the table (copy already taken)
        BlockDragged, // the rows given were changed on the waveform
    };
    void ListChanged(ListChange eChange, const std::vector<int> &vecRows = {});

    Ui::SrtListWidget *ui;
    CustomDelegate *m_pDelegate = nullptr;
    SrtPopWidget *m_pPopWidget = nullptr;     // owned, deleted with the table
    SplitTimeWidget *m_pSplitWidget = nullptr; // owned, deleted with the table
    int m_iOverlapIndex = -1;
    std::vector<int> m_vecResolvedRows;        // rows changed by the last resolving
    int m_iHighlightedRow = -1;
    int m_iClickedRow = -1;
    int m_iRightClickedRow = -1;
    QPoint m_ptRightClick; // global cursor position of the last right click
    bool m_bItemChangedConnected = false;
    // The text colour each row's text cell shows (as QColor::rgba), so that
    // recolouring touches only the cells that change.
    std::vector<QRgb> m_vecTextColours;
};
