// Reading SRT text and files, plain-text transcripts, and the four export
// formats byte for byte; the exports are read back by the ffmpeg program.
#include "core/srtfile.h"
#include "core/textcodec.h"
#include "tests/core/coretestutil.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace CoreTest;

namespace {
// The index fields stay at their default 0, which is why such items show as "0/0" in Describe().
// The text is stored in the local code page, as the parser stores it, so expected and parsed items
// can be compared directly.
_SrtItem Item(_SrtTime stStart, _SrtTime stEnd, const QString &strText)
{
    _SrtItem item;
    item.stStart = stStart;
    item.stEnd = stEnd;
    item.strText = UnicodeToAnsi(strText);
    return item;
}

// One line per item: "index/second start-end text".
QString Describe(const SrtList &list)
{
    // An empty list gives an empty string, so a data row with "" as its expected value means "no
    // items". An item with empty text still gives a line, because its numbers and times are
    // printed.
    QStringList lines;
    for (const _SrtItem &item : list) {
        // The times and the text go in through one arg() call, which replaces its markers in a
        // single pass. A "%1" inside a subtitle text is therefore not filled in by a later
        // argument.
        lines << QStringLiteral("%1/%2 %3-%4 %5")
                     .arg(item.iIndex)
                     .arg(item.iSecondIndex)
                     .arg(SrtTimeToString(item.stStart), SrtTimeToString(item.stEnd),
                          AnsiToUnicode(item.strText));
    }
    return lines.join(QLatin1Char('\n'));
}

// The two items that every export test writes.
SrtList TwoItems()
{
    // The items keep index 0, yet the SRT export must number them 1 and 2, so the numbers come
    // from the position in the list. The 456 ms start is not a whole number of centiseconds, which
    // shows what the ASS writer does with the last digit.
    return {Item(T(0, 0, 1, 0), T(0, 0, 2, 500), QStringLiteral("你好")),
            Item(T(1, 2, 3, 456), T(1, 2, 4, 0), QStringLiteral("ABC"))};
}

// Expected start of an ASS export, without a byte order mark. The title is the UTF-8 form of the
// name that exportAssAndVtt() passes in the local code page; changing one means changing the
// other.
const QByteArray kAssHeader =
    "[Script Info]\r\n"
    "; This is an Advanced Sub Station Alpha v4+ script.\r\n"
    "Title: \xE8\xAF\xBE\xE7\xA8\x8B.ass\r\n" // 课程.ass
    "ScriptType: v4.00+\r\n"
    "Collisions: Normal\r\n"
    "PlayDepth: 0\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default, Arial, 20, &H00FFFFFF, &H0300FFFF, &H00000000, &H02000000, 0, 0, 0, 0, 100, "
    "100, 0, 0, 1, 2, 1, 2, 10, 10, 10, 1\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\r\n";
} // namespace

// Qt Test runs the private slots in the order declared here. A slot with a partner ending in _data
// is run once for each row that the partner adds, and QFETCH reads the columns by name, so the
// names in both must agree.
class TestSrtFile : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseAppends();
    void readFile();
    void textLines();
    void refusedFiles_data();
    void refusedFiles();
    void otherEncodingsAndLineEnds_data();
    void otherEncodingsAndLineEnds();
    void exportSrtAndText_data();
    void exportSrtAndText();
    void exportAssAndVtt();
    void writeFailures();
    void ffmpegReadsExports_data();
    void ffmpegReadsExports();
};

void TestSrtFile::parse_data()
{
    // The text is raw bytes in the local code page. The service flag decides whether the number
    // after the comma in a block header is kept, and the expected items are in the form Describe()
    // gives.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("items");

    const QByteArray srtLf = "1\n00:00:01,000 --> 00:00:02,500\n" + kGbkHello + "\n\n"
                             "2\n00:00:03,000 --> 00:00:04,000\nsecond\n\n";
    const QString srtItems = QStringLiteral("1/0 00:00:01,000-00:00:02,500 你好\n"
                                            "2/0 00:00:03,000-00:00:04,000 second");
    // The CRLF text is derived from the LF text, so both rows can share one expected value. The
    // replacement cannot damage the GBK characters, as no byte of a GBK pair has the value of LF.
    QByteArray srtCrLf = srtLf;
    srtCrLf.replace("\n", "\r\n");

    QTest::newRow("service header 1,7")
        << QByteArray("1,7\n00:00:01,000 --> 00:00:02,500\n" + kGbkHello + "\n\n") << true
        << QStringLiteral("1/7 00:00:01,000-00:00:02,500 你好");
    // The end of the text closes a block just as an empty line does, so B is not lost.
    QTest::newRow("service result, last block without separator")
        << QByteArray("1,7\n00:00:01,000 --> 00:00:02,500\nA\n\n2,9\n00:00:03,000 --> 00:00:04,000\nB")
        << true << "1/7 00:00:01,000-00:00:02,500 A\n2/9 00:00:03,000-00:00:04,000 B";
    QTest::newRow("service header without second number")
        << QByteArray("5\n00:00:01,000 --> 00:00:02,000\nA\n") << true << "5/0 00:00:01,000-00:00:02,000 A";
    // With the service flag off, the 4 is dropped and the second index stays 0.
    QTest::newRow("SRT header ignores a second number")
        << QByteArray("3,4\n00:00:01,000 --> 00:00:02,000\nA\n") << false << "3/0 00:00:01,000-00:00:02,000 A";
    QTest::newRow("LF") << srtLf << false << srtItems;
    QTest::newRow("CRLF reads the same") << srtCrLf << false << srtItems;
    // Lines are taken by position: header, times, text. Here the empty line is the header and
    // scans as 0/0, "1" is the time line and gives one hour with no end, and the real time line is
    // joined to the text. The empty line after A brings the parser back in step for cue 2.
    QTest::newRow("empty first line is taken as the header")
        << QByteArray("\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n")
        << false
        << "0/0 01:00:00,000-00:00:00,000 00:00:01,000 --> 00:00:02,000 A\n"
           "2/0 00:00:03,000-00:00:04,000 B";
    // The first empty line stands in the place of the text and the second one ends the block. If
    // one empty line did both, the other would be read as the next header, as in the row above,
    // and cue 2 would be lost.
    QTest::newRow("empty cue text adds no item")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n")
        << false << "2/0 00:00:03,000-00:00:04,000 B";
    QTest::newRow("cue text of a lone CR adds no item")
        << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n")
        << false << "2/0 00:00:03,000-00:00:04,000 B";
    // The lines of a cue are joined with one space. Were just the first line taken, "line two"
    // would be read as a header and the cues after it would be out of step.
    QTest::newRow("several text lines are joined, later cues in step")
        << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\nline one\r\nline two\r\n\r\n"
                      "2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n"
                      "3\r\n00:00:05,000 --> 00:00:06,000\r\nC\r\nD\r\nE")
        << false
        << "1/0 00:00:01,000-00:00:02,000 line one line two\n"
           "2/0 00:00:03,000-00:00:04,000 B\n"
           "3/0 00:00:05,000-00:00:06,000 C D E";
    // The text has LF line ends, so the CR inside the line does not start a new one: "abc" is kept
    // and "def" is dropped.
    QTest::newRow("text cut at its first CR")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nabc\rdef\n") << false << "1/0 00:00:01,000-00:00:02,000 abc";
    // Milliseconds count only after a comma, so ".345" is ignored and the start is 62 s exactly.
    // The digits after the comma are a plain number, not a fraction: ",5" is 5 ms, not 500. An
    // absent end time reads as 0.
    QTest::newRow("time tokens: full stop, short ms, missing end")
        << QByteArray("1\n00:01:02.345 --> 00:00:01,5\nA\n\n2\n00:00:07,000\nB\n")
        << false << "1/0 00:01:02,000-00:00:01,005 A\n2/0 00:00:07,000-00:00:00,000 B";
    // From "123:4:5,6789" the hour takes 12. The 3 then stands where a colon is expected, so
    // minute, second and milliseconds stay 0. The end time is read on its own and is not affected.
    QTest::newRow("at most two digits per field")
        << QByteArray("1\n123:4:5,6789 --> 1:2:3,4\nA\n") << false << "1/0 12:00:00,000-01:02:03,004 A";
    // A header without a number gives index 0 but does not cost the cue its times or text.
    QTest::newRow("header that does not scan")
        << QByteArray("x\n00:00:01,000 --> 00:00:02,000\nA\n") << false << "0/0 00:00:01,000-00:00:02,000 A";
    QTest::newRow("block without text is dropped")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") << false << "";
    QTest::newRow("header only") << QByteArray("1\n") << false << "";
    QTest::newRow("empty text") << QByteArray() << false << "";
}

void TestSrtFile::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, service);
    QFETCH(QString, items);
    SrtList list;
    ParseSrtText(text, list, service);
    QCOMPARE(Describe(list), items);
    // Describe() leaves these three fields out, so they are checked here: parsing must leave them
    // at the defaults of a new item.
    for (const _SrtItem &item : list) {
        QCOMPARE(item.colorTag, QColor(102, 102, 102));
        QCOMPARE(item.iLength, 0);
        QVERIFY(!item.bOverlapped);
    }
}

void TestSrtFile::parseAppends()
{
    SrtList list = {Item(T(0, 0, 0, 0), T(0, 0, 1, 0), QStringLiteral("kept"))};
    // ParseSrtText() adds to the list and never clears it, so a caller that wants a fresh list has
    // to empty it first.
    ParseSrtText("1,2\n00:00:01,000 --> 00:00:02,000\nnew\n\n", list, true);
    QCOMPARE(Describe(list), QStringLiteral("0/0 00:00:00,000-00:00:01,000 kept\n"
                                            "1/2 00:00:01,000-00:00:02,000 new"));
}

void TestSrtFile::readFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SrtList list = {Item(T(0, 0, 0, 0), T(0, 0, 1, 0), QStringLiteral("kept"))};
    // A failed read reports false and leaves the list as it was; LoadTextLines() differs, see the
    // end of textLines().
    QVERIFY(!ReadSrtFile(dir.filePath("missing.srt"), list));
    QCOMPARE(int(list.size()), 1);

    // The text ends at the first zero byte.
    const QString strPath = dir.filePath("字幕.srt");
    // An array keeps the zero byte inside the literal, where a QByteArray made from a plain char
    // pointer would end at it. The length below is the array size less the closing zero of the
    // literal.
    const char szTail[] = "2\r\n00:00:03,000 --> 00:00:04,000\r\nB\0\r\n\r\n"
                          "3\r\n00:00:05,000 --> 00:00:06,000\r\nC\r\n";
    const QByteArray baData = "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + kGbkHello + "\r\n\r\n"
                            + QByteArray(szTail, int(sizeof szTail) - 1);
    // Makes sure the zero byte got into the data; without it the test would say nothing about
    // where reading stops.
    QVERIFY(baData.contains('\0'));
    QVERIFY(WriteFile(strPath, baData));
    list.clear();
    LoadSrtFile(strPath, list);
    // Cue 2 is cut right after its "B" and is still added, while cue 3 behind the zero byte is not
    // seen.
    QCOMPARE(Describe(list), QStringLiteral("1/0 00:00:01,000-00:00:02,000 你好\n"
                                            "2/0 00:00:03,000-00:00:04,000 B"));
}

void TestSrtFile::textLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("t.txt");
    // CRLF and LF are mixed, one line is empty and the last has no line end. Each line becomes an
    // item with zero times, the empty one included, so items keep the same order and count as the
    // lines.
    QVERIFY(WriteFile(strPath, kGbkHello + "\r\n\r\nsecond line\nlast"));
    SrtList list = {Item(T(0, 0, 5, 0), T(0, 0, 6, 0), QStringLiteral("old"))};
    // The list is replaced here, not extended: "old" must be gone.
    LoadTextLines(strPath, list);
    QCOMPARE(Describe(list), QStringLiteral("0/0 00:00:00,000-00:00:00,000 你好\n"
                                            "0/0 00:00:00,000-00:00:00,000 \n"
                                            "0/0 00:00:00,000-00:00:00,000 second line\n"
                                            "0/0 00:00:00,000-00:00:00,000 last"));
    // Compares the stored bytes, which Describe() hides by converting them to Unicode.
    QCOMPARE(list[0].strText, kGbkHello);
    QCOMPARE(list[0].colorTag, QColor(102, 102, 102));

    // A transcript that kept its UTF-8 mark (the work folder was not
    // writable) is still read in its own encoding.
    QVERIFY(WriteFile(strPath, "\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD\n"));
    LoadTextLines(strPath, list);
    // The mark is not part of the text, and the line end at the end of the file adds no empty
    // item.
    QCOMPARE(Describe(list), QStringLiteral("0/0 00:00:00,000-00:00:00,000 你好"));

    // When the file cannot be read the list is emptied, so no lines of an earlier transcript stay
    // behind.
    LoadTextLines(dir.filePath("missing.txt"), list);
    QVERIFY(list.empty());
}

void TestSrtFile::refusedFiles_data()
{
    QTest::addColumn<QString>("strReader");
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strError");
    // The three readers must refuse the same four kinds of input. For "convert" the return code is
    // compared and not the message, as that function is not given a string to put one in.
    for (const char *pReader : {"srt", "text", "convert"}) {
        QTest::addRow("%s: named pipe", pReader) << pReader << "fifo" << QStringLiteral("不是普通文件");
        QTest::addRow("%s: folder", pReader) << pReader << "folder" << QStringLiteral("不是普通文件");
        QTest::addRow("%s: 3 GiB", pReader) << pReader << "3GiB" << QStringLiteral("文件过大");
        QTest::addRow("%s: 257 MiB", pReader) << pReader << "257MiB" << QStringLiteral("文件过大");
    }
    QTest::addRow("srt: no subtitle in it") << "srt" << "nocue" << QStringLiteral("文件中没有字幕");
    // Empty lines between others are kept as items, but a file of nothing else counts as having no
    // subtitles.
    QTest::addRow("text: only empty lines") << "text" << "blanklines" << QStringLiteral("文件中没有字幕");
}

// Files that cannot be read are refused at once and say why: a named pipe
// would block the reader for ever, a file over 2 GiB read as empty with
// success, a huge line ended the program.
void TestSrtFile::refusedFiles()
{
    QFETCH(QString, strReader);
    QFETCH(QString, strKind);
    QFETCH(QString, strError);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("input.srt");
    if (strKind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(strPath).constData(), 0600), 0);
    } else if (strKind == "folder") {
        QVERIFY(QDir().mkpath(strPath));
    } else if (strKind == "3GiB" || strKind == "257MiB") {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("1\n00:00:01,000 --> 00:00:02,000\nA\n\n") > 0);
        // The file begins with a valid cue, so it is the size that gets it refused and not the
        // content. The cast comes before the shift because 3 << 30 does not fit in a 32-bit int.
        // Growing the file this way writes no data, which keeps the test quick.
        QVERIFY(file.resize(strKind == "3GiB" ? (qint64(3) << 30) : (qint64(257) << 20))); // sparse
    } else if (strKind == "nocue") {
        QVERIFY(WriteFile(strPath, "this is no subtitle file\n"));
    } else {
        QVERIFY(WriteFile(strPath, "\r\n\r\n\n"));
    }
    const _SrtItem kept = Item(T(0, 0, 0, 0), T(0, 0, 1, 0), QStringLiteral("kept"));
    // One item is in the list beforehand, which shows the difference on failure: ReadSrtFile()
    // keeps it and LoadTextLines() removes it.
    SrtList list = {kept};
    QString strMessage;
    if (strReader == "srt") {
        QVERIFY(!ReadSrtFile(strPath, list, &strMessage));
        QCOMPARE(Describe(list), Describe({kept}));
        // Emptied first, so the check after LoadSrtFile() shows that a refused file adds nothing.
        list.clear();
        QVERIFY(!LoadSrtFile(strPath, list));
        QVERIFY(list.empty());
    } else if (strReader == "text") {
        QVERIFY(!LoadTextLines(strPath, list, &strMessage));
        QVERIFY(list.empty());
        strMessage = strMessage.isEmpty() ? QStringLiteral("(none)") : strMessage;
    } else {
        const QString strTarget = dir.filePath("copy.srt");
        // A refused source must not leave a target behind, as an empty copy could be taken for a
        // converted transcript.
        QCOMPARE(ConvertUtf8FileToAnsi(strPath, strTarget), int(Utf8ConvertOpenFailed));
        QVERIFY(!QFileInfo::exists(strTarget));
        return;
    }
    // The message begins with the reason and names the file. The rest of its wording is left open.
    QVERIFY2(strMessage.startsWith(strError), qPrintable(strMessage));
    QVERIFY2(strMessage.contains("input.srt"), qPrintable(strMessage));
}

void TestSrtFile::otherEncodingsAndLineEnds_data()
{
    QTest::addColumn<QString>("strReader");
    QTest::addColumn<QByteArray>("baFile");
    QTest::addColumn<QString>("strExpected");
    const QString strSrt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500\r\n你好\r\n\r\n"
                                          "2\r\n00:00:03,000 --> 00:00:04,000\r\n第二句\r\n");
    const QString strCues = QStringLiteral("1/0 00:00:01,000-00:00:02,500 你好\n2/0 00:00:03,000-00:00:04,000 第二句");
    // Writes the byte order mark and then the two bytes of every code unit. 你 is U+4F60, so it
    // becomes 60 4F in little endian and 4F 60 in big endian. ASCII characters give zero bytes,
    // which is why the bytes are added singly and not as a C string.
    auto utf16 = [](const QString &str, bool bBigEndian) {
        QByteArray ba = bBigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar ch : str) {
            const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xFF);
            ba += bBigEndian ? QByteArray(1, hi) + lo : QByteArray(1, lo) + hi;
        }
        return ba;
    };
    QTest::newRow("SRT in UTF-16 LE") << "srt" << utf16(strSrt, false) << strCues;
    QTest::newRow("SRT in UTF-16 BE") << "srt" << utf16(strSrt, true) << strCues;
    QString strCr = strSrt;
    // No LF remains in this copy. That matters, since a CR inside a text with LF line ends cuts
    // the line instead of ending it, as a row of parse_data() shows.
    strCr.replace("\r\n", "\r");
    QTest::newRow("SRT with CR alone") << "srt" << UnicodeToAnsi(strCr) << strCues;
    QTest::newRow("SRT in UTF-16 with CR alone") << "srt" << utf16(strCr, false) << strCues;
    // The empty middle line must survive in all three encodings of this text, and a line end after
    // the last line must make no difference: the last of these rows has none.
    const QString strLines = QStringLiteral("0/0 00:00:00,000-00:00:00,000 第一行\n0/0 00:00:00,000-00:00:00,000 \n"
                                            "0/0 00:00:00,000-00:00:00,000 第三行");
    QTest::newRow("text in UTF-16 LE") << "text" << utf16(QStringLiteral("第一行\r\n\r\n第三行\r\n"), false) << strLines;
    QTest::newRow("text with CR alone") << "text" << UnicodeToAnsi(QStringLiteral("第一行\r\r第三行\r")) << strLines;
    QTest::newRow("text in UTF-16 BE, CR alone") << "text" << utf16(QStringLiteral("第一行\r\r第三行"), true) << strLines;
    // The job's and the editor's copy of a transcript in the local code page.
    QTest::newRow("work copy of UTF-16") << "convert" << utf16(QStringLiteral("第一行\r\n第三行"), false)
                                         << QStringLiteral("第一行\r\n第三行");
}

// Text editors elsewhere write UTF-16 with a mark and CR alone as line end:
// such files are read, not taken for empty.
void TestSrtFile::otherEncodingsAndLineEnds()
{
    QFETCH(QString, strReader);
    QFETCH(QByteArray, baFile);
    QFETCH(QString, strExpected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("in.srt");
    QVERIFY(WriteFile(strPath, baFile));
    SrtList list;
    if (strReader == "srt") {
        QVERIFY(ReadSrtFile(strPath, list));
    } else if (strReader == "text") {
        QVERIFY(LoadTextLines(strPath, list));
    } else {
        QCOMPARE(ConvertUtf8FileToAnsi(strPath, dir.filePath("copy.txt")), int(Utf8ConvertWritten));
        // The copy is decoded from the local code page. Equality also shows that the byte order
        // mark was not carried over and that the line end is still CRLF.
        QCOMPARE(AnsiToUnicode(ReadFile(dir.filePath("copy.txt"))), strExpected);
        return;
    }
    QCOMPARE(Describe(list), strExpected);
}

void TestSrtFile::exportSrtAndText_data()
{
    QTest::addColumn<QString>("codec");
    // The same two characters in the bytes of each target encoding. They are alike in GBK and
    // GB18030, so the Big5 and UTF-8 rows are the ones that show the codec name is obeyed.
    QTest::addColumn<QByteArray>("hello");
    QTest::newRow("GBK") << "GBK" << kGbkHello;
    QTest::newRow("GB18030") << "GB18030" << kGbkHello;
    QTest::newRow("Big5") << "Big5" << QByteArray("\xA7\x41\xA6\x6E");
    QTest::newRow("UTF-8 without mark") << "UTF-8" << QByteArray("\xE4\xBD\xA0\xE5\xA5\xBD");
}

void TestSrtFile::exportSrtAndText()
{
    QFETCH(QString, codec);
    QFETCH(QByteArray, hello);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SrtList list = TwoItems();

    const QString strSrt = dir.filePath("out.srt");
    QVERIFY(WriteFile(strSrt, QByteArray(4096, 'x'))); // replaced, not overwritten in part
    QCOMPARE(SaveSrtFile(list, strSrt, codec), 0);
    // Every cue ends with an empty line, the last one too.
    QCOMPARE(ReadFile(strSrt), QByteArray("1\r\n00:00:01,000 --> 00:00:02,500\r\n" + hello + "\r\n\r\n"
                                          "2\r\n01:02:03,456 --> 01:02:04,000\r\nABC\r\n\r\n"));

    const QString strTxt = dir.filePath("out.txt");
    QCOMPARE(SaveTextFile(list, strTxt, codec), 0);
    QCOMPARE(ReadFile(strTxt), QByteArray(hello + "\r\nABC\r\n"));

    // An empty list gives empty files.
    QCOMPARE(SaveSrtFile(SrtList(), strSrt, codec), 0);
    // The file still held the two cues from above, so zero bytes means that the old content was
    // removed.
    QCOMPARE(ReadFile(strSrt), QByteArray());
}

void TestSrtFile::exportAssAndVtt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SrtList list = TwoItems();

    const QString strAss = dir.filePath("out.ass");
    // The title is passed in the local code page and must come out in UTF-8 in the header.
    QCOMPARE(WriteAssFile(strAss, list, UnicodeToAnsi(QStringLiteral("课程.ass"))), 0);
    // ASS times have one hour digit and centiseconds. The third digit is cut, not rounded: 3.456 s
    // becomes 3.45.
    QCOMPARE(ReadFile(strAss), kAssHeader
                                   + "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,\xE4\xBD\xA0\xE5\xA5\xBD\r\n"
                                     "Dialogue: 0,1:02:03.45,1:02:04.00,Default,,0,0,0,,ABC\r\n");

    const QString strVtt = dir.filePath("out.vtt");
    QCOMPARE(WriteVttFile(strVtt, list), 0);
    // WebVTT puts a full stop before the milliseconds and can show all three digits, so 3.456 s
    // stays exact. The cues carry no numbers.
    QCOMPARE(ReadFile(strVtt), QByteArray("WEBVTT\r\n\r\n"
                                          "00:00:01.000 --> 00:00:02.500\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n\r\n"
                                          "01:02:03.456 --> 01:02:04.000\r\nABC\r\n\r\n"));

    // Texts outside GBK reach the UTF-8 files whole.
    const SrtList listEmoji = {Item(T(0, 0, 1, 0), T(0, 0, 2, 0), QStringLiteral("好😀"))};
    QCOMPARE(WriteVttFile(strVtt, listEmoji), 0);
    QVERIFY(ReadFile(strVtt).contains(QStringLiteral("好😀").toUtf8()));

    // "&", "<" and ">" are markup in WebVTT: written as references, so that a
    // player shows them (ffmpeg's renderer lost "<" and ">" before).
    const SrtList listMarkup = {Item(T(0, 0, 1, 0), T(0, 0, 2, 0), QStringLiteral("Tom & Jerry <3> \"说\" a<b>c</b>"))};
    QCOMPARE(WriteVttFile(strVtt, listMarkup), 0);
    // Quotes and Chinese characters stay as they are; the tags inside the text are escaped like
    // any other text.
    QVERIFY(ReadFile(strVtt).endsWith(QStringLiteral("Tom &amp; Jerry &lt;3&gt; \"说\" a&lt;b&gt;c&lt;/b&gt;\r\n\r\n").toUtf8()));
    const QString strFfmpeg = QStandardPaths::findExecutable("ffmpeg");
    // Without ffmpeg the test ends here as passed, as the byte checks above do not need the
    // program.
    if (strFfmpeg.isEmpty())
        return;
    QProcess render;
    render.start(strFfmpeg, {"-hide_banner", "-nostdin", "-v", "error", "-i", strVtt, "-f", "ass", "-"});
    QVERIFY(render.waitForFinished(20000));
    QCOMPARE(render.exitCode(), 0);
    const QString strAssOut = QString::fromUtf8(render.readAllStandardOutput());
    // The two commas are the empty Effect field before the text, and the line end after it shows
    // that nothing was added or cut. Either kind of line end is accepted.
    QVERIFY2(strAssOut.contains(QStringLiteral(",,Tom & Jerry <3> \"说\" a<b>c</b>\r\n"))
                 || strAssOut.contains(QStringLiteral(",,Tom & Jerry <3> \"说\" a<b>c</b>\n")),
             qPrintable(strAssOut));
}

void TestSrtFile::writeFailures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SrtList list = TwoItems();
    // The writers do not create folders, so opening the file fails.
    const QString strNoFolder = dir.filePath("no/such/folder/out");
    QCOMPARE(SaveSrtFile(list, strNoFolder + ".srt", "UTF-8"), -1);
    QCOMPARE(SaveTextFile(list, strNoFolder + ".txt", "UTF-8"), -1);
    QCOMPARE(WriteAssFile(strNoFolder + ".ass", list, "t"), -1);
    QCOMPARE(WriteVttFile(strNoFolder + ".vtt", list), -1);
    // A file that opens but cannot take the bytes (a full disk).
    if (QFile::exists("/dev/full")) {
        QCOMPARE(SaveSrtFile(list, "/dev/full", "GBK"), -1);
        QCOMPARE(SaveTextFile(list, "/dev/full", "UTF-8"), -1);
        QCOMPARE(WriteAssFile("/dev/full", list, "t"), -1);
        QCOMPARE(WriteVttFile("/dev/full", list), -1);
    }
}

void TestSrtFile::ffmpegReadsExports_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("srt UTF-8") << "srt";
    QTest::newRow("srt GB18030") << "srt-gb18030";
    QTest::newRow("ass") << "ass";
    QTest::newRow("vtt") << "vtt";
}

void TestSrtFile::ffmpegReadsExports()
{
    QFETCH(QString, format);
    const QString strFfmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (strFfmpeg.isEmpty())
        QSKIP("the ffmpeg program is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    SrtList list = TwoItems();
    // A third cue with a space inside its text and an end time in whole centiseconds.
    list.push_back(Item(T(1, 2, 5, 0), T(1, 2, 7, 990), QStringLiteral("第三条 字幕")));
    QStringList args{"-hide_banner", "-nostdin", "-v", "error"};
    QString strPath;
    if (format == "srt") {
        strPath = dir.filePath("out.srt");
        QCOMPARE(SaveSrtFile(list, strPath, "UTF-8"), 0);
    } else if (format == "srt-gb18030") {
        strPath = dir.filePath("out.srt");
        QCOMPARE(SaveSrtFile(list, strPath, "GB18030"), 0);
        // This option describes the input, so it has to stand before "-i", which is added after
        // the branches.
        args << "-sub_charenc" << "GB18030";
    } else if (format == "ass") {
        strPath = dir.filePath("out.ass");
        QCOMPARE(WriteAssFile(strPath, list, "out"), 0);
    } else {
        strPath = dir.filePath("out.vtt");
        QCOMPARE(WriteVttFile(strPath, list), 0);
    }
    args << "-i" << strPath;

    // Decodes without error...
    QProcess decode;
    // Both runs work on a copy of args, so the options of one do not reach the other. Here the
    // subtitles are decoded and encoded, and the null format throws the result away.
    decode.start(strFfmpeg, QStringList(args) << "-map" << "0" << "-c:s" << "ass" << "-f" << "null" << "-");
    QVERIFY(decode.waitForFinished(20000));
    QCOMPARE(decode.exitCode(), 0);
    // At this log level ffmpeg prints errors and nothing milder, so any output is a complaint,
    // even with exit code 0.
    QCOMPARE(QString::fromUtf8(decode.readAllStandardError()), QString());

    // ...into the same events: read back as SRT on the standard output.
    QProcess convert;
    convert.start(strFfmpeg, QStringList(args) << "-f" << "srt" << "-");
    QVERIFY(convert.waitForFinished(20000));
    QCOMPARE(convert.exitCode(), 0);
    SrtList back;
    // ffmpeg writes UTF-8, while the parser expects the local code page.
    ParseSrtText(Utf8ToAnsi(convert.readAllStandardOutput()), back, false);
    // A wrong count ends the test here, before the loop below indexes the list.
    QCOMPARE(int(back.size()), 3);
    const bool bCentiseconds = format == "ass";
    for (int i = 0; i < 3; ++i) {
        // The SRT encoder shows the ASS style's font size as a tag of its own.
        const QString strBack = AnsiToUnicode(back[i].strText).remove(QRegularExpression("<[^>]*>"));
        QCOMPARE(strBack, AnsiToUnicode(list[i].strText));
        // Cutting to centiseconds loses 9 ms at most: the 456 ms start comes back as 450, which is
        // 6 ms off. The other formats must match to the millisecond.
        const qint64 iTolerance = bCentiseconds ? 9 : 0;
        QVERIFY(qAbs(SrtTimeToMilliseconds(back[i].stStart) - SrtTimeToMilliseconds(list[i].stStart)) <= iTolerance);
        QVERIFY(qAbs(SrtTimeToMilliseconds(back[i].stEnd) - SrtTimeToMilliseconds(list[i].stEnd)) <= iTolerance);
    }
}

ZELVO_TEST_MAIN(TestSrtFile)
#include "test_srtfile.moc"
