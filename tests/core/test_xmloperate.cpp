// Project files and the project list: layout, round trip, lenient reading and
// writes that fail without harming the previous file.
#include "core/globals.h"
#include "core/xmloperate.h"
#include "tests/core/coretestutil.h"
#include "tests/core/dacguard.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <cmath>
#include <csignal>
#include <limits>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace CoreTest;

namespace {
// The times stay as text and are not parsed here, so a test can hand over any spelling and compare
// it unchanged later. The colour keeps its alpha, which lets the tests show that the file does
// not.
_ProjectSrtItem SrtItem(const QString &strBegin, const QString &strEnd, const QString &strText, QColor color)
{
    _ProjectSrtItem item;
    item.begintime = strBegin;
    item.endtime = strEnd;
    item.text = strText;
    item.tagcolor = color;
    return item;
}

// Each value is picked for something the writer or reader does to it. 3723.4567 has more digits
// than the file keeps, 0.0000001 needs an exponent, the WAV path has a space at each end, the
// export path is empty, the first text holds markup characters and leading spaces, and its colour
// has alpha 100. The expected strings and numbers in several tests depend on these values, so a
// change here must be followed there.
_ProjectSetting SampleSetting()
{
    _ProjectSetting st;
    st.CurrentPlayPos = 3723.4567;
    st.TotalTime = 5400.0;
    st.TimeScaleValue = 1.25;
    st.PlaySpeed = 0.0;
    st.Volume = 0.0000001;
    st.MultimediaFile = QStringLiteral("/media/课程/第一讲.mp4");
    st.WavFilePath = QStringLiteral(" /cache/第一讲.mp4.wav ");
    st.ExportSrtFilePath = QString();
    st.SrtListData.push_back(SrtItem("00:00:01,000", "00:00:02,500", QStringLiteral("  你好 & <世界>"),
                                     QColor(212, 49, 49, 100)));
    st.SrtListData.push_back(SrtItem("01:02:03,045", "01:02:04,000", "second", QColor(102, 102, 102)));
    return st;
}

// Captures what is written to the standard error stream meanwhile.
class StderrCapture
{
public:
    // Redirects descriptor 2 itself rather than the stdio stream, so text that bypasses stdio is
    // caught as well. The copy in m_iSaved is the way back to the old destination.
    StderrCapture()
    {
        // Text still buffered from before belongs to the old destination and would otherwise end
        // up in the capture.
        std::fflush(stderr);
        m_iSaved = dup(2);
        m_pFile = std::tmpfile();
        dup2(fileno(m_pFile), 2);
    }
    // Ends the capture and returns its text. Call it exactly once, and before any check that may
    // return from the test: there is no destructor to put the stream back, and a second call would
    // use a closed descriptor and file.
    QByteArray Finish()
    {
        // Flushed while descriptor 2 still points to the temporary file; after the dup2 the last
        // buffered text would go to the real error stream.
        std::fflush(stderr);
        dup2(m_iSaved, 2);
        close(m_iSaved);
        QByteArray ba;
        // Descriptor 2 was a duplicate of this file's own descriptor and shares its offset, so the
        // position stands behind the last text written. Without the rewind the loop would read
        // nothing.
        std::rewind(m_pFile);
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_pFile)) > 0)
            ba.append(buf, int(n));
        // Closing a file from tmpfile() also deletes it.
        std::fclose(m_pFile);
        return ba;
    }

private:
    int m_iSaved = -1;
    FILE *m_pFile = nullptr;
};
} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. Tests that need files make a temporary folder of their
// own, so none relies on what another wrote. Each read or write goes through a new XmlOperate, so
// only the file and the record passed in carry data from one call to the next.
class TestXmlOperate : public QObject
{
    Q_OBJECT
private slots:
    void projectFileLayout();
    void projectRoundTrip();
    void lenientProjectReading();
    void unreadableProjects();
    void hostileDocuments_data();
    void hostileDocuments();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void numbersOutOfRange();
    void charactersXmlCannotHold();
    void projectList();
    void projectListStates_data();
    void projectListStates();
    void failedWriteKeepsOldFile_readOnlyFolder();
    void failedWriteKeepsOldFile_diskFull();
    void listFilePath();
};

void TestXmlOperate::projectFileLayout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("a.mp4.zvlx");
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, SampleSetting()));
    // Compares the whole file, so indentation, element order and the final newline are all part of
    // the format. Numbers have six significant digits (3723.4567 becomes 3723.46, 0.0000001
    // becomes 1e-07), an empty string still gets an opening and a closing tag, spaces around a
    // value are written as they are, and the colour loses its alpha.
    QCOMPARE(QString::fromUtf8(ReadFile(strPath)),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<Project>\n"
                            "    <BaseSetting>\n"
                            "        <CurrentPlayPos>3723.46</CurrentPlayPos>\n"
                            "        <TotalTime>5400</TotalTime>\n"
                            "        <TimeScaleValue>1.25</TimeScaleValue>\n"
                            "        <PlaySpeed>0</PlaySpeed>\n"
                            "        <Volume>1e-07</Volume>\n"
                            "    </BaseSetting>\n"
                            "    <ReferenceFile>\n"
                            "        <MultimediaFile>/media/课程/第一讲.mp4</MultimediaFile>\n"
                            "        <WavFilePath> /cache/第一讲.mp4.wav </WavFilePath>\n"
                            "        <ExportSrtFilePath></ExportSrtFilePath>\n"
                            "    </ReferenceFile>\n"
                            "    <SrtListData>\n"
                            "        <srtitem>\n"
                            "            <begintime>00:00:01,000</begintime>\n"
                            "            <endtime>00:00:02,500</endtime>\n"
                            "            <text>  你好 &amp; &lt;世界&gt;</text>\n"
                            "            <tagcolor>212,49,49</tagcolor>\n"
                            "        </srtitem>\n"
                            "        <srtitem>\n"
                            "            <begintime>01:02:03,045</begintime>\n"
                            "            <endtime>01:02:04,000</endtime>\n"
                            "            <text>second</text>\n"
                            "            <tagcolor>102,102,102</tagcolor>\n"
                            "        </srtitem>\n"
                            "    </SrtListData>\n"
                            "</Project>\n"));
}

void TestXmlOperate::projectRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("a.zvlx");
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, SampleSetting()));
    _ProjectSetting st;
    st.SrtListData.push_back(_ProjectSrtItem()); // replaced, not appended to
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, st));
    // QCOMPARE allows doubles a relative difference of about 1e-12, far less than the rounding
    // from 3723.4567, so this does prove that the digits were dropped.
    QCOMPARE(st.CurrentPlayPos, 3723.46); // 6 significant digits
    QCOMPARE(st.TotalTime, 5400.0);
    QCOMPARE(st.TimeScaleValue, 1.25);
    QCOMPARE(st.PlaySpeed, 0.0);
    QCOMPARE(st.Volume, 1e-07);
    QCOMPARE(st.MultimediaFile, QStringLiteral("/media/课程/第一讲.mp4"));
    QCOMPARE(st.WavFilePath, QStringLiteral("/cache/第一讲.mp4.wav")); // trimmed
    QCOMPARE(st.ExportSrtFilePath, QString());
    // The blank item put in before the read would make this 3 if the reader appended.
    QCOMPARE(int(st.SrtListData.size()), 2);
    QCOMPARE(st.SrtListData[0].begintime, QStringLiteral("00:00:01,000"));
    QCOMPARE(st.SrtListData[0].endtime, QStringLiteral("00:00:02,500"));
    QCOMPARE(st.SrtListData[0].text, QStringLiteral("你好 & <世界>")); // leading spaces gone
    QCOMPARE(st.SrtListData[0].tagcolor, QColor(212, 49, 49, 255));  // opaque
    QCOMPARE(st.SrtListData[1].text, QStringLiteral("second"));
    QCOMPARE(st.SrtListData[1].tagcolor, QColor(102, 102, 102));
}

void TestXmlOperate::lenientProjectReading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("p.zvlx");
    // Any root name, children in any order, missing or non-numeric numbers,
    // any item element name, a short colour, no SrtListData at all.
    QVERIFY(WriteFile(strPath, "<?xml version=\"1.0\"?>\n<Other>\n"
                               " <BaseSetting><Volume>0.5</Volume><TotalTime>abc</TotalTime>"
                               "<CurrentPlayPos> 12.5 </CurrentPlayPos></BaseSetting>\n"
                               " <ReferenceFile><ExportSrtFilePath>e.srt</ExportSrtFilePath></ReferenceFile>\n"
                               "</Other>\n"));
    // Starts from a filled record, so that a field absent from the file is seen to be reset: the
    // time scale goes from 1.25 to 0, the media path becomes empty and the two subtitles
    // disappear. With a blank record these checks would prove nothing.
    _ProjectSetting st = SampleSetting();
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, st));
    QCOMPARE(st.CurrentPlayPos, 12.5);
    // The text "abc" counts as 0 and does not make the whole read fail.
    QCOMPARE(st.TotalTime, 0.0);
    QCOMPARE(st.TimeScaleValue, 0.0);
    QCOMPARE(st.Volume, 0.5);
    QCOMPARE(st.MultimediaFile, QString());
    QCOMPARE(st.ExportSrtFilePath, QStringLiteral("e.srt"));
    QVERIFY(st.SrtListData.empty()); // a missing SrtListData opens as an empty list

    QVERIFY(WriteFile(strPath, "<Project><SrtListData>\n"
                               "<item><tagcolor>0,158,17</tagcolor><text> t1 </text>"
                               "<endtime>00:00:02,000</endtime><begintime>00:00:01,000</begintime></item>\n"
                               "<!-- a comment is no subtitle -->\n"
                               "<srtitem><text>t2</text><tagcolor>7,8</tagcolor></srtitem>\n"
                               "<srtitem><text>t3</text><tagcolor>300,-4,x</tagcolor></srtitem>\n"
                               "</SrtListData></Project>"));
    // Reads into the same record, whose list the first file left empty, so the three entries come
    // from this file alone.
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, st));
    // Both the <item> and the <srtitem> elements count, while the comment between them does not.
    QCOMPARE(int(st.SrtListData.size()), 3);
    QCOMPARE(st.SrtListData[0].begintime, QStringLiteral("00:00:01,000"));
    QCOMPARE(st.SrtListData[0].endtime, QStringLiteral("00:00:02,000"));
    QCOMPARE(st.SrtListData[0].text, QStringLiteral("t1"));
    QCOMPARE(st.SrtListData[0].tagcolor, QColor(0, 158, 17));
    // An absent child gives an empty string; the subtitle itself is kept.
    QCOMPARE(st.SrtListData[1].begintime, QString());
    QCOMPARE(st.SrtListData[1].tagcolor, QColor(102, 102, 102)); // short colour: gray
    // Each component is treated on its own: 300 is lowered to 255, -4 is raised to 0, and x, which
    // is no number, becomes 0. The gray fallback is for a colour with too few components, as in
    // "7,8".
    QCOMPARE(st.SrtListData[2].tagcolor, QColor(255, 0, 0));     // held within 0..255
}

// Two ways to fail, a file that does not exist and one that is not well-formed. Both must return
// false and leave the caller's record alone, so a caller can keep using what it had.
void TestXmlOperate::unreadableProjects()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    _ProjectSetting st = SampleSetting();
    QVERIFY(!XmlOperate().ReadProjectSetting(dir.filePath("missing.zvlx"), st));
    const QString strBad = dir.filePath("bad.zvlx");
    // </Project> arrives while <BaseSetting> is still open, so the error only shows after a
    // complete <Volume> has been passed.
    QVERIFY(WriteFile(strBad, "<Project><BaseSetting><Volume>1</Volume></Project>"));
    QVERIFY(!XmlOperate().ReadProjectSetting(strBad, st));
    // The record is untouched.
    QCOMPARE(st.CurrentPlayPos, 3723.4567);
    // Two is the sample's own count; a reader that cleared the list before it had parsed the file
    // would leave 0 here.
    QCOMPARE(int(st.SrtListData.size()), 2);
}

void TestXmlOperate::hostileDocuments_data()
{
    // bList chooses the reader, the project list's or the project's, and bReads is the result
    // expected from it. Only the row with sixty levels expects a successful read.
    QTest::addColumn<bool>("bList");
    QTest::addColumn<QByteArray>("baFile");
    QTest::addColumn<bool>("bReads");
    // Every tag is closed in the right order, so this is well-formed XML and depth is the only
    // reason to refuse it. Code that calls itself once for each level would need 50,000 nested
    // calls.
    const QByteArray baDeep = QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000);
    QTest::newRow("project nested 50,000 deep") << false << baDeep << false;
    QTest::newRow("list nested 50,000 deep") << true << baDeep << false;
    QTest::newRow("deep inside a list entry's name")
        << true << "<ProList><projectitem><name>" + baDeep + "</name></projectitem></ProList>" << false;
    QTest::newRow("deep inside a subtitle's text")
        << false << "<Project><SrtListData><srtitem><text>" + baDeep + "</text></srtitem></SrtListData></Project>"
        << false;
    // The 57 nested elements sit inside ProList, projectitem and name, which makes 57 + 3 = 60
    // levels. The x at the bottom still counts as the name's text, and the test looks for it
    // there.
    QTest::newRow("sixty levels still read")
        << true
        << "<ProList><projectitem><name>" + QByteArray("<a>").repeated(57) + "x"
               + QByteArray("</a>").repeated(57) + "</name></projectitem></ProList>"
        << true;
    // XML allows one root element only, so the second one makes the document malformed although
    // each is fine alone.
    QTest::newRow("two root elements") << true << QByteArray("<ProList/><ProList/>") << false;
    QTest::newRow("empty file") << true << QByteArray() << false;
    QTest::newRow("no element") << false << QByteArray("<?xml version=\"1.0\"?><!-- none -->") << false;
    // The name is closed, but projectitem and ProList are still open at the end, as in a file
    // whose writing was interrupted.
    QTest::newRow("cut off") << true << QByteArray("<ProList><projectitem><name>a</name>") << false;
    QByteArray baLaughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
    // Each entity from l1 to l9 stands for ten of the one before it, and l0 is "ha". So &l9; means
    // 10^9 times "ha", two billion characters from a file of well under a thousand bytes. The
    // reader must refuse it without expanding it.
    for (int i = 1; i < 10; ++i)
        baLaughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
    baLaughs += "]><ProList><projectitem><name>&l9;</name></projectitem></ProList>";
    QTest::newRow("entities that expand to a billion") << true << baLaughs << false;
}

// Hostile or damaged files are refused (false, nothing changed) without
// harm to the program: a damaged project list is read at every start.
void TestXmlOperate::hostileDocuments()
{
    QFETCH(bool, bList);
    QFETCH(QByteArray, baFile);
    QFETCH(bool, bReads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("f.xml");
    QVERIFY(WriteFile(strPath, baFile));
    if (bList) {
        // The entry "old" shows which way the read went: a refused file leaves it in place, a
        // readable one replaces it.
        ProjectList vecList = {_ProjectItem{"old", true, "/p/old.zvlx"}};
        QCOMPARE(XmlOperate().ReadProjectList(strPath, vecList), bReads);
        // One entry is right in both cases, since the readable row also holds exactly one; the
        // name below tells them apart.
        QCOMPARE(int(vecList.size()), 1);
        QCOMPARE(vecList[0].name, bReads ? QStringLiteral("x") : QStringLiteral("old"));
    } else {
        // No project row expects a successful read, so these checks take for granted that the
        // record is unchanged. A readable project row would need expectations of its own.
        _ProjectSetting st = SampleSetting();
        QCOMPARE(XmlOperate().ReadProjectSetting(strPath, st), bReads);
        QCOMPARE(st.CurrentPlayPos, 3723.4567);
        QCOMPARE(int(st.SrtListData.size()), 2);
    }
}

// Numbers that are not finite, or out of their field's range, are read as 0
// or held to the range, and never written as "nan" or "inf".
void TestXmlOperate::specialFilesRefused_data()
{
    // The test creates the object named by strKind. It knows "fifo" and "folder" and takes any
    // other word to mean the device, so a new kind needs a branch there.
    QTest::addColumn<bool>("bList");
    QTest::addColumn<QString>("strKind");
    QTest::newRow("project as a named pipe") << false << "fifo";
    QTest::newRow("list as a named pipe") << true << "fifo";
    QTest::newRow("project as a folder") << false << "folder";
    QTest::newRow("list as a device") << true << "device";
}

// A named pipe with no writer, a folder or a device in place of a project or
// the list is refused at once: the start window reads these on its own thread.
void TestXmlOperate::specialFilesRefused()
{
    QFETCH(bool, bList);
    QFETCH(QString, strKind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString strPath = dir.filePath("f.zvlx");
    // Opening a pipe for reading normally blocks until some process opens it for writing, and
    // /dev/zero never reaches an end. A reader that simply opened the path and read to the end
    // would hang on either one.
    if (strKind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(strPath).constData(), 0600), 0);
    else if (strKind == "folder")
        QVERIFY(QDir().mkpath(strPath));
    else
        strPath = QStringLiteral("/dev/zero");

    // -1 means still running, 0 refused and 1 read. It is atomic because the reader thread sets it
    // while this thread polls it.
    std::atomic<int> iResult{-1};
    // The read has a thread of its own so that a hang becomes a failed test and does not stop the
    // whole run. Until the thread is joined or detached, no check macro may return from this
    // function: destroying a std::thread that is still joinable ends the process.
    std::thread reader([&]() {
        bool bRead = false;
        if (bList) {
            ProjectList vecList = {_ProjectItem{"old", true, "/p/old.zvlx"}};
            bRead = XmlOperate().ReadProjectList(strPath, vecList);
            // A list that was refused but changed in length counts as read, so it fails the final
            // comparison too.
            bRead = bRead || vecList.size() != 1;
        } else {
            _ProjectSetting st = SampleSetting();
            bRead = XmlOperate().ReadProjectSetting(strPath, st);
        }
        iResult = bRead ? 1 : 0;
    });
    const bool bReturned = ZelvoTest::waitFor([&]() { return iResult.load() >= 0; }, 3000);
    if (!bReturned && strKind == "fifo") {
        // Lets a reader hanging in open() go, so the test can end.
        const int fd = ::open(QFile::encodeName(strPath).constData(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing succeeds only if the pipe has a reader; otherwise it
        // returns -1 and there is nothing to close. Closing the descriptor at once gives the
        // reader an end of file, so the join below can finish.
        if (fd >= 0)
            ::close(fd);
    }
    if (!bReturned && strKind == "device") {
        reader.detach(); // reads for ever; the process ends with the test
        QFAIL("the reader did not return within 3 s");
    }
    // Joined before the checks, because a failing check returns from the function.
    reader.join();
    QVERIFY2(bReturned, "the reader did not return within 3 s");
    QCOMPARE(iResult.load(), 0);
}

void TestXmlOperate::numbersOutOfRange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("p.zvlx");
    // 1e400 is beyond the largest double, about 1.8e308. It is therefore handled like the nan and
    // inf entries, whereas the -5 is a proper number below its range.
    QVERIFY(WriteFile(strPath, "<Project><BaseSetting><CurrentPlayPos>nan</CurrentPlayPos>"
                               "<TotalTime>inf</TotalTime><TimeScaleValue>1e400</TimeScaleValue>"
                               "<PlaySpeed>-inf</PlaySpeed><Volume>-5</Volume></BaseSetting></Project>"));
    _ProjectSetting st;
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, st));
    // The tolerance of QCOMPARE is relative, so a comparison with 0.0 passes only for exactly
    // zero.
    QCOMPARE(st.CurrentPlayPos, 0.0);
    QCOMPARE(st.TotalTime, 0.0);
    QCOMPARE(st.TimeScaleValue, 0.0); // out of what a double holds: not a number
    QCOMPARE(st.PlaySpeed, 0.0);
    QCOMPARE(st.Volume, 0.0);

    QVERIFY(WriteFile(strPath, "<Project><BaseSetting><CurrentPlayPos>-3</CurrentPlayPos>"
                               "<TimeScaleValue>40</TimeScaleValue><Volume>1000</Volume></BaseSetting></Project>"));
    // Here each value is a finite number outside its range and moves to the nearest limit: -3
    // becomes 0, 40 becomes 2.5 and 1000 becomes 128.
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, st));
    QCOMPARE(st.CurrentPlayPos, 0.0);
    QCOMPARE(st.TimeScaleValue, 2.5);
    QCOMPARE(st.Volume, 128.0);

    // The writer has to clean the values as well, since these come from memory and have not passed
    // through the reader.
    _ProjectSetting stBad;
    stBad.CurrentPlayPos = std::nan("");
    stBad.TotalTime = std::numeric_limits<double>::infinity();
    stBad.Volume = -1.0;
    // A value within its range has to come out unchanged, which shows that only the bad ones are
    // replaced.
    stBad.TimeScaleValue = 1.25;
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, stBad));
    const QByteArray baWritten = ReadFile(strPath);
    // The whole file can be searched because no element name contains either word and this record
    // names no files.
    QVERIFY2(!baWritten.contains("nan") && !baWritten.contains("inf"), baWritten.constData());
    QVERIFY(baWritten.contains("<CurrentPlayPos>0</CurrentPlayPos>"));
    QVERIFY(baWritten.contains("<TotalTime>0</TotalTime>"));
    QVERIFY(baWritten.contains("<Volume>0</Volume>"));
    QVERIFY(baWritten.contains("<TimeScaleValue>1.25</TimeScaleValue>"));
}

void TestXmlOperate::charactersXmlCannotHold()
{
    // A form feed (as PDF-to-text tools leave at page breaks), other control
    // characters, U+FFFF and a broken surrogate are left out; the project is
    // still saved and reads back, keeping tabs and characters beyond U+FFFF.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("c.zvlx");
    const QString strEmoji = QStringLiteral("😀");
    _ProjectSetting st = SampleSetting();
    // The lone surrogate U+D800 is followed by a tab, so it cannot form a pair. The emoji is a
    // correct pair of surrogates and has to survive, so a filter that dropped every surrogate
    // would fail here.
    st.SrtListData[0].text = QStringLiteral("第一页\f完\x01") + QChar(0xFFFF) + QChar(0xD800) + "\tx" + strEmoji;
    st.MultimediaFile = QStringLiteral("/media/a\x1b.mp4");
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, st));
    _ProjectSetting back;
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, back));
    QCOMPARE(int(back.SrtListData.size()), 2);
    QCOMPARE(back.SrtListData[0].text, QStringLiteral("第一页完\tx") + strEmoji);
    QCOMPARE(back.MultimediaFile, QStringLiteral("/media/a.mp4"));

    const QString strList = dir.filePath("Prolist.xml");
    // The list's writer needs the same filter as the project's; a single form feed in a name would
    // otherwise make the whole list unreadable.
    QVERIFY(XmlOperate().WriteProjectList(strList, {{QStringLiteral("a\fb"), true, QStringLiteral("p\x02")}}));
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(strList, list));
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(list[0].name, QStringLiteral("ab"));
    QCOMPARE(list[0].path, QStringLiteral("p"));
}

void TestXmlOperate::projectList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("Prolist.xml");
    ProjectList list;
    list.push_back({QStringLiteral("第一讲"), true, QStringLiteral("/media/第一讲.mp4.zvlx")});
    // The spaces around the name are written to the file as they are and removed only by the
    // reader, which returns "b".
    list.push_back({QStringLiteral(" b "), false, QStringLiteral("/media/b.mp4.zvlx")});
    QVERIFY(XmlOperate().WriteProjectList(strPath, list));
    QCOMPARE(QString::fromUtf8(ReadFile(strPath)),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<ProList>\n"
                            "    <projectitem>\n"
                            "        <name>第一讲</name>\n"
                            "        <state>1</state>\n"
                            "        <path>/media/第一讲.mp4.zvlx</path>\n"
                            "    </projectitem>\n"
                            "    <projectitem>\n"
                            "        <name> b </name>\n"
                            "        <state>0</state>\n"
                            "        <path>/media/b.mp4.zvlx</path>\n"
                            "    </projectitem>\n"
                            "</ProList>\n"));
    // An entry that must be gone after the read; two entries rather than three prove that the list
    // is replaced.
    ProjectList back = {{"old", true, "old"}};
    QVERIFY(XmlOperate().ReadProjectList(strPath, back));
    QCOMPARE(int(back.size()), 2);
    QCOMPARE(back[0].name, QStringLiteral("第一讲"));
    QVERIFY(back[0].state);
    QCOMPARE(back[0].path, QStringLiteral("/media/第一讲.mp4.zvlx"));
    QCOMPARE(back[1].name, QStringLiteral("b"));
    QVERIFY(!back[1].state);

    // An empty list is a root without entries; a missing file leaves the
    // vector as it was.
    QVERIFY(XmlOperate().WriteProjectList(strPath, ProjectList()));
    // back still holds two entries here, so a successful read of an empty list has to clear it.
    // The failed read further down must do the opposite and keep them.
    QVERIFY(XmlOperate().ReadProjectList(strPath, back));
    QVERIFY(back.empty());
    back = list;
    QVERIFY(!XmlOperate().ReadProjectList(dir.filePath("missing.xml"), back));
    QCOMPARE(int(back.size()), 2);
}

void TestXmlOperate::projectListStates_data()
{
    // The state is compared as a number, and only 1 counts as true. "01" and " 1 " pass, which a
    // plain text comparison would reject, and "2" fails, which a test for non-zero would accept.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("generated");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("01") << "01" << true;
    QTest::newRow("spaces around 1") << " 1 " << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("empty") << "" << false;
}

void TestXmlOperate::projectListStates()
{
    QFETCH(QString, state);
    QFETCH(bool, generated);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("Prolist.xml");
    // The children stand in a different order from the one the writer uses, so this also checks
    // that they are found by name and not by position.
    QVERIFY(WriteFile(strPath, QStringLiteral("<ProList><projectitem><path>p</path><state>%1</state>"
                                              "<name>n</name></projectitem></ProList>")
                                   .arg(state)
                                   .toUtf8()));
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(strPath, list));
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(list[0].state, generated);
    QCOMPARE(list[0].name, QStringLiteral("n"));
    QCOMPARE(list[0].path, QStringLiteral("p"));
}

void TestXmlOperate::failedWriteKeepsOldFile_readOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strFolder = dir.filePath("ro");
    QVERIFY(QDir().mkpath(strFolder));
    const QString strPath = strFolder + "/a.zvlx";
    const QString strList = strFolder + "/Prolist.xml";
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, SampleSetting()));
    QVERIFY(XmlOperate().WriteProjectList(strList, {{"n", true, "p"}}));
    const QByteArray baOld = ReadFile(strPath);
    const QByteArray baOldList = ReadFile(strList);
    // Without write permission on the folder no file in it can be created, renamed or removed. The
    // two files keep their own permissions, so the failure comes from the folder alone.
    QVERIFY(QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    _ProjectSetting st;
    st.MultimediaFile = "new";
    // Both start as true, so the checks for false can pass only if the writers ran and reported
    // the failure.
    bool bWritten = true;
    bool bListWritten = true;
    QByteArray baError;
    {
        DacGuard guard;
        QFile probe(strFolder + "/probe");
        // Root normally ignores permission bits, so the mode set above proves little by itself.
        // Creating a file for real shows whether the folder refuses writes in this run.
        if (!guard.IsActive() || probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // Has to come before QSKIP, which returns at once; the temporary folder cannot delete
            // the contents of a folder that is still read-only.
            QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("a read-only folder stays writable here; the full-disk case covers the failure");
        }
        // Nothing between here and Finish() may return early, so the results are only stored now
        // and checked after the error stream is back.
        StderrCapture capture;
        bWritten = XmlOperate().WriteProjectSetting(strPath, st);
        bListWritten = XmlOperate().WriteProjectList(strList, ProjectList());
        baError = capture.Finish();
    }
    // Write permission comes back before the first check, so that even a failing test leaves a
    // folder that can be cleaned up.
    QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!bWritten);
    QVERIFY(!bListWritten);
    QCOMPARE(ReadFile(strPath), baOld);
    QCOMPARE(ReadFile(strList), baOldList);
    // Each failed write gives one line with the file's path and a reason. The project was written
    // first, so its line opens the output and the list's line follows a newline.
    QVERIFY2(baError.startsWith("Error: Cannot write file " + QFile::encodeName(strPath) + ": "), baError.constData());
    QVERIFY(baError.contains("\nError: Cannot write file " + QFile::encodeName(strList) + ": "));
    QVERIFY(baError.endsWith('\n'));
}

void TestXmlOperate::failedWriteKeepsOldFile_diskFull()
{
    // A write that breaks off part way (here: the file-size limit, which
    // holds for root too, standing in for a full disk).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath("a.zvlx");
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, SampleSetting()));
    const QByteArray baOld = ReadFile(strPath);
    // The old file has to be well below the limit of 8192 bytes, so that only the large record
    // runs into it.
    QVERIFY(baOld.size() < 4096);

    // Each added subtitle takes more than 100 bytes with its tags, so 2000 of them come to over
    // 200,000 bytes and the write breaks off early.
    _ProjectSetting big = SampleSetting();
    for (int i = 0; i < 2000; ++i)
        big.SrtListData.push_back(SrtItem("00:00:01,000", "00:00:02,000", QStringLiteral("很长的字幕 %1").arg(i), Qt::red));

    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets an ordinary user
    // raise the soft one again afterwards.
    small.rlim_cur = 8192;
    // By default this signal ends the process when a write passes the limit. Once it is ignored,
    // the write fails with an error that the program can report. It has to be set before the limit
    // takes effect.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The capture's temporary file is under the same limit, which is enough for a short message.
    StderrCapture capture;
    const bool bWritten = XmlOperate().WriteProjectSetting(strPath, big);
    const QByteArray baError = capture.Finish();
    // The limit holds for the whole process, so it is lifted before any check can return; other
    // files would fail to grow too. The signal handler comes back last, when the limit can no
    // longer set it off.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!bWritten);
    QCOMPARE(ReadFile(strPath), baOld);
    QVERIFY2(baError.startsWith("Error: Cannot write file " + QFile::encodeName(strPath) + ": "), baError.constData());
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.zvlx"});
    // With room again the same record is written.
    QVERIFY(XmlOperate().WriteProjectSetting(strPath, big));
    _ProjectSetting back;
    QVERIFY(XmlOperate().ReadProjectSetting(strPath, back));
    // The 2 subtitles of the sample and the 2000 added ones.
    QCOMPARE(int(back.SrtListData.size()), 2002);
}

void TestXmlOperate::listFilePath()
{
    // The path is built from g_strAppDataDir at the time of the call, so setting the global is
    // enough to steer it. Only the string is compared, and the folder need not exist. The old
    // value goes back because the global is shared by the whole process.
    const QString strOld = g_strAppDataDir;
    g_strAppDataDir = "/home/u/.config";
    QCOMPARE(ProjectListFilePath(), QStringLiteral("/home/u/.config/ZelvoStudio/Prolist.xml"));
    g_strAppDataDir = strOld;
}

ZELVO_TEST_MAIN(TestXmlOperate)
#include "test_xmloperate.moc"
