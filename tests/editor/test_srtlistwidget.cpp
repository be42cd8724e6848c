// The subtitle table: loading files, rebuilding rows, cell edits written back,
// clicks, the play-state highlight, right clicks, tags, the cell delegate and
// the transcript drop zone.
#include "core/globals.h"
#include "core/palette.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/customdelegate.h"
#include "editor/dragsrtwidget.h"
#include "editor/srtlistwidget.h"
#include "widgets/clicklabel.h"
#include "tests/editor/editortestutil.h"
#include "tests/support/testsupport.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextCodec>
#include <QToolButton>
#include <sys/stat.h>

// Drives the subtitle table through its slots and the shared signal proxy, then compares three
// places that must agree: the cells shown, the global list g_vecSrtList and the project record in
// g_stProjectSetting. A typical test fills the list, rebuilds the rows with slot_loadSrtData or
// signal_StartEditSrt, sets the player flags and only then acts, because write-back, seeking and
// following the play position depend on a running player. Signal spies count what the widget sends
// on, and a count of zero is often the point of the check. List, record, duration and player flags
// are globals, so they are reset before each test. The last tests take the cell delegate and the
// drop zone on their own or inside the widget.
Q_DECLARE_METATYPE(QTableWidgetItem *)

namespace {

// Times are given in seconds, while the text is kept as encoded bytes. Checks therefore read
// strText back through AnsiToUnicode before comparing it with a QString.
_SrtItem MakeItem(double dStart, double dEnd, const QString &strText, int iIndex = 0)
{
    _SrtItem item;
    item.stStart = SecondsToSrtTime(dStart);
    item.stEnd = SecondsToSrtTime(dEnd);
    item.strText = UnicodeToAnsi(strText);
    item.iIndex = iIndex;
    return item;
}

// n subtitles of 2 s, one every 3 s, with cue numbers from 101 on.
SrtList MakeList(int n)
{
    SrtList list;
    // For i = 4 this gives 12.5 s to 14.5 s, the text with number 5 and cue number 105. Neighbours
    // are 1 s apart, so a fresh list has no overlap. The cue number differs from the row number on
    // purpose of the checks: a test can tell from 105 or 5 whether a write-back has renumbered the
    // item.
    for (int i = 0; i < n; ++i)
        list.push_back(MakeItem(i * 3.0 + 0.5, i * 3.0 + 2.5, QStringLiteral("第%1句字幕").arg(i + 1), 101 + i));
    return list;
}

bool WriteFile(const QString &strPath, const QByteArray &baData)
{
    QFile file(strPath);
    // A failed open ends the expression before the write, and the size comparison catches a short
    // write. The file is closed when the function returns, so the widget under test finds the
    // complete content.
    return file.open(QIODevice::WriteOnly) && file.write(baData) == baData.size();
}

QByteArray Encode(const char *pszCodec, const QString &strText)
{
    // The codec name must be one that Qt knows: codecForName returns null for any other, and the
    // result is used at once.
    return QTextCodec::codecForName(pszCodec)->fromUnicode(strText);
}

// Answers the next MsgBox with OK and keeps its message.
void AnswerMsgBox(QString *pMessage)
{
    // Has to be called before the action that opens the box, since a modal box holds up the caller
    // until it is closed. The lambda keeps the bare pointer, so the string must live until the box
    // has been answered. It stays as it was if no box appears, which makes the later comparison
    // fail.
    ZelvoTest::answerNextModal([pMessage](QWidget *w) {
        if (auto *pTip = w->findChild<QLabel *>(QStringLiteral("label_tip")))
            *pMessage = pTip->text();
        QMetaObject::invokeMethod(w, "slot_clickOkButton");
    });
}

} // namespace

// QtTest runs the private slots in the order declared, each one ending in _data supplying the rows
// for its namesake. initTestCase runs once, while init and cleanup surround every test and every
// data row.
class TestSrtListWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndColumns();
    void transcriptEncodingsReadTheSame_data();
    void transcriptEncodingsReadTheSame();
    void subtitleFileWithCapitalSuffix();
    void unsupportedSuffixRefused();
    void unreadableTranscriptRefused_data();
    void unreadableTranscriptRefused();
    void emptyListClearsTableAndRecord();
    void rowsPastTheListAreIgnored();
    void fullRebuildRemakesRowsAndRecord();
    void rowRebuildFromWaveform();
    void cellEditWrittenBack();
    void cellEditTypedIntoEditor();
    void editWithPlayerStoppedIsNotKept();
    void malformedTimeRefused_data();
    void malformedTimeRefused();
    void colouringRunsNoWriteBack();
    void clickHighlightsAndSeeks();
    void clickWithoutDurationDoesNotSeek();
    void doubleClickPauses();
    void playStateFollowsSubtitle();
    void rightClick();
    void tagColour();
    void processButton();
    void delegateEditors();
    void delegateCursorAtEnd();
    void delegateDrawsRightEdgeOnly();
    void dropZoneDragAndDrop();
    void dropZonePicker();

private:
    // One directory serves the whole run and is removed together with the test object. Files of
    // earlier tests stay in it, so a test that needs a path to be free has to remove the file
    // itself.
    QTemporaryDir m_dir;
    QString path(const QString &strName) const { return m_dir.filePath(strName); }
};

void TestSrtListWidget::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs the pointer type registered for
    // that. Without it the spy on itemChanged could not record its argument.
    qRegisterMetaType<QTableWidgetItem *>();
}

void TestSrtListWidget::init()
{
    // A check that fails here stops the test before it can run against paths in a directory that
    // does not exist.
    QVERIFY(m_dir.isValid());
    g_strWorkDir = m_dir.filePath(QStringLiteral("work"));
    g_strAppDataDir = m_dir.filePath(QStringLiteral("appdata"));
    QDir().mkpath(g_strWorkDir);
    // The widget reads and writes these globals directly, so leftovers would leak from one test
    // into the next. Tests that need a running player or a duration set them after this point.
    g_vecSrtList.clear();
    g_stProjectSetting = _ProjectSetting();
    g_strTextFile.clear();
    g_strLastFolder.clear();
    g_dDuration = 0.0;
    SetPlayerRunning(false);
    SetPaused(false);
}

void TestSrtListWidget::cleanup()
{
    // Runs after a failed test too, where a QCOMPARE has returned early, so the player flags do
    // not stay set.
    SetPlayerRunning(false);
    SetPaused(false);
}

void TestSrtListWidget::formAndColumns()
{
    SrtListWidget widget;
    QCOMPARE(widget.size(), QSize(422, 300));
    auto *pTable = widget.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(pTable);
    QCOMPARE(pTable->columnCount(), 4);
    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                                 QStringLiteral("文本内容")};
    const int widths[4] = {68, 100, 100, 370};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(pTable->horizontalHeaderItem(c)->text(), headers.at(c));
        QCOMPARE(pTable->columnWidth(c), widths[c]);
    }
    QVERIFY(!pTable->showGrid());
    // isHidden reports the widget's own hidden flag, so it tells table and drop zone apart
    // although the parent is never shown here. isVisible would be false for both. With an empty
    // list the drop zone takes the table's place.
    QVERIFY(pTable->isHidden());
    QVERIFY(!widget.findChild<DragSrtWidget *>(QStringLiteral("dragwidget"))->isHidden());
    QVERIFY(pTable->verticalHeader()->isHidden());
    QVERIFY(!pTable->horizontalHeader()->sectionsClickable());
    QCOMPARE(pTable->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(pTable->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(qobject_cast<CustomDelegate *>(pTable->itemDelegate()));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("字幕列表"));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("重叠："));
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("0"));
    QCOMPARE(widget.findChild<QToolButton *>(QStringLiteral("toolButton_Prev"))->maximumSize(), QSize(15, 20));
    QCOMPARE(widget.findChild<QToolButton *>(QStringLiteral("toolButton_Next"))->maximumSize(), QSize(15, 20));
    QCOMPARE(widget.findChild<QToolButton *>(QStringLiteral("toolButton_Process"))->maximumSize(), QSize(20, 20));
    auto *pDrag = widget.findChild<DragSrtWidget *>();
    QCOMPARE(pDrag->findChild<QLabel *>(QStringLiteral("label_2"))->text(),
             QStringLiteral("将字幕文件拖拽到这里或点击选取"));
    auto *pPicture = pDrag->findChild<ClickLabel *>(QStringLiteral("label"));
    QCOMPARE(pPicture->maximumSize(), QSize(122, 93));
    QVERIFY(!pPicture->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(pDrag->acceptDrops());
}

void TestSrtListWidget::transcriptEncodingsReadTheSame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The text has an empty line in the middle and a line end after the last sentence. The empty
    // line has to become a subtitle of its own, and the final line end must not add one, so four
    // subtitles are expected and not three or five.
    const QString strText = QStringLiteral("第一句话，欢迎收看\r\nSecond line 第二句\r\n\r\n最后一句。\r\n");
    QTest::newRow("GBK") << Encode("GBK", strText);
    QTest::newRow("UTF-8") << strText.toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + strText.toUtf8();
    // Dropping the carriage returns leaves the same lines separated by line feeds alone, so both
    // line ends must split alike.
    QTest::newRow("UTF-8, line feeds only") << QString(strText).remove(QLatin1Char('\r')).toUtf8();
}

void TestSrtListWidget::transcriptEncodingsReadTheSame()
{
    QFETCH(QByteArray, bytes);
    const QString strFile = path(QStringLiteral("讲稿.txt"));
    QVERIFY(WriteFile(strFile, bytes));
    SrtListWidget widget;
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    // The checks follow without running the event loop, so the whole load has to be finished when
    // the emit returns.
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);

    const QStringList expected = {QStringLiteral("第一句话，欢迎收看"), QStringLiteral("Second line 第二句"), QString(),
                                  QStringLiteral("最后一句。")};
    QCOMPARE(int(g_vecSrtList.size()), expected.size());
    auto *pTable = widget.findChild<QTableWidget *>();
    QVERIFY(!pTable->isHidden());
    QVERIFY(widget.findChild<DragSrtWidget *>()->isHidden());
    QCOMPARE(pTable->rowCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(AnsiToUnicode(g_vecSrtList[size_t(i)].strText), expected.at(i));
        QCOMPARE(pTable->item(i, SrtColumnText)->text(), expected.at(i));
        QCOMPARE(pTable->item(i, SrtColumnText)->toolTip(), expected.at(i));
        QCOMPARE(pTable->item(i, SrtColumnNumber)->text(), QString::number(i + 1));
        // Plain text carries no times, so each row starts at zero until it is given a time.
        QCOMPARE(pTable->item(i, SrtColumnStart)->text(), QStringLiteral("00:00:00,000"));
        QCOMPARE(g_stProjectSetting.SrtListData[size_t(i)].text, expected.at(i));
    }
    // Only the existence is checked, since this test runs for several encodings. The path itself
    // is compared in subtitleFileWithCapitalSuffix, where the file is GBK.
    QVERIFY(QFileInfo::exists(g_strTextFile));
    // The waveform blocks are refreshed once for the whole load, not once per subtitle.
    QCOMPARE(blocks.count(), 1);
}

void TestSrtListWidget::subtitleFileWithCapitalSuffix()
{
    const QString strFile = path(QStringLiteral("x.SRT"));
    // The second cue runs from 62 s to 3600.001 s, so minutes, hours and a single millisecond all
    // have to survive the way from text to time and back to text.
    QVERIFY(WriteFile(strFile, Encode("GBK", QStringLiteral("1\r\n00:00:01,500 --> 00:00:03,250\r\n你好\r\n\r\n"
                                                            "2\r\n00:01:02,000 --> 01:00:00,001\r\n世界\r\n\r\n"))));
    SrtListWidget widget;
    // The list is filled beforehand to show that a load replaces it: two subtitles must remain,
    // where appending would give seven.
    g_vecSrtList = MakeList(5);
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);
    QCOMPARE(int(g_vecSrtList.size()), 2);
    QCOMPARE(g_strTextFile, strFile); // GBK is kept in place
    auto *pTable = widget.findChild<QTableWidget *>();
    QCOMPARE(pTable->rowCount(), 2);
    QCOMPARE(pTable->item(0, SrtColumnStart)->text(), QStringLiteral("00:00:01,500"));
    QCOMPARE(pTable->item(0, SrtColumnEnd)->text(), QStringLiteral("00:00:03,250"));
    QCOMPARE(pTable->item(1, SrtColumnStart)->text(), QStringLiteral("00:01:02,000"));
    QCOMPARE(pTable->item(1, SrtColumnEnd)->text(), QStringLiteral("01:00:00,001"));
    QCOMPARE(pTable->item(1, SrtColumnText)->text(), QStringLiteral("世界"));
    QCOMPARE(g_stProjectSetting.SrtListData.size(), size_t(2));
    QCOMPARE(g_stProjectSetting.SrtListData[1].endtime, QStringLiteral("01:00:00,001"));
}

void TestSrtListWidget::unsupportedSuffixRefused()
{
    const QString strFile = path(QStringLiteral("讲稿.docx"));
    QVERIFY(WriteFile(strFile, "PK\x03\x04"));
    SrtListWidget widget;
    g_vecSrtList = MakeList(3);
    // The rows are built before the refused load, so that the row count of 3 afterwards proves
    // that the table was left alone.
    widget.slot_loadSrtData();
    // Serves only as a marker that must come through unchanged. The path need not exist, because
    // it is only compared as a string.
    g_strTextFile = QStringLiteral("/old/text.txt");
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    QString strMessage;
    // The answer is prepared first, because the emit does not return while the message box is
    // open.
    AnswerMsgBox(&strMessage);
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);
    QCOMPARE(strMessage, QStringLiteral("文本格式不支持！"));
    QCOMPARE(int(g_vecSrtList.size()), 3);
    QCOMPARE(widget.findChild<QTableWidget *>()->rowCount(), 3);
    QCOMPARE(g_strTextFile, QStringLiteral("/old/text.txt"));
    QCOMPARE(blocks.count(), 0);
}

void TestSrtListWidget::unreadableTranscriptRefused_data()
{
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strMessage");
    // The second column tells the test how to prepare the file, the third is the beginning of the
    // message expected. Text and subtitle suffixes both appear among the empty files and the
    // pipes, since the reason given must not depend on the suffix.
    QTest::newRow("SRT without a subtitle") << "notes.srt" << "nocue" << QStringLiteral("文件中没有字幕：notes.srt");
    QTest::newRow("text of empty lines") << "blank.txt" << "blank" << QStringLiteral("文件中没有字幕：blank.txt");
    QTest::newRow("named pipe") << "pipe.txt" << "fifo" << QStringLiteral("不是普通文件：pipe.txt");
    QTest::newRow("over 256 MiB") << "huge.srt" << "huge" << QStringLiteral("文件过大：huge.srt（超过 256 MB）");
    QTest::newRow("missing") << "gone.srt" << "missing" << QStringLiteral("文件无法打开：gone.srt");
    QTest::newRow("SRT as a named pipe") << "pipe.srt" << "fifo" << QStringLiteral("不是普通文件：pipe.srt");
    QTest::newRow("empty text") << "empty.txt" << "empty" << QStringLiteral("文件是空的：empty.txt");
    QTest::newRow("empty SRT") << "empty.srt" << "empty" << QStringLiteral("文件是空的：empty.srt");
    QTest::newRow("300 KB of random bytes") << "noise.txt" << "noise" << QStringLiteral("不是文本文件：noise.txt");
}

// A transcript that cannot be read says why, and the subtitles and the
// transcript in use stay as they were.
void TestSrtListWidget::unreadableTranscriptRefused()
{
    QFETCH(QString, strName);
    QFETCH(QString, strKind);
    QFETCH(QString, strMessage);
    const QString strFile = path(strName);
    // mkfifo fails on a path that exists, and the "missing" row needs the path to be free. The
    // removal at the end of the test is skipped when a check fails, so this one is needed as well.
    QFile::remove(strFile);
    if (strKind == "nocue") {
        QVERIFY(WriteFile(strFile, "just a note, no subtitle\n"));
    } else if (strKind == "blank") {
        QVERIFY(WriteFile(strFile, "\r\n\n\r\n"));
    } else if (strKind == "fifo") {
        // Opening a pipe for reading normally blocks until a writer turns up, and there is none
        // here. The load therefore has to look at the kind of file before an ordinary open, or the
        // test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(strFile).constData(), 0600), 0);
    } else if (strKind == "empty") {
        QVERIFY(WriteFile(strFile, QByteArray()));
    } else if (strKind == "noise") {
        QByteArray baNoise;
        // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
        // arithmetic wraps at 32 bits, and the top byte is taken because the low bits of such a
        // generator repeat after short periods.
        quint32 x = 12345;
        while (baNoise.size() < 300 * 1024) {
            x = x * 1664525u + 1013904223u;
            baNoise.append(char(x >> 24));
        }
        QVERIFY(WriteFile(strFile, baNoise));
    } else if (strKind == "huge") {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 256 shifted by 20 is 268,435,456 bytes, so one more byte is the smallest size above the
        // limit. Resizing sets the length without writing that much data.
        QVERIFY(file.resize((qint64(256) << 20) + 1)); // sparse
    }
    SrtListWidget widget;
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    g_strTextFile = QStringLiteral("/old/text.txt");
    QSignalSpy blocks(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()));
    QString strShown;
    AnswerMsgBox(&strShown);
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);
    // Only the beginning is compared, so the message may go on with details after the part given
    // in the data row. The full text is printed on failure.
    QVERIFY2(strShown.startsWith(strMessage), qPrintable(strShown));
    QCOMPARE(int(g_vecSrtList.size()), 3);
    QCOMPARE(widget.findChild<QTableWidget *>()->rowCount(), 3);
    QCOMPARE(g_strTextFile, QStringLiteral("/old/text.txt"));
    QCOMPARE(blocks.count(), 0);
    QFile::remove(strFile);
}

void TestSrtListWidget::emptyListClearsTableAndRecord()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(4);
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(pTable->rowCount(), 4);
    // The highlight is put on the last row first, so that clearing the list has to reset it. A row
    // number of 3 left behind would point past an empty table.
    widget.slot_tablewidgetcellClicked(3, SrtColumnText);
    QCOMPARE(widget.HighlightedRow(), 3);

    // The last subtitles are gone: no row and no record entry may stay.
    g_vecSrtList.clear();
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(pTable->rowCount(), 0);
    QVERIFY(g_stProjectSetting.SrtListData.empty());
    QCOMPARE(widget.HighlightedRow(), -1);
    QVERIFY(pTable->isHidden());
    QVERIFY(!widget.findChild<DragSrtWidget *>()->isHidden());

}

void TestSrtListWidget::rowsPastTheListAreIgnored()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(5);
    widget.slot_loadSrtData();
    // With a running player and a duration, clicks would seek and edits would be written back.
    // Only the check of the row against the list can stop them in this test.
    SetPlayerRunning(true);
    g_dDuration = 100.0;
    // The table is not rebuilt, so rows 2 to 4 are still on screen without a subtitle behind them.
    // Row 4 is a valid table row but would index past a list of two.
    g_vecSrtList.resize(2); // shorter than the rows shown
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    QSignalSpy pauses(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)));

    widget.slot_tablewidgetcellClicked(4, SrtColumnStart);
    QCOMPARE(widget.HighlightedRow(), -1);
    emit g_pSignalProxy->signal_noticePlayState(4, 13.0, 0, 0);
    QCOMPARE(widget.HighlightedRow(), -1);
    // Setting the text of an item makes the table emit itemChanged, the same way an edit by the
    // user arrives. The write-back has to drop it here.
    pTable->item(4, SrtColumnStart)->setText(QStringLiteral("00:00:01,000"));
    emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(4);
    emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(-1);
    widget.slot_noticeColorTag(4, g_colorBlue);
    widget.slot_rightMenu(pTable->visualItemRect(pTable->item(4, SrtColumnText)).center());
    QCOMPARE(widget.RightClickedRow(), -1);
    // A seek is sent from the event loop some time after the click, so the loop has to run before
    // zero signals mean anything.
    QTest::qWait(20);
    QCOMPARE(int(g_vecSrtList.size()), 2);
    QCOMPARE(waves.count(), 0);
    QCOMPARE(pauses.count(), 0);
}

void TestSrtListWidget::fullRebuildRemakesRowsAndRecord()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    g_vecSrtList[1].colorTag = g_colorGreen;
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(pTable->rowCount(), 3);
    QCOMPARE(pTable->item(1, SrtColumnNumber)->text(), QStringLiteral("2")); // the row, not the cue number
    QCOMPARE(pTable->item(1, SrtColumnNumber)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(pTable->item(1, SrtColumnStart)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(pTable->item(1, SrtColumnText)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // The colour tag of the subtitle becomes the text colour of its cell, and further down it must
    // also be found in the record.
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorGreen);
    QCOMPARE(pTable->item(1, SrtColumnStart)->text(), QStringLiteral("00:00:03,500"));
    QCOMPARE(g_stProjectSetting.SrtListData.size(), size_t(3));
    QCOMPARE(g_stProjectSetting.SrtListData[1].begintime, QStringLiteral("00:00:03,500"));
    QCOMPARE(g_stProjectSetting.SrtListData[1].endtime, QStringLiteral("00:00:05,500"));
    QCOMPARE(g_stProjectSetting.SrtListData[1].text, QStringLiteral("第2句字幕"));
    QCOMPARE(g_stProjectSetting.SrtListData[1].tagcolor, g_colorGreen);

    // The former second subtitle moves to row 0 and must now show number 1. Row count and record
    // both have to shrink to two, which shows that the rebuild does not leave old entries at the
    // end.
    g_vecSrtList.erase(g_vecSrtList.begin());
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(pTable->rowCount(), 2);
    QCOMPARE(pTable->item(0, SrtColumnNumber)->text(), QStringLiteral("1"));
    QCOMPARE(pTable->item(0, SrtColumnText)->text(), QStringLiteral("第2句字幕"));
    QCOMPARE(g_stProjectSetting.SrtListData.size(), size_t(2));
}

void TestSrtListWidget::rowRebuildFromWaveform()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(4);
    g_vecSrtList[2].colorTag = g_colorYellow;
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    // The row is highlighted before it is rebuilt, so the checks below can show that its
    // background colour survives new cell contents.
    widget.slot_tablewidgetcellClicked(2, SrtColumnText);
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));

    // A block moved on the waveform.
    g_vecSrtList[2].stStart = SecondsToSrtTime(7.25);
    g_vecSrtList[2].stEnd = SecondsToSrtTime(8.75);
    // Stands for the message of the waveform after a block was moved: the list already holds the
    // new times, and the table and the record have to follow it.
    emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(2);
    QCOMPARE(pTable->item(2, SrtColumnStart)->text(), QStringLiteral("00:00:07,250"));
    QCOMPARE(pTable->item(2, SrtColumnEnd)->text(), QStringLiteral("00:00:08,750"));
    // Rebuilding a single row leaves the text cell without a tooltip, unlike loading a file, after
    // which each text cell has its own text as tooltip.
    QCOMPARE(pTable->item(2, SrtColumnText)->toolTip(), QString());
    QCOMPARE(pTable->item(2, SrtColumnText)->foreground().color(), g_colorYellow);
    QCOMPARE(pTable->item(2, SrtColumnText)->background().color(), g_colorHighlight);
    QCOMPARE(g_stProjectSetting.SrtListData[2].begintime, QStringLiteral("00:00:07,250"));
    QCOMPARE(g_stProjectSetting.SrtListData[2].endtime, QStringLiteral("00:00:08,750"));
    QCOMPARE(g_stProjectSetting.SrtListData[2].tagcolor, g_colorYellow);
    QCOMPARE(waves.count(), 0); // the waveform told the table, not the other way round
}

void TestSrtListWidget::cellEditWrittenBack()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(6);
    g_vecSrtList[4].colorTag = g_colorBlue;
    // The table has no column for this value or for the colour tag. A write-back that built a new
    // item from the four cells would lose both, so it has to change the existing item.
    g_vecSrtList[4].iSecondIndex = 77;
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));

    // The blanks at both ends must be trimmed and not refused. Only the start changes, from 12.5 s
    // to 12.125 s, while the end stays at 4 * 3 + 2.5 = 14.5 s.
    pTable->item(4, SrtColumnStart)->setText(QStringLiteral(" 00:00:12,125 "));
    QCOMPARE(waves.count(), 1);
    // The signal carries the row of the edited subtitle, so that the waveform can update that one
    // block.
    QCOMPARE(waves.at(0).at(0).toInt(), 4);
    pTable->item(4, SrtColumnText)->setText(QStringLiteral("改过的第五句"));
    QCOMPARE(waves.count(), 2);
    QCOMPARE(waves.at(1).at(0).toInt(), 4);

    const _SrtItem &item = g_vecSrtList[4];
    QCOMPARE(item.iIndex, 5); // the row number shown, not the old cue number 105
    QCOMPARE(SrtTimeToString(item.stStart), QStringLiteral("00:00:12,125"));
    QCOMPARE(SrtTimeToString(item.stEnd), QStringLiteral("00:00:14,500"));
    QCOMPARE(AnsiToUnicode(item.strText), QStringLiteral("改过的第五句"));
    QCOMPARE(item.colorTag, g_colorBlue);
    QCOMPARE(item.iSecondIndex, 77);
    const _ProjectSrtItem &record = g_stProjectSetting.SrtListData[4];
    QCOMPARE(record.begintime, QStringLiteral("00:00:12,125"));
    QCOMPARE(record.endtime, QStringLiteral("00:00:14,500"));
    QCOMPARE(record.text, QStringLiteral("改过的第五句"));
    QCOMPARE(g_vecSrtList[3].iIndex, 104); // other rows untouched
}

void TestSrtListWidget::cellEditTypedIntoEditor()
{
    SrtListWidget widget;
    widget.resize(700, 400);
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    // The editor is opened and typed into like by a user, which needs a window on screen.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    SetPlayerRunning(true);
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));

    pTable->editItem(pTable->item(1, SrtColumnEnd));
    QLineEdit *pEditor = nullptr;
    // The view selects the whole text when it opens an editor, and a Backspace at that moment
    // would delete all of it. The wait lasts until the selection is gone and the cursor stands at
    // the end, behind the 12 characters of the time.
    QVERIFY(ZelvoTest::waitFor([&]() {
        pEditor = pTable->viewport()->findChild<QLineEdit *>();
        return pEditor && pEditor->isVisible() && !pEditor->hasSelectedText();
    }));
    QCOMPARE(pEditor->text(), QStringLiteral("00:00:05,500"));
    QCOMPARE(pEditor->cursorPosition(), 12);
    QCOMPARE(pEditor->geometry(), pTable->visualItemRect(pTable->item(1, SrtColumnEnd)));
    pEditor->setFocus();
    // Removes the last 0 of 00:00:05,500, and the 9 typed next makes it 00:00:05,509.
    QTest::keyClick(pEditor, Qt::Key_Backspace);
    QTest::keyClicks(pEditor, QStringLiteral("9"));
    QTest::keyClick(pEditor, Qt::Key_Return);
    // Qt commits an edit ended with Return through the event loop, so the result is waited for
    // instead of read at once.
    QVERIFY(ZelvoTest::waitFor([&]() { return waves.count() == 1; }));
    QCOMPARE(waves.at(0).at(0).toInt(), 1);
    QCOMPARE(SrtTimeToString(g_vecSrtList[1].stEnd), QStringLiteral("00:00:05,509"));
    QCOMPARE(g_stProjectSetting.SrtListData[1].endtime, QStringLiteral("00:00:05,509"));
}

void TestSrtListWidget::editWithPlayerStoppedIsNotKept()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    pTable->item(0, SrtColumnStart)->setText(QStringLiteral("00:00:02,000"));
    // The cell keeps what was typed, but list and record do not take it over while the player is
    // stopped. The typed time therefore lasts only until the next rebuild.
    QCOMPARE(pTable->item(0, SrtColumnStart)->text(), QStringLiteral("00:00:02,000"));
    QCOMPARE(SrtTimeToString(g_vecSrtList[0].stStart), QStringLiteral("00:00:00,500"));
    QCOMPARE(g_stProjectSetting.SrtListData[0].begintime, QStringLiteral("00:00:00,500"));
    QCOMPARE(waves.count(), 0);
    // Play starts: the table is rebuilt from the list.
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(pTable->item(0, SrtColumnStart)->text(), QStringLiteral("00:00:00,500"));
}

void TestSrtListWidget::malformedTimeRefused_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // Each row breaks the form HH:MM:SS,mmm in one way. Minute 61 and second 60 have the right
    // shape and fail only on their range. The letters and the negative hour have the right length
    // of 12 characters, so a check of the length alone would let them pass.
    QTest::newRow("no milliseconds") << int(SrtColumnStart) << "00:00:05";
    QTest::newRow("point for comma") << int(SrtColumnStart) << "00:00:05.000";
    QTest::newRow("letters") << int(SrtColumnEnd) << "aa:bb:cc,ddd";
    QTest::newRow("minute 61") << int(SrtColumnEnd) << "00:61:00,000";
    QTest::newRow("second 60") << int(SrtColumnStart) << "00:00:60,000";
    QTest::newRow("one-digit hour") << int(SrtColumnStart) << "0:00:05,000";
    QTest::newRow("two-digit milliseconds") << int(SrtColumnEnd) << "00:00:05,50";
    QTest::newRow("empty") << int(SrtColumnStart) << "";
    // Begins with a valid time, so the whole text has to match and not just its start.
    QTest::newRow("trailing words") << int(SrtColumnEnd) << "00:00:05,000 end";
    QTest::newRow("negative") << int(SrtColumnStart) << "-0:00:05,000";
}

void TestSrtListWidget::malformedTimeRefused()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    // A copy taken before the edit, since the widget works on the global list itself.
    const SrtList before = g_vecSrtList;
    const QString strShown = pTable->item(2, column)->text();
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    pTable->item(2, column)->setText(typed);
    // The former text is put back into the cell. That is a change of the cell as well, yet it must
    // not reach the waveform, as the next check shows.
    QCOMPARE(pTable->item(2, column)->text(), strShown);
    QCOMPARE(waves.count(), 0);
    QCOMPARE(SrtTimeToString(g_vecSrtList[2].stStart), SrtTimeToString(before[2].stStart));
    QCOMPARE(SrtTimeToString(g_vecSrtList[2].stEnd), SrtTimeToString(before[2].stEnd));
    // A write-back would have set the index to the row number 3. It stays at 103, so the refused
    // edit left the whole item alone and not just its time.
    QCOMPARE(g_vecSrtList[2].iIndex, before[2].iIndex);
    QCOMPARE(g_stProjectSetting.SrtListData[2].begintime, SrtTimeToString(before[2].stStart));
}

void TestSrtListWidget::colouringRunsNoWriteBack()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    // The list is long enough that a write-back for each coloured cell would not go unnoticed, and
    // its length divides evenly by the pattern of four used below.
    g_vecSrtList = MakeList(3000);
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    // 750 overlaps, 1,500 overlapped subtitles: 4k ends inside 4k + 1.
    for (size_t i = 0; i < 3000; i += 4)
        g_vecSrtList[i].stEnd = SecondsToSrtTime((i + 1) * 3.0 + 1.0);
    // The spies are created after the rows were filled, so they count only what the colouring
    // itself causes.
    QSignalSpy changes(pTable, SIGNAL(itemChanged(QTableWidgetItem *)));
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(10); // the waveform moved block 10
    int iRed = 0;
    for (int k = 0; k < 3000; ++k) {
        const QColor color = pTable->item(k, SrtColumnText)->foreground().color();
        // Subtitle 0 now ends at 4.0 s while subtitle 1 starts at 3.5 s, so both are red. Subtitle
        // 1 ends at 5.5 s, before subtitle 2 starts at 6.5 s, so 2 and 3 stay grey. The pattern
        // repeats every four rows. The message named block 10 only, so one move has to recolour
        // the whole table.
        QCOMPARE(color, k % 4 < 2 ? g_colorRed : g_colorGray);
        iRed += color == g_colorRed;
    }
    QCOMPARE(iRed, 1500);
    // Highlights of clicks and of the play position are colours too.
    widget.slot_tablewidgetcellClicked(7, SrtColumnText);
    emit g_pSignalProxy->signal_noticePlayState(9, 27.0, 0, 0);
    widget.slot_rightMenu(pTable->visualItemRect(pTable->item(1, SrtColumnStart)).center());
    widget.slot_noticeColorTag(5, g_colorGreen);
    QTest::qWait(20);
    // A new brush on a table item normally emits itemChanged, the signal through which edits are
    // written back. Zero means the widget holds it back while painting. Otherwise cue numbers
    // would be overwritten with row numbers, for example 106 with 6 in row 5.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(waves.count(), 0);
    for (size_t i = 0; i < g_vecSrtList.size(); ++i)
        QCOMPARE(g_vecSrtList[i].iIndex, int(101 + i));
}

void TestSrtListWidget::clickHighlightsAndSeeks()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(5);
    widget.slot_loadSrtData();
    QSignalSpy pauses(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)));

    // No player: only the highlight.
    widget.slot_tablewidgetcellClicked(1, SrtColumnStart);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(pTable->item(1, c)->background().color(), g_colorHighlight);
    QCOMPARE(widget.HighlightedRow(), 1);
    // Without a player the click is not recorded as a clicked row, although the row is
    // highlighted.
    QCOMPARE(widget.ClickedRow(), -1);
    QTest::qWait(20);
    QCOMPARE(pauses.count(), 0);
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 0.0);

    // Paused: the seek also marks the pause position, t and the duration.
    SetPlayerRunning(true);
    SetPaused(true);
    g_dDuration = 120.0;
    widget.slot_tablewidgetcellClicked(3, SrtColumnText);
    for (int c = 0; c < 4; ++c) {
        // A cleared highlight is a fully transparent background, so the alpha value is checked and
        // not a particular colour.
        QCOMPARE(pTable->item(1, c)->background().color().alpha(), 0);
        QCOMPARE(pTable->item(3, c)->background().color(), g_colorHighlight);
    }
    QCOMPARE(widget.ClickedRow(), 3);
    // The seek happens after the click has returned, hence the wait. Row 3 starts at 3 * 3 + 0.5 =
    // 9.5 s, which a double holds exactly, so the comparison needs no tolerance.
    QVERIFY(ZelvoTest::waitFor([&]() { return pauses.count() == 1; }));
    QCOMPARE(pauses.at(0).at(0).toDouble(), 9.5);
    QCOMPARE(pauses.at(0).at(1).toDouble(), 120.0);
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 9.5);

    // The play position is followed again after the seek.
    emit g_pSignalProxy->signal_noticePlayState(4, 12.6, 0, 0);
    QCOMPARE(widget.HighlightedRow(), 4);

    // Playing: a seek without the pause mark.
    SetPaused(false);
    widget.slot_tablewidgetcellClicked(0, SrtColumnText);
    QVERIFY(ZelvoTest::waitFor([&]() { return g_stProjectSetting.CurrentPlayPos == 0.5; }));
    QTest::qWait(20);
    // Still the one signal from the paused click: during playback the position moves without
    // marking a pause.
    QCOMPARE(pauses.count(), 1);
}

void TestSrtListWidget::clickWithoutDurationDoesNotSeek()
{
    SrtListWidget widget;
    g_vecSrtList = MakeList(5);
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    SetPaused(true);
    QSignalSpy pauses(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)));
    // NaN is tried besides zero because every ordered comparison with it is false. A test for a
    // duration of zero or less would let it through.
    for (double dDuration : {0.0, std::nan("")}) {
        g_dDuration = dDuration;
        widget.slot_tablewidgetcellClicked(2, SrtColumnText);
        QTest::qWait(20);
    }
    QCOMPARE(pauses.count(), 0);
    // The play position is still followed right after the click.
    widget.slot_tablewidgetcellClicked(1, SrtColumnText);
    emit g_pSignalProxy->signal_noticePlayState(4, 12.6, 0, 0);
    QCOMPARE(widget.HighlightedRow(), 4);
    QCOMPARE(pauses.count(), 0);
}

void TestSrtListWidget::doubleClickPauses()
{
    SrtListWidget widget;
    g_vecSrtList = MakeList(5);
    widget.slot_loadSrtData();
    g_dDuration = 60.0;
    QSignalSpy spaces(g_pSignalProxy, SIGNAL(signal_noticeSpaceButton()));
    widget.slot_cellDoubleClicked(2, SrtColumnText); // no player
    SetPlayerRunning(true);
    // Qt reports a click before a double click, so the first call is part of the sequence. The
    // second acts only if its row is the one clicked before.
    widget.slot_tablewidgetcellClicked(2, SrtColumnText);
    widget.slot_cellDoubleClicked(2, SrtColumnText);
    QCOMPARE(spaces.count(), 1);
    widget.slot_cellDoubleClicked(3, SrtColumnText); // not the row clicked
    SetPaused(true);
    widget.slot_cellDoubleClicked(2, SrtColumnText); // paused: only the seek of the click
    QCOMPARE(spaces.count(), 1);
    // Lets the seek started by the click run while the widget still exists.
    QTest::qWait(20);
}

void TestSrtListWidget::playStateFollowsSubtitle()
{
    SrtListWidget widget;
    // Far too low for 200 rows, so row 150 is out of sight at first and following it has to scroll
    // the table.
    widget.resize(600, 300);
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(200);
    widget.slot_loadSrtData();
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    emit g_pSignalProxy->signal_noticePlayState(150, 450.6, 0, 0); // no player running
    QCOMPARE(widget.HighlightedRow(), -1);
    SetPlayerRunning(true);
    // -1 stands for a position without a subtitle: at 0.2 s the first one, starting at 0.5 s, has
    // not begun. The highlight stays unset.
    emit g_pSignalProxy->signal_noticePlayState(-1, 0.2, 0, 0);
    QCOMPARE(widget.HighlightedRow(), -1);
    // Row 150 starts at 150 * 3 + 0.5 = 450.5 s, so 450.6 s is just inside it.
    emit g_pSignalProxy->signal_noticePlayState(150, 450.6, 0, 0);
    QCOMPARE(widget.HighlightedRow(), 150);
    QCOMPARE(pTable->currentRow(), 150);
    QCOMPARE(pTable->item(150, SrtColumnText)->background().color(), g_colorHighlight);
    QCOMPARE(pTable->item(150, SrtColumnStart)->background().style(), Qt::NoBrush); // only the text cell
    QVERIFY(pTable->viewport()->rect().intersects(pTable->visualItemRect(pTable->item(150, SrtColumnText))));

    // Staying in the same subtitle repaints nothing.
    pTable->item(150, SrtColumnText)->setBackground(Qt::white);
    emit g_pSignalProxy->signal_noticePlayState(150, 451.0, 0, 0);
    // The white background set by hand is still there, so the second message for the same row left
    // the cell alone. This matters because the play position is reported again and again within
    // one subtitle.
    QCOMPARE(pTable->item(150, SrtColumnText)->background().color(), QColor(Qt::white));

    emit g_pSignalProxy->signal_noticePlayState(151, 453.6, 0, 0);
    QCOMPARE(pTable->item(150, SrtColumnText)->background().color().alpha(), 0);
    QCOMPARE(pTable->item(151, SrtColumnText)->background().color(), g_colorHighlight);
    emit g_pSignalProxy->signal_noticePlayState(900, 0, 0, 0); // past the list
    // A row past the list is ignored and does not clear the highlight either.
    QCOMPARE(widget.HighlightedRow(), 151);
}

void TestSrtListWidget::rightClick()
{
    SrtListWidget widget;
    widget.resize(700, 400);
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.slot_tablewidgetcellClicked(0, SrtColumnText);

    // The slot takes a point in viewport coordinates, which is what visualItemRect delivers. The
    // right click takes the highlight over from the row clicked before.
    widget.slot_rightMenu(pTable->visualItemRect(pTable->item(2, SrtColumnStart)).center());
    QCOMPARE(widget.RightClickedRow(), 2);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(pTable->item(0, c)->background().color().alpha(), 0);
        QCOMPARE(pTable->item(2, c)->background().color(), g_colorHighlight);
    }
    // Below the last row: nothing.
    const QRect last = pTable->visualItemRect(pTable->item(2, SrtColumnText));
    // 40 pixels below the last row there is no item. The click must leave the row remembered and
    // its highlight as they were, not reset them to -1.
    widget.slot_rightMenu(QPoint(last.center().x(), last.bottom() + 40));
    QCOMPARE(widget.RightClickedRow(), 2);
    QCOMPARE(pTable->item(2, SrtColumnText)->background().color(), g_colorHighlight);
    // The request comes from the table's context-menu event.
    QSignalSpy requests(pTable, SIGNAL(customContextMenuRequested(QPoint)));
    // Sent to the viewport, where the mouse would be, so this also covers the connection from the
    // table's signal to the slot, which the direct calls above pass by.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pTable->visualItemRect(pTable->item(1, SrtColumnText)).center());
    QApplication::sendEvent(pTable->viewport(), &event);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(widget.RightClickedRow(), 1);
}

void TestSrtListWidget::tagColour()
{
    SrtListWidget widget;
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(3);
    widget.slot_loadSrtData();
    SetPlayerRunning(true);
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    widget.slot_noticeColorTag(1, g_colorRed);
    // A tag is kept in three places, the list, the record and the cell colour, and all have to
    // change together. The waveform is not told, although the player is running.
    QCOMPARE(g_vecSrtList[1].colorTag, g_colorRed);
    QCOMPARE(g_stProjectSetting.SrtListData[1].tagcolor, g_colorRed);
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorRed);
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().style(), Qt::SolidPattern);
    QCOMPARE(waves.count(), 0);
    // The tag stays through a rebuild.
    widget.slot_loadSrtData();
    QCOMPARE(pTable->item(1, SrtColumnText)->foreground().color(), g_colorRed);
}

void TestSrtListWidget::processButton()
{
    SrtListWidget widget;
    QSignalSpy shows(g_pSignalProxy, SIGNAL(signal_NoticeShowProcessOverlayWidget()));
    widget.findChild<QToolButton *>(QStringLiteral("toolButton_Process"))->click();
    QCOMPARE(shows.count(), 1);
}

void TestSrtListWidget::delegateEditors()
{
    // A plain table stands in for the list widget, so that only the delegate acts and none of the
    // widget's write-back checks interfere.
    QTableWidget table(1, 4);
    for (int c = 0; c < 4; ++c)
        table.setItem(0, c, new QTableWidgetItem(QStringLiteral("00:00:01,000")));
    CustomDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 100, 30);
    QWidget parent;
    // Returning no editor is what makes the number column read-only.
    QVERIFY(!delegate.createEditor(&parent, option, table.model()->index(0, SrtColumnNumber)));
    for (int c : {int(SrtColumnStart), int(SrtColumnEnd)}) {
        const QModelIndex index = table.model()->index(0, c);
        QWidget *pEditor = delegate.createEditor(&parent, option, index);
        auto *pLineEdit = qobject_cast<QLineEdit *>(pEditor);
        QVERIFY(pLineEdit);
        QCOMPARE(pLineEdit->parentWidget(), &parent);
        QVERIFY(!pLineEdit->validator());
        QVERIFY(pLineEdit->inputMask().isEmpty());
        delegate.setEditorData(pLineEdit, index);
        QCOMPARE(pLineEdit->text(), QStringLiteral("00:00:01,000"));
        delegate.updateEditorGeometry(pLineEdit, option, index);
        QCOMPARE(pLineEdit->geometry(), option.rect);
        pLineEdit->setText(QStringLiteral("anything at all"));
        delegate.setModelData(pLineEdit, table.model(), index);
        // The delegate passes on whatever was typed. Times are checked later in the widget's
        // write-back, so an editor used without that widget gives no protection against malformed
        // text.
        QCOMPARE(table.item(0, c)->text(), QStringLiteral("anything at all")); // no check here
    }
    QVERIFY(delegate.createEditor(&parent, option, table.model()->index(0, SrtColumnText)));
}

void TestSrtListWidget::delegateCursorAtEnd()
{
    QLineEdit edit;
    edit.setText(QStringLiteral("00:00:01,000"));
    edit.setCursorPosition(0);
    CustomDelegate delegate;
    edit.installEventFilter(&delegate);
    // The delegate acts as an event filter and moves the cursor from 0 to 12, the end of the text,
    // when this event arrives. Sending it directly avoids depending on a real style animation.
    QEvent event(QEvent::StyleAnimationUpdate);
    QApplication::sendEvent(&edit, &event);
    QCOMPARE(edit.cursorPosition(), 12);
    QLabel label; // any other object is left alone
    // A label has no cursor, so the filter has to check the type of the object before it uses it
    // as a line edit. The test passes if sending the event does no harm.
    label.installEventFilter(&delegate);
    QApplication::sendEvent(&label, &event);
}

void TestSrtListWidget::delegateDrawsRightEdgeOnly()
{
    SrtListWidget widget;
    widget.resize(700, 400);
    auto *pTable = widget.findChild<QTableWidget *>();
    g_vecSrtList = MakeList(4);
    widget.slot_loadSrtData();
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The viewport is grabbed and not the whole widget, so the rectangles from visualItemRect can
    // be used as image coordinates. This holds while one logical pixel is one image pixel.
    const QImage image = pTable->viewport()->grab().toImage();
    const QColor line(188, 190, 189);
    for (int c = 0; c < 4; ++c) {
        const QRect cell = pTable->visualItemRect(pTable->item(1, c));
        QCOMPARE(image.pixelColor(cell.right(), cell.center().y()), line);
        QVERIFY(image.pixelColor(cell.center().x(), cell.bottom()) != line);
        QVERIFY(image.pixelColor(cell.center().x(), cell.top()) != line);
        // Three pixels inside the edge the line colour must be gone, so the separator is a thin
        // line and not a filled strip.
        QVERIFY(image.pixelColor(cell.right() - 3, cell.center().y()) != line);
    }
}

void TestSrtListWidget::dropZoneDragAndDrop()
{
    SrtListWidget widget;
    auto *pDrag = widget.findChild<DragSrtWidget *>();
    const QString strFirst = path(QStringLiteral("a.txt"));
    const QString strMovie = path(QStringLiteral("b.mp4"));
    const QString strLast = path(QStringLiteral("c.srt"));
    QVERIFY(WriteFile(strFirst, "one line\n"));
    QVERIFY(WriteFile(strMovie, "not text"));
    QVERIFY(WriteFile(strLast, "1\n00:00:01,000 --> 00:00:02,000\nlast\n\n2\n00:00:03,000 --> 00:00:04,000\nfile\n\n"));

    // Plain text is refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts out as not accepted, so an accepted event afterwards can only be the drop zone's
    // doing.
    refused.setAccepted(false);
    QApplication::sendEvent(pDrag, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    // The unsupported file stands between two good ones on purpose, because its refusal must not
    // stop the file after it.
    files.setUrls({QUrl::fromLocalFile(strFirst), QUrl::fromLocalFile(strMovie), QUrl::fromLocalFile(strLast)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(pDrag, &enter);
    QVERIFY(enter.isAccepted());

    QSignalSpy selected(g_pSignalProxy, SIGNAL(signal_SelectTxtfile(QString)));
    QString strMessage;
    // Only one box is answered, as only the film is refused.
    AnswerMsgBox(&strMessage);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pDrag, &drop);
    // All three paths are passed on, in the order dropped, the unsupported one included. The drop
    // zone does not judge the suffix: the message comes from the load that the signal starts.
    QVERIFY(ZelvoTest::waitFor([&]() { return selected.count() == 3; }));
    QCOMPARE(selected.at(0).at(0).toString(), strFirst);
    QCOMPARE(selected.at(1).at(0).toString(), strMovie);
    QCOMPARE(selected.at(2).at(0).toString(), strLast);
    QCOMPARE(strMessage, QStringLiteral("文本格式不支持！"));
    // Each accepted file replaced the list: the last one shows.
    QCOMPARE(int(g_vecSrtList.size()), 2);
    QCOMPARE(widget.findChild<QTableWidget *>()->item(1, SrtColumnText)->text(), QStringLiteral("file"));
    QVERIFY(pDrag->isHidden());
}

void TestSrtListWidget::dropZonePicker()
{
    // Created without a list widget around it, so the signal can be counted without a file being
    // loaded.
    DragSrtWidget drag;
    const QString strFolder = path(QStringLiteral("稿件"));
    QDir().mkpath(strFolder);
    const QString strFile = strFolder + QStringLiteral("/Talk.TXT");
    QVERIFY(WriteFile(strFile, "text\n"));
    g_strLastFolder = strFolder;
    QSignalSpy selected(g_pSignalProxy, SIGNAL(signal_SelectTxtfile(QString)));

    // Cancelled: nothing.
    EditorTest::FileDialogSeen seen;
    // An empty path stands for a cancelled dialog. The answer has to be prepared before the click,
    // as the dialog holds up the caller.
    EditorTest::AnswerFileDialog(QString(), &seen);
    emit drag.findChild<ClickLabel *>(QStringLiteral("label"))->signal_click();
    QCOMPARE(seen.strCaption, QStringLiteral("打开文本文件"));
    QCOMPARE(seen.strDirectory, strFolder);
    QCOMPARE(selected.count(), 0);

    // Picked: the folder is remembered, here and in the settings file.
    g_strLastFolder = m_dir.path();
    // The last folder was just set to the parent directory, so finding strFolder in it afterwards
    // shows that the pick has changed it.
    EditorTest::AnswerFileDialog(strFile, &seen, true);
    emit drag.findChild<ClickLabel *>(QStringLiteral("label"))->signal_click();
    QCOMPARE(seen.strDirectory, QDir(m_dir.path()).absolutePath());
    QCOMPARE(seen.nameFilters, QStringList(QStringLiteral("文本文件 (*.txt *.srt)")));
    QVERIFY2(seen.listed.contains(QStringLiteral("Talk.TXT")), qPrintable(seen.listed.join(','))); // any case
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), strFile);
    QCOMPARE(g_strLastFolder, strFolder);
    // Read back from the settings and not from the global, so the folder is also there for the
    // next start.
    QCOMPARE(ReadSetting(QStringLiteral("/BaseSet/FolderPath")), strFolder);
    QVERIFY(QFileInfo::exists(SettingsFilePath()));
}

// The class uses Q_OBJECT inside a source file, so the moc output has to be included in that same
// file, after the class.
ZELVO_TEST_MAIN(TestSrtListWidget)
#include "test_srtlistwidget.moc"
