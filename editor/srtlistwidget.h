// The subtitle list of the editor window: a title row with the overlap counter
// and its buttons above a four-column table of g_vecSrtList, one row per
// subtitle. Cell edits are written back into the list, the project record and
// the waveform (through the hub); a row click seeks the player to the
// subtitle's start; during playback the row of the playing subtitle is
// highlighted. Until subtitles are loaded the transcript drop zone takes the
// table's place; every file that reaches the hub's signal_SelectTxtfile is
// loaded here.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

struct _SrtRow;

class CustomDelegate;
class QTableWidgetItem;
class QTimer;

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

public slots:
    void slot_loadSrtData();
    void slot_noticeUpdateSrtlistWidgetItem(int i);
    void slot_itemChanged(QTableWidgetItem *item);
    void slot_tablewidgetcellClicked(int row, int column);
    void slot_noticePlayState(int iTag, double dPos, double dStart, double dEnd);
    void slot_cellDoubleClicked(int row, int column);
    void slot_rightMenu(QPoint p);
    void slot_noticeColorTag(int iRow, QColor color);
    void slot_SelectTxtfile(QString strFile);
    void slot_clickProcessButton();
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
    // Runs after a committed edit and after a row rebuild from the waveform:
    // brings the text colours in line with the subtitles' overlapped flags.
    void DetectOverlaps();
    // Text cell foreground of every row: red for an overlapped subtitle, its
    // tag colour otherwise. Only cells whose colour changes are touched.
    void PaintTextColours();
    // Writes the row's cells of subtitle i back from the list (an edit that
    // was refused).
    void RestoreRow(int i);

    Ui::SrtListWidget *ui;
    CustomDelegate *m_pDelegate = nullptr;
    QTimer *m_pClickTimer = nullptr;
    int m_iHighlightedRow = -1;
    int m_iClickedRow = -1;
    int m_iRightClickedRow = -1;
    QPoint m_ptRightClick; // global cursor position of the last right click
    bool m_bItemChangedConnected = false;
    // The text colour each row's text cell shows (as QColor::rgba), so that
    // recolouring touches only the cells that change.
    std::vector<QRgb> m_vecTextColours;
};
