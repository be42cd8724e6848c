// Editing the subtitle list in the table: what the table, the project's copy
// and the waveform show after overlap detection, resolving and the time
// shift (the rules themselves: tests/core/test_srtedits.cpp), stepping
// through overlaps, the row pop-up and the table's merge, delete and split,
// the split dialog, the margin-time and the overlap dialogs.
#include "core/globals.h"
#include "core/palette.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/margintimeadjustwidget.h"
#include "editor/removeoverlaywidget.h"
#include "editor/splittimewidget.h"
#include "editor/srtlistwidget.h"
#include "editor/srtpopwidget.h"
#include "widgets/clicklabel.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>

// Checks subtitle editing by driving the real widgets and comparing three copies of the same data:
// the global list g_vecSrtList, the table cells, and g_stProjectSetting.SrtListData. A typical
// test builds the list from a span string, loads it with slot_loadSrtData, triggers an action
// through a signal of g_pSignalProxy, a slot or a button click, and reads the results back at
// once. The list, the overlap record g_vecOverlapPairs and the player flags are globals shared by
// the tests, so init resets them before each run. The list has to be filled before
// slot_loadSrtData, and overlaps are resolved from the pairs recorded earlier, not from a fresh
// look at the times.
Q_DECLARE_METATYPE(QTableWidgetItem *)

namespace {

// Subtitles from "start-end" pairs in milliseconds, texts "s0", "s1", ...
SrtList MakeList(const QList<QPair<qint64, qint64>> &spans)
{
    SrtList list;
    // Runs over the whole list, so each text names the row it came from. That lets a merge be
    // recognised later: rows 1 and 2 joined read "s1s2".
    int i = 0;
    for (const auto &span : spans) {
        _SrtItem item;
        item.stStart = MillisecondsToSrtTime(span.first);
        item.stEnd = MillisecondsToSrtTime(span.second);
        item.strText = UnicodeToAnsi(QStringLiteral("s%1").arg(i++));
        list.push_back(item);
    }
    return list;
}

// "start-end" of every subtitle in ms, joined by blanks.
QString Spans()
{
    // Reads the global list only; a test that also cares about the table or the project's record
    // has to compare those separately.
    QStringList parts;
    for (const _SrtItem &item : g_vecSrtList)
        parts << QStringLiteral("%1-%2").arg(SrtTimeToMilliseconds(item.stStart)).arg(SrtTimeToMilliseconds(item.stEnd));
    return parts.join(QLatin1Char(' '));
}

// The reverse of Spans. An empty string gives an empty list. The minus sign is the separator, so
// negative times cannot be written: "-5-10" would split into "", "5" and "10" and be read as 0 to
// 5.
QList<QPair<qint64, qint64>> ParseSpans(const QString &str)
{
    QList<QPair<qint64, qint64>> spans;
    for (const QString &part : str.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList two = part.split(QLatin1Char('-'));
        spans << qMakePair(two.at(0).toLongLong(), two.at(1).toLongLong());
    }
    return spans;
}

// The overlap record as text, for example "0,1 1,2" for a chain of three. An empty record gives an
// empty string, which is how the data rows write "no overlaps".
QString Pairs()
{
    QStringList parts;
    for (const _OverlapPair &pair : g_vecOverlapPairs)
        parts << QStringLiteral("%1,%2").arg(pair.first).arg(pair.second);
    return parts.join(QLatin1Char(' '));
}

// Decodes the stored bytes, the counterpart of UnicodeToAnsi in MakeList. The index is not
// checked, so a test has to know the size of the list first.
QString Text(int i)
{
    return AnsiToUnicode(g_vecSrtList[size_t(i)].strText);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class TestSrtEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void detection_data();
    void detection();
    void resolving_data();
    void resolving();
    void stalePairsChangeNothing();
    void shift_data();
    void shift();
    void resolveThroughTheHub();
    void navigation();
    void popupTagsAndCommands();
    void popupHidesAfterASecond();
    void mergeDeleteKeepTableAndRecordInStep();
    void splitDialog_data();
    void splitDialog();
    void splitDialogShowsLongText();
    void splitOfAGoneSubtitleWritesNothing();
    void splitDialogGoesWithTheTable();
    void marginDialogLabels_data();
    void marginDialogLabels();
    void marginDialogEmitsAndDeletes();
    void overlapDialogEmitsOnceAndDeletes();
};

void TestSrtEditing::initTestCase()
{
    // QSignalSpy stores signal arguments as variants and looks their types up by name at run time.
    // The spy on itemChanged in resolveThroughTheHub needs the item pointer registered for that.
    qRegisterMetaType<QTableWidgetItem *>();
}

// Called before each test function and again before each data row. Without it a list, stale pairs
// or the running flag set in resolveThroughTheHub would carry over into the next test.
void TestSrtEditing::init()
{
    g_vecSrtList.clear();
    g_vecOverlapPairs.clear();
    g_stProjectSetting = _ProjectSetting();
    SetPlayerRunning(false);
    SetPaused(false);
}

void TestSrtEditing::detection_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("red"); // rows with red text
    // An end equal to the next start, 3000 and 3000, is no overlap.
    QTest::newRow("touching") << "1000-3000 3000-5000" << "" << "";
    // Row 1 overlaps both neighbours and so stands in two pairs, while rows 0 and 2 do not meet
    // (5000 is before 7000). Two pairs, but three red rows.
    QTest::newRow("chain of three") << "0-5000 4000-8000 7000-9000" << "0,1 1,2" << "0 1 2";
    QTest::newRow("one subtitle") << "0-5000" << "" << "";
}

void TestSrtEditing::detection()
{
    QFETCH(QString, spans);
    QFETCH(QString, pairs);
    QFETCH(QString, red);
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(spans));
    // A tag of its own for row 0, so that the "touching" case can tell a cell coloured by its tag
    // from one coloured red.
    g_vecSrtList[0].colorTag = g_colorBlue;
    widget.slot_loadSrtData();
    // The argument is the output: the pairs found are read back from the global through Pairs().
    widget.DetectOverlaps(g_vecOverlapPairs);
    QCOMPARE(Pairs(), pairs);
    // Splitting an empty string without SkipEmptyParts yields one empty part, so the empty case
    // has to be counted as 0 by hand.
    const int iPairs = pairs.isEmpty() ? 0 : pairs.split(QLatin1Char(' ')).size();
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QString::number(iPairs));
    auto *pTable = widget.findChild<QTableWidget *>();
    const QStringList redRows = red.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int k = 0; k < int(g_vecSrtList.size()); ++k) {
        const bool bRed = redRows.contains(QString::number(k));
        QCOMPARE(g_vecSrtList[size_t(k)].bOverlapped, bRed);
        // Red is only a matter of display for flagged rows; the others show their tag colour.
        const QColor tag = g_vecSrtList[size_t(k)].colorTag;
        QCOMPARE(pTable->item(k, SrtColumnText)->foreground().color(), bRed ? g_colorRed : tag);
    }
}

void TestSrtEditing::resolving_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    // Mode 0 keeps the later start and cuts the earlier end. An overlap of a single millisecond is
    // enough: 3001 becomes 3000.
    QTest::newRow("start first") << "1000-3001 3000-5000" << 0 << "1000-3000 3000-5000";
    // Mode 1 keeps the earlier end and moves the later start. Row 1 starts at 5000 instead of 4000
    // and still ends at 8000, so row 2 moves from 7000 to 8000.
    QTest::newRow("chain, end first") << "0-5000 4000-8000 7000-9000" << 1 << "0-5000 5000-8000 8000-9000";
    // Pairs 0,1 and 3,4 touch both ends of the list. Row 2 is in neither and has to keep its times
    // and its tag.
    QTest::newRow("first and last rows") << "0-2000 1000-3000 4000-5000 6000-8000 7000-9000" << 0
                                         << "0-1000 1000-3000 4000-5000 6000-7000 7000-9000";
    // A mode outside 0 to 2 leaves the times alone, yet the record is still emptied and the tags
    // still turn gray.
    QTest::newRow("unknown mode") << "1000-3001 3000-5000" << 7 << "1000-3001 3000-5000";
}

void TestSrtEditing::resolving()
{
    QFETCH(QString, spans);
    QFETCH(int, mode);
    QFETCH(QString, result);
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(spans));
    // A known tag that is not gray on each row, so that rows turned gray can be told from rows
    // left as they were.
    for (_SrtItem &item : g_vecSrtList)
        item.colorTag = g_colorYellow;
    widget.slot_loadSrtData();
    widget.DetectOverlaps(g_vecOverlapPairs);
    // Resolving empties the global record, so the pairs are copied first; the loop below needs
    // them to know which rows were involved.
    const std::vector<_OverlapPair> pairs = g_vecOverlapPairs;
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    // Results are compared directly after the emit, so the widget has to do all its work inside
    // the call and not through a queued connection.
    emit g_pSignalProxy->signal_NoticeProcessOverlay(mode);
    QCOMPARE(Spans(), result);
    // One redraw of the time blocks for the whole batch, however many pairs were resolved, and
    // also when the mode is unknown.
    QCOMPARE(blocks.count(), 1);
    QVERIFY(g_vecOverlapPairs.empty());
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("0"));
    QCOMPARE(widget.OverlapIndex(), -1);
    // Table, record and list agree; the pairs' tags are gray, the rest kept.
    auto *pTable = widget.findChild<QTableWidget *>();
    std::vector<bool> inPair(g_vecSrtList.size());
    for (const _OverlapPair &pair : pairs)
        inPair[size_t(pair.first)] = inPair[size_t(pair.second)] = true;
    for (int k = 0; k < int(g_vecSrtList.size()); ++k) {
        const _SrtItem &item = g_vecSrtList[size_t(k)];
        QCOMPARE(item.colorTag, inPair[size_t(k)] ? g_colorGray : g_colorYellow);
        // With the unknown mode 7 nothing was resolved, so the rows of the pair stay flagged
        // although the record is empty and the text is gray.
        QCOMPARE(item.bOverlapped, inPair[size_t(k)] && mode > 2);
        QCOMPARE(pTable->item(k, SrtColumnStart)->text(), SrtTimeToString(item.stStart));
        QCOMPARE(pTable->item(k, SrtColumnEnd)->text(), SrtTimeToString(item.stEnd));
        QCOMPARE(pTable->item(k, SrtColumnText)->foreground().color(), item.colorTag);
        QCOMPARE(g_stProjectSetting.SrtListData[size_t(k)].begintime, SrtTimeToString(item.stStart));
        QCOMPARE(g_stProjectSetting.SrtListData[size_t(k)].endtime, SrtTimeToString(item.stEnd));
        QCOMPARE(g_stProjectSetting.SrtListData[size_t(k)].tagcolor, item.colorTag);
    }
}

void TestSrtEditing::stalePairsChangeNothing()
{
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-5000 4000-8000 9000-10000 12000-13000")));
    widget.slot_loadSrtData();
    widget.DetectOverlaps(g_vecOverlapPairs);
    QCOMPARE(Pairs(), QStringLiteral("0,1"));
    // A pair that no longer overlaps, pairs past the end and out of shape.
    g_vecSrtList[2].colorTag = g_colorGreen;
    // The pairs in turn: in range but apart in time, half past the end (the last row is 3), wholly
    // past the end, a negative index, and two rows that are not neighbours. Rows 0 and 1 still
    // overlap in time but are no longer recorded, so they must stay untouched too.
    g_vecOverlapPairs = {{2, 3}, {3, 4}, {7, 8}, {-1, 0}, {0, 2}};
    const QString strBefore = Spans();
    emit g_pSignalProxy->signal_NoticeProcessOverlay(OverlapEndFirst);
    QCOMPARE(Spans(), strBefore);
    // A skipped pair must not turn its rows gray either; row 2 is named in two of the pairs above.
    QCOMPARE(g_vecSrtList[2].colorTag, g_colorGreen);
    QVERIFY(g_vecOverlapPairs.empty());

    // A merge, a delete, a split and a new file empty the record.
    for (const QString &strCommand : {QStringLiteral("mergenext"), QStringLiteral("delete")}) {
        g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-5000 4000-8000 7000-9000 10000-11000")));
        widget.slot_loadSrtData();
        widget.DetectOverlaps(g_vecOverlapPairs);
        // Makes sure there is something to empty, or the check after the command would prove
        // nothing.
        QCOMPARE(int(g_vecOverlapPairs.size()), 2);
        widget.slot_noticeCommand(0, strCommand);
        QVERIFY(g_vecOverlapPairs.empty());
        QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("0"));
        const QString strAfter = Spans();
        // An overlap is still there after either command: the merge leaves 0-8000 beside
        // 7000-9000, the delete leaves 4000-8000 beside 7000-9000. The times must stay all the
        // same, since the record is empty until the next detection.
        emit g_pSignalProxy->signal_NoticeProcessOverlay(OverlapStartFirst);
        QCOMPARE(Spans(), strAfter);
    }
}

void TestSrtEditing::shift_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    // 400 - 1000 would be -600 and is held at 0. The second start lands on 2000, which only
    // touches the first end, so nothing is left to resolve.
    QTest::newRow("starts earlier, not below zero") << "400-2000 3000-4000" << -1000 << 0 << 0
                                                     << "0-2000 2000-4000";
    // The shift gives 0-3000 and 2500-5000. These now overlap, and mode 1 moves the second start
    // to 3000.
    QTest::newRow("ends later, then resolved end first") << "0-2000 2500-4000" << 0 << 1000 << 1
                                                          << "0-3000 3000-5000";
    // The shift gives 0-2300 and 2100-4300, with the first start held at 0. Mode 2 cuts in the
    // middle of the overlap: (2100 + 2300) / 2 = 2200.
    QTest::newRow("even split after the shift") << "0-2000 2200-4000" << -100 << 300 << 2 << "0-2200 2200-4300";
    // A list with a single subtitle is left as it is, neither shifted nor announced to the
    // waveform.
    QTest::newRow("one subtitle") << "400-2000" << -1000 << 1000 << 0 << "400-2000";
}

void TestSrtEditing::shift()
{
    QFETCH(QString, spans);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, mode);
    QFETCH(QString, result);
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(spans));
    widget.slot_loadSrtData();
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    // No detection is run here first: the shift has to find the overlaps it creates and resolve
    // them itself, leaving the record empty.
    emit g_pSignalProxy->signal_NoticeMarginTimeAdjustment(start, end, mode);
    QCOMPARE(Spans(), result);
    QCOMPARE(blocks.count(), g_vecSrtList.size() < 2 ? 0 : 1);
    QVERIFY(g_vecOverlapPairs.empty());
    auto *pTable = widget.findChild<QTableWidget *>();
    for (int k = 0; k < int(g_vecSrtList.size()); ++k)
        QCOMPARE(pTable->item(k, SrtColumnEnd)->text(), SrtTimeToString(g_vecSrtList[size_t(k)].stEnd));
}

void TestSrtEditing::resolveThroughTheHub()
{
    // An edit makes an overlap; resolving writes no cell edit back.
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("1000-3000 4000-6000 7000-9000")));
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    // Setting the text of an item emits itemChanged, just as typing into the cell does. The end
    // moves from 3000 to 4500, past the start of row 1 at 4000, and the overlap is detected with
    // no further call.
    pTable->item(0, SrtColumnEnd)->setText(QStringLiteral("00:00:04,500"));
    QCOMPARE(Pairs(), QStringLiteral("0,1"));
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorRed);
    // Both spies are made after the edit, so they count only what resolving causes.
    QSignalSpy changes(pTable, SIGNAL(itemChanged(QTableWidgetItem *)));
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    emit g_pSignalProxy->signal_NoticeProcessOverlay(OverlapEndFirst);
    QCOMPARE(Spans(), QStringLiteral("1000-4500 4500-6000 7000-9000"));
    QCOMPARE(pTable->item(1, SrtColumnStart)->text(), QStringLiteral("00:00:04,500"));
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorGray);
    // The start cell of row 1 was rewritten, yet no itemChanged came out. If it did, the widget
    // would take its own write for an edit by the user and process it again.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(waves.count(), 0);
    // Editing the overlap away drops the count and the red.
    pTable->item(0, SrtColumnEnd)->setText(QStringLiteral("00:00:05,000"));
    // Row 1 now starts at 4500, so an end of 5000 overlaps again and the 4000 set next does not.
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("1"));
    pTable->item(0, SrtColumnEnd)->setText(QStringLiteral("00:00:04,000"));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("0"));
    // Gray is the tag left by the resolving; the red of the second overlap only covered it for a
    // while.
    QCOMPARE(pTable->item(0, SrtColumnText)->foreground().color(), g_colorGray);
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorGray);
}

void TestSrtEditing::navigation()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    auto *pPrev = widget.findChild<QToolButton *>(QStringLiteral("toolButton_Prev"));
    auto *pNext = widget.findChild<QToolButton *>(QStringLiteral("toolButton_Next"));
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000 2000-3000 4000-5000 6000-8000 7000-9000")));
    widget.slot_loadSrtData();
    // Nothing flagged: the index stays -1 and nothing is highlighted.
    pNext->click();
    QCOMPARE(widget.OverlapIndex(), -1);
    QCOMPARE(widget.HighlightedRow(), -1);
    // Rows 3 and 4 overlapped in time before this call as well, but the buttons go by the flags
    // that detection sets.
    widget.DetectOverlaps(g_vecOverlapPairs);
    // The index is a row number, not a count of overlaps. Next steps from row 3 to row 4 and then
    // wraps back to 3.
    const QList<int> nexts = {3, 4, 3, 4};
    for (int iExpected : nexts) {
        pNext->click();
        QCOMPARE(widget.OverlapIndex(), iExpected);
        QCOMPARE(widget.HighlightedRow(), iExpected);
        QCOMPARE(pTable->currentRow(), iExpected);
    }
    pPrev->click();
    QCOMPARE(widget.OverlapIndex(), 3);
    pPrev->click(); // wraps to the end
    QCOMPARE(widget.OverlapIndex(), 4);
    // A shorter list: the search starts inside it.
    g_vecSrtList.resize(4);
    // The index still holds 4, now past the last row. Row 3 has lost its partner but keeps the
    // flag stored in its item, so it is still found.
    widget.slot_loadSrtData();
    pNext->click();
    QCOMPARE(widget.OverlapIndex(), 3);
    g_vecSrtList.resize(2);
    widget.slot_loadSrtData();
    pPrev->click();
    // Neither of the two remaining rows is flagged, so the search ends with no index, not with the
    // old one.
    QCOMPARE(widget.OverlapIndex(), -1);
}

void TestSrtEditing::popupTagsAndCommands()
{
    SrtListWidget widget;
    widget.resize(640, 400);
    // The table has to be shown at a real size, because the clicks below are placed by the
    // rectangles of its cells.
    widget.show();
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000 2000-3000 4000-5000")));
    g_vecSrtList[1].colorTag = g_colorBlue;
    // A tag given by its RGB value; the pop-up has to recognise it as the one behind the green
    // button.
    g_vecSrtList[2].colorTag = QColor(0, 158, 17);
    widget.slot_loadSrtData();
    SrtPopWidget *pPop = widget.PopWidget();
    QVERIFY(pPop);
    // Qt::Tool is made of several bits and shares one with Qt::Window, so the masked value is
    // compared whole; a mere non-zero test would pass for other kinds of window too.
    QCOMPARE(pPop->windowFlags() & (Qt::FramelessWindowHint | Qt::Tool),
             Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Tool));
    QCOMPARE(pPop->findChild<QLabel *>(QStringLiteral("label_SPlit"))->text(), QStringLiteral("  切分..."));

    // A right click on a time cell opens nothing; on the text it opens.
    widget.slot_rightMenu(pTable->visualItemRect(pTable->item(1, SrtColumnStart)).center());
    QVERIFY(pPop->isHidden());
    widget.slot_rightMenu(pTable->visualItemRect(pTable->item(1, SrtColumnText)).center());
    QVERIFY(pPop->isVisible());
    QCOMPARE(pPop->Row(), 1);
    QVERIFY(pPop->findChild<QRadioButton *>(QStringLiteral("radioButton_Blue"))->isChecked());
    // Changing the row also has to move the checked button to the tag of the new row.
    pPop->SetRow(2);
    QVERIFY(pPop->findChild<QRadioButton *>(QStringLiteral("radioButton_Green"))->isChecked());

    // A tag goes into the list, the record and the cell.
    pPop->SetRow(0);
    pPop->findChild<QRadioButton *>(QStringLiteral("radioButton_Yellow"))->click();
    QVERIFY(pPop->isHidden());
    QCOMPARE(g_vecSrtList[0].colorTag, g_colorYellow);
    QCOMPARE(g_stProjectSetting.SrtListData[0].tagcolor, g_colorYellow);
    QCOMPARE(pTable->item(0, SrtColumnText)->foreground().color(), g_colorYellow);

    // Merges at the edges only close the pop-up.
    QSignalSpy commands(pPop, SIGNAL(signal_noticeCommand(int, QString)));
    pPop->SetRow(0);
    pPop->show();
    emit pPop->findChild<ClickLabel *>(QStringLiteral("label_MergePrev"))->signal_click();
    pPop->SetRow(2);
    emit pPop->findChild<ClickLabel *>(QStringLiteral("label_MergeNext"))->signal_click();
    QVERIFY(pPop->isHidden());
    QCOMPARE(commands.count(), 2);
    // The second argument is the command. The pop-up still emits at the edges, but with an empty
    // command, which the table ignores.
    QCOMPARE(commands.at(0).at(1).toString(), QString());
    QCOMPARE(commands.at(1).at(1).toString(), QString());
    QCOMPARE(int(g_vecSrtList.size()), 3);

    // Merge of row 2 into row 1: texts joined, start of 1, end of 2.
    pPop->SetRow(2);
    emit pPop->findChild<ClickLabel *>(QStringLiteral("label_MergePrev"))->signal_click();
    QCOMPARE(int(g_vecSrtList.size()), 2);
    QCOMPARE(Text(1), QStringLiteral("s1s2"));
    QCOMPARE(Spans(), QStringLiteral("0-1000 2000-5000"));
    // The merged subtitle keeps the tag of the upper row, blue, and not the green of the row
    // merged into it.
    QCOMPARE(g_vecSrtList[1].colorTag, g_colorBlue);
    QCOMPARE(pTable->rowCount(), 2);
    // Split opens the dialog for the row.
    pPop->SetRow(1);
    emit pPop->findChild<ClickLabel *>(QStringLiteral("label_SPlit"))->signal_click();
    QVERIFY(widget.SplitWidget()->isVisible());
    QCOMPARE(widget.SplitWidget()->Row(), 1);
    widget.SplitWidget()->slot_clickCancelButton();
    QVERIFY(widget.SplitWidget()->isHidden());
    QCOMPARE(int(g_vecSrtList.size()), 2);
}

void TestSrtEditing::popupHidesAfterASecond()
{
    SrtPopWidget pop;
    QElapsedTimer timer;
    timer.start();
    pop.show();
    QVERIFY(ZelvoTest::waitFor([&] { return pop.isHidden(); }, 3000));
    // The lower limit stays under a full second because Qt's coarse timers may fire slightly
    // early; the 3000 ms above only bounds the wait.
    QVERIFY2(timer.elapsed() >= 900, qPrintable(QString::number(timer.elapsed())));
    // Once the pointer is inside it stays, until the pointer leaves.
    pop.show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&pop, &enter);
    // Longer than the pop-up stays open on its own, so still being visible shows that the enter
    // event stopped the countdown.
    QTest::qWait(1300);
    QVERIFY(pop.isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&pop, &leave);
    QVERIFY(pop.isHidden());
}

void TestSrtEditing::mergeDeleteKeepTableAndRecordInStep()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000 2000-3000 4000-5000 6000-7000")));
    // Lengths 1 and 2 have to add up to 3 in the merged row, as the texts are joined.
    g_vecSrtList[1].iLength = 1;
    g_vecSrtList[2].iLength = 2;
    widget.slot_loadSrtData();
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    widget.slot_noticeCommand(1, QStringLiteral("mergenext"));
    QCOMPARE(Text(1), QStringLiteral("s1s2"));
    QCOMPARE(g_vecSrtList[1].iLength, 3);
    QCOMPARE(Spans(), QStringLiteral("0-1000 2000-5000 6000-7000"));
    widget.slot_noticeCommand(0, QStringLiteral("delete"));
    widget.slot_noticeCommand(5, QStringLiteral("delete")); // past the end: nothing
    widget.slot_noticeCommand(0, QStringLiteral("unknown"));
    // One update for the merge and one for the delete; the index past the end and the unknown
    // command cause none.
    QCOMPARE(blocks.count(), 2);
    QCOMPARE(Spans(), QStringLiteral("2000-5000 6000-7000"));
    QCOMPARE(pTable->rowCount(), 2);
    QCOMPARE(int(g_stProjectSetting.SrtListData.size()), 2);
    for (int k = 0; k < 2; ++k) {
        // Numbers shown in the table count from 1 and have to be renewed after a row is removed.
        QCOMPARE(pTable->item(k, SrtColumnNumber)->text(), QString::number(k + 1));
        QCOMPARE(pTable->item(k, SrtColumnText)->text(), Text(k));
        QCOMPARE(g_stProjectSetting.SrtListData[size_t(k)].text, Text(k));
    }
    // Deleting all: no row is left that points past the list.
    widget.slot_noticeCommand(0, QStringLiteral("delete"));
    // Row 0 again, since the remaining subtitle has moved up.
    widget.slot_noticeCommand(0, QStringLiteral("delete"));
    QVERIFY(g_vecSrtList.empty());
    QCOMPARE(pTable->rowCount(), 0);
    QVERIFY(g_stProjectSetting.SrtListData.empty());
}

void TestSrtEditing::splitDialog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("spans");
    // Time is cut by the same share as the text: a quarter of 4000 ms puts the cut at 11000, and a
    // quarter of four characters is one.
    QTest::newRow("25 %") << "一二三四" << 25 << "一" << "二三四" << "10000-11000 11000-14000";
    // Half of five characters is 2.5, rounded up to 3. The time is not rounded to match and stays
    // at exactly one half, 12000.
    QTest::newRow("five at 50") << "ABCDE" << 50 << "ABC" << "DE" << "10000-12000 12000-14000";
    QTest::newRow("five at 20") << "ABCDE" << 20 << "A" << "BCDE" << "10000-10800 10800-14000";
    // At the far end the split still happens: the second subtitle is empty and has no duration.
    QTest::newRow("at 100") << "ABCDE" << 100 << "ABCDE" << "" << "10000-14000 14000-14000";
    // The emoji takes two UTF-16 units, so the string has three. A cut after unit 2 would leave
    // half a character on each side.
    QTest::newRow("emoji whole") << QStringLiteral("好😀") << 50 << QStringLiteral("好") << QStringLiteral("😀")
                                 << "10000-12000 12000-14000";
    // Half of the six units is 3, inside the second emoji; the cut has to fall at 4 instead.
    QTest::newRow("emoji not cut") << QStringLiteral("😀😀😀") << 50 << QStringLiteral("😀😀")
                                   << QStringLiteral("😀") << "10000-12000 12000-14000";
    // Three emoji with two joiners form one visible character of eight units, so the text is cut
    // after unit 8 even at 30 %. The time keeps to the slider: 30 % of 4000 is 1200.
    QTest::newRow("family emoji") << QStringLiteral("👨‍👩‍👧好") << 30 << QStringLiteral("👨‍👩‍👧")
                                  << QStringLiteral("好") << "10000-11200 11200-14000";
    // At 0 the button only closes the dialog and the subtitle stays whole, so the two text columns
    // are not used.
    QTest::newRow("at 0") << "ABCDE" << 0 << "" << "" << "10000-14000";
}

void TestSrtEditing::splitDialog()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, spans);
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("10000-14000")));
    g_vecSrtList[0].strText = UnicodeToAnsi(text);
    g_vecSrtList[0].colorTag = g_colorRed;
    widget.slot_loadSrtData();
    SplitTimeWidget *pSplit = widget.SplitWidget();
    QCOMPARE(pSplit->windowTitle(), QStringLiteral("切分时间轴"));
    QCOMPARE(pSplit->size(), QSize(550, 230));
    widget.slot_noticeCommand(0, QStringLiteral("split"));
    QVERIFY(pSplit->isVisible());
    QCOMPARE(pSplit->findChild<QLabel *>(QStringLiteral("label_Orgin"))->text(), text);
    auto *pSlider = pSplit->findChild<QSlider *>(QStringLiteral("horizontalSlider"));
    QCOMPARE(pSlider->value(), 50);
    // For the rows at 50 this changes nothing and the slider emits no signal, so the labels of the
    // halves must already be filled when the dialog opens.
    pSlider->setValue(value);
    if (value > 0) {
        QCOMPARE(pSplit->findChild<QLabel *>(QStringLiteral("label_Prewhalf"))->text(), first);
        QCOMPARE(pSplit->findChild<QLabel *>(QStringLiteral("label_Nexthalf"))->text(), second);
    }
    QSignalSpy updates(pSplit, SIGNAL(signal_noticeUpdate()));
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    pSplit->findChild<QToolButton *>(QStringLiteral("pushButton_Split"))->click();
    QVERIFY(pSplit->isHidden());
    QCOMPARE(Spans(), spans);
    QCOMPARE(updates.count(), value > 0 ? 1 : 0);
    QCOMPARE(blocks.count(), value > 0 ? 1 : 0);
    if (value > 0) {
        QCOMPARE(Text(0), first);
        QCOMPARE(Text(1), second);
        // The first half keeps the tag of the original, the second one is gray.
        QCOMPARE(g_vecSrtList[0].colorTag, g_colorRed);
        QCOMPARE(g_vecSrtList[1].colorTag, g_colorGray);
        auto *pTable = widget.findChild<QTableWidget *>();
        QCOMPARE(pTable->rowCount(), 2);
        QCOMPARE(g_stProjectSetting.SrtListData[1].text, second);
    }
}

void TestSrtEditing::splitDialogShowsLongText()
{
    // A line far wider than the dialog: each label shows its start and its
    // end, shortened in the middle, within the dialog; the whole text is the
    // tool-tip, and the split takes the whole halves.
    const QString text = QStringLiteral("The point of the lecture today is that what looks selfish is the very thing "
                                        "that keeps the whole group alive through a long and hungry winter");
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("10000-14000")));
    g_vecSrtList[0].strText = UnicodeToAnsi(text);
    widget.slot_loadSrtData();
    SplitTimeWidget *pSplit = widget.SplitWidget();
    widget.slot_noticeCommand(0, QStringLiteral("split"));
    QVERIFY(QTest::qWaitForWindowExposed(pSplit));
    // The index in UTF-16 units that the dialog itself cuts at, so the expected halves follow its
    // rule instead of a count made here.
    const int iCut = SplitTimeWidget::CutPosition(text, 50);
    const QStringList wholes{text, text.left(iCut), text.mid(iCut)};
    const QStringList names{"label_Orgin", "label_Prewhalf", "label_Nexthalf"};
    for (int i = 0; i < 3; ++i) {
        auto *pLabel = pSplit->findChild<QLabel *>(names[i]);
        const QString shown = pLabel->text();
        QVERIFY2(shown != wholes[i] && shown.contains(QChar(0x2026)), qPrintable(names[i] + ": " + shown));
        QVERIFY2(shown.startsWith(wholes[i].left(8)) && shown.endsWith(wholes[i].right(8)), qPrintable(shown));
        QCOMPARE(pLabel->toolTip(), wholes[i]);
        // Measured in the label's own font: the shortened text must fit without being clipped.
        QVERIFY(pLabel->fontMetrics().horizontalAdvance(shown) <= pLabel->contentsRect().width());
        QVERIFY(pLabel->geometry().right() < pSplit->width());
    }
    QCOMPARE(pSplit->size(), QSize(550, 230));
    pSplit->findChild<QToolButton *>(QStringLiteral("pushButton_Split"))->click();
    QCOMPARE(Text(0), wholes[1]);
    QCOMPARE(Text(1), wholes[2]);
}

void TestSrtEditing::splitOfAGoneSubtitleWritesNothing()
{
    SrtListWidget widget;
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000 2000-3000 4000-5000")));
    widget.slot_loadSrtData();
    widget.slot_noticeCommand(2, QStringLiteral("split"));
    SplitTimeWidget *pSplit = widget.SplitWidget();
    // The list is replaced while the dialog is open.
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000")));
    // The dialog was opened for row 2, which no longer exists in a list of one.
    pSplit->slot_clickSplitButton();
    QCOMPARE(Spans(), QStringLiteral("0-1000"));
    g_vecSrtList = MakeList(ParseSpans(QStringLiteral("0-1000 2000-3000 4000-5000")));
    // Row 2 exists again with the same times, but its text is no longer the "s2" the dialog was
    // opened with. The row number alone must not be enough to allow the split.
    g_vecSrtList[2].strText = "other";
    pSplit->slot_clickSplitButton();
    QCOMPARE(int(g_vecSrtList.size()), 3);
}

void TestSrtEditing::splitDialogGoesWithTheTable()
{
    QPointer<SplitTimeWidget> pSplit;
    QPointer<SrtPopWidget> pPop;
    {
        SrtListWidget widget;
        pSplit = widget.SplitWidget();
        pPop = widget.PopWidget();
        QVERIFY(pSplit && pPop);
        // Without a parent the dialog is not deleted by Qt's object tree, so the table has to
        // delete it itself.
        QVERIFY(!pSplit->parentWidget());
    }
    // The pointers are read with no event loop in between, so both windows must be gone as soon as
    // the table's destructor has finished.
    QVERIFY(!pSplit);
    QVERIFY(!pPop);
}

void TestSrtEditing::marginDialogLabels_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("state1");
    QTest::addColumn<QString>("tip1");
    QTest::addColumn<QString>("state2");
    QTest::addColumn<QString>("tip2");
    // The sign is told by the word and not by the number: a positive start reads as later, a
    // negative end as shorter. The number is padded to four places, so the label keeps its length
    // up to 1000.
    QTest::newRow("5 and -5") << 5 << -5 << "延后" << "   5ms" << "缩短" << "   5ms";
    QTest::newRow("-250 and 500") << -250 << 500 << "提前" << " 250ms" << "延长" << " 500ms";
    QTest::newRow("1000 and -1000") << 1000 << -1000 << "延后" << "1000ms" << "缩短" << "1000ms";
    QTest::newRow("back to 0") << 0 << 0 << "  " << "   0ms" << "  " << "   0ms";
}

void TestSrtEditing::marginDialogLabels()
{
    QFETCH(int, start);
    QFETCH(int, end);
    MarginTimeAdjustWidget dialog;
    auto *pStart = dialog.findChild<QSlider *>(QStringLiteral("horizontalSlider_StartTime"));
    auto *pEnd = dialog.findChild<QSlider *>(QStringLiteral("horizontalSlider_EndTime"));
    QCOMPARE(pStart->minimum(), -1000);
    QCOMPARE(pStart->maximum(), 1000);
    // The sliders start at 0, and setting 0 again would emit nothing. For the row "back to 0" they
    // are moved away first, so the labels really have to return.
    pStart->setValue(start == 0 ? 300 : start);
    pEnd->setValue(end == 0 ? -300 : end);
    pStart->setValue(start);
    pEnd->setValue(end);
    // QTEST compares with the named column of the current data row, which is why the label texts
    // are not fetched above.
    QTEST(dialog.findChild<QLabel *>(QStringLiteral("label_state1"))->text(), "state1");
    QTEST(dialog.findChild<QLabel *>(QStringLiteral("label_tip1"))->text(), "tip1");
    QTEST(dialog.findChild<QLabel *>(QStringLiteral("label_state2"))->text(), "state2");
    QTEST(dialog.findChild<QLabel *>(QStringLiteral("label_tip2"))->text(), "tip2");
}

void TestSrtEditing::marginDialogEmitsAndDeletes()
{
    QSignalSpy adjustments(g_pSignalProxy, SIGNAL(signal_NoticeMarginTimeAdjustment(int, int, int)));
    QPointer<MarginTimeAdjustWidget> pDialog = new MarginTimeAdjustWidget;
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("字幕边界时间批量调整"));
    QCOMPARE(pDialog->size(), QSize(608, 236));
    QCOMPARE(pDialog->windowModality(), Qt::ApplicationModal);
    auto *pBox = pDialog->findChild<QComboBox *>(QStringLiteral("comboBox_Type"));
    QCOMPARE(pBox->count(), 3);
    QCOMPARE(pBox->itemText(0), QStringLiteral("起始优先"));
    QCOMPARE(pBox->itemText(1), QStringLiteral("结束优先"));
    QCOMPARE(pBox->itemText(2), QStringLiteral("平均划分"));
    QCOMPARE(pBox->currentIndex(), 0);
    pDialog->show();
    pDialog->findChild<QToolButton *>(QStringLiteral("pushButton_Confirm"))->click();
    QCOMPARE(adjustments.count(), 1);
    // Start shift, end shift and mode, all 0: confirming an untouched dialog still emits.
    QCOMPARE(adjustments.at(0), (QList<QVariant>{0, 0, 0}));
    // The dialog deletes itself through a deferred delete, which otherwise waits for the event
    // loop. Delivering it here lets the next line see the pointer cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pDialog);

    pDialog = new MarginTimeAdjustWidget;
    pDialog->show();
    pDialog->findChild<QSlider *>(QStringLiteral("horizontalSlider_StartTime"))->setValue(-300);
    pDialog->findChild<QComboBox *>(QStringLiteral("comboBox_Type"))->setCurrentIndex(2);
    pDialog->findChild<QToolButton *>(QStringLiteral("pushButton_Cancel"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pDialog);
    // Still the one from the first dialog: cancelling drops the changed slider and mode without a
    // signal.
    QCOMPARE(adjustments.count(), 1);
}

void TestSrtEditing::overlapDialogEmitsOnceAndDeletes()
{
    QSignalSpy processes(g_pSignalProxy, SIGNAL(signal_NoticeProcessOverlay(int)));
    // Choices 0 to 2 apply one button each, and choice 3 cancels. The place of the button is also
    // the mode it has to send.
    for (int iChoice = 0; iChoice < 4; ++iChoice) {
        QPointer<RemoveOverlayWidget> pDialog = new RemoveOverlayWidget;
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("去除重叠"));
        QCOMPARE(pDialog->size(), QSize(586, 280));
        QVERIFY(pDialog->findChild<QRadioButton *>(QStringLiteral("radioButton_one"))->isChecked());
        QVERIFY(!pDialog->findChild<QLabel *>(QStringLiteral("label_one"))->pixmap(Qt::ReturnByValue).isNull());
        pDialog->show();
        const char *names[] = {"radioButton_one", "radioButton_two", "radioButton_three"};
        if (iChoice < 3) {
            pDialog->findChild<QRadioButton *>(QLatin1String(names[iChoice]))->click();
            pDialog->findChild<QToolButton *>(QStringLiteral("pushButton_Apply"))->click();
        } else {
            pDialog->findChild<QToolButton *>(QStringLiteral("pushButton_Cancel"))->click();
        }
        QVERIFY(pDialog->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pDialog);
        // The spy outlives the dialogs, so the count grows 1, 2, 3 and stays at 3 after the
        // cancel. A dialog that emitted twice would break it.
        QCOMPARE(processes.count(), qMin(iChoice + 1, 3));
        if (iChoice < 3)
            QCOMPARE(processes.last().at(0).toInt(), iChoice);
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below, after the definition.
ZELVO_TEST_MAIN(TestSrtEditing)
#include "test_srtediting.moc"
