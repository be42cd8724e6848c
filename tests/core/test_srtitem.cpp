// Subtitle times, items and their conversions.
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "tests/core/coretestutil.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <limits>

// Lets a QVariant hold the type, which the test table needs for a column of times. It has to stand
// at global scope and before the first use of the type with addColumn() or QFETCH.
Q_DECLARE_METATYPE(_SrtTime)

using namespace CoreTest;

namespace {
QString Fields(_SrtTime st)
{
    // Prints the raw fields, since SrtTimeToString() shows two hour digits at most and would turn
    // 100 hours into "00".
    return QStringLiteral("%1 %2 %3 %4").arg(st.hour).arg(st.minute).arg(st.second).arg(st.millisecond);
}
} // namespace

class TestSrtItem : public QObject
{
    Q_OBJECT
private slots:
    void newItem();
    void secondsToTime_data();
    void secondsToTime();
    void roundTripToTheMillisecond();
    void timeToString_data();
    void timeToString();
    void timeFromString_data();
    void timeFromString();
    void timeToSecondsIn64Bits();
    void millisecondsToTime_data();
    void millisecondsToTime();
    void rowAndProjectItems();
    void formatDuration_data();
    void formatDuration();
};

void TestSrtItem::newItem()
{
    // The parser and the test helpers set just some of the fields and depend on these defaults for
    // the rest.
    const _SrtItem item;
    QCOMPARE(item.colorTag, QColor(102, 102, 102));
    QCOMPARE(item.iIndex, 0);
    QCOMPARE(item.iSecondIndex, 0);
    QCOMPARE(SrtTimeToString(item.stStart), QStringLiteral("00:00:00,000"));
    QCOMPARE(SrtTimeToString(item.stEnd), QStringLiteral("00:00:00,000"));
    QCOMPARE(item.iLength, 0);
    QVERIFY(item.strText.isEmpty());
    QVERIFY(!item.bOverlapped);
}

void TestSrtItem::secondsToTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("fields");
    QTest::newRow("3590 s") << 3590.0 << "0 59 50 0";
    // Less than 5 ms below a whole second the value goes up to that second, and the carry runs on:
    // 59.998 s is one minute, not 60 seconds. Elsewhere the milliseconds are cut, so 1.2345 s
    // gives 234.
    QTest::newRow("59.998 s rounds up to a minute") << 59.998 << "0 1 0 0";
    QTest::newRow("1.2345 s truncates") << 1.2345 << "0 0 1 234";
    QTest::newRow("3599.996 s rounds up to an hour") << 3599.996 << "1 0 0 0";
    QTest::newRow("3725.045 s") << 3725.045 << "1 2 5 45";
    QTest::newRow("0") << 0.0 << "0 0 0 0";
    QTest::newRow("negative") << -12.5 << "0 0 0 0";
    QTest::newRow("tiny negative") << -0.0001 << "0 0 0 0";
    QTest::newRow("100 hours") << 360000.0 << "100 0 0 0";
    // NaN compares false with every number, so a plain range check does not catch it. Infinity
    // gives zero as well and not the largest time.
    QTest::newRow("NaN") << std::nan("") << "0 0 0 0";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0 0 0 0";
    // The hour does not fit in 16 bits, so the fields are set to their caps. The result is a
    // marker for "too large" and not a regular time, as its minutes and seconds are beyond 59.
    QTest::newRow("beyond the hour field") << 1e12 << "32767 32767 32767 999";
}

void TestSrtItem::secondsToTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, fields);
    QCOMPARE(Fields(SecondsToSrtTime(seconds)), fields);
}

void TestSrtItem::roundTripToTheMillisecond()
{
    // Every x >= 0 whose fraction is not within 5 ms below a whole second
    // comes back truncated to the millisecond.
    for (qint64 iMs = 0; iMs < 7300000; iMs += 977) {
        // From 995 ms on the conversion rounds up to the next second, so these values do not come
        // back.
        if (iMs % 1000 >= 995)
            continue;
        // The extra 0.3 ms keeps x clear of the millisecond border. Without it a double slightly
        // below the exact value could be cut to the millisecond before.
        const double x = iMs / 1000.0 + 0.0003;
        const double dBack = SrtTimeToSeconds(SecondsToSrtTime(x));
        if (std::fabs(dBack - iMs / 1000.0) > 1e-6)
            QFAIL(qPrintable(QStringLiteral("%1 came back as %2").arg(x, 0, 'f', 4).arg(dBack, 0, 'f', 4)));
    }
}

void TestSrtItem::timeToString_data()
{
    QTest::addColumn<_SrtTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 h 2 min 3 s 45 ms") << T(1, 2, 3, 45) << "01:02:03,045";
    QTest::newRow("zero") << T(0, 0, 0, 0) << "00:00:00,000";
    // The hour is cut to two digits, so the text of a time of 100 hours or more cannot be read
    // back.
    QTest::newRow("100 hours shows 00") << T(100, 0, 0, 0) << "00:00:00,000";
    QTest::newRow("two-digit fields") << T(23, 59, 59, 999) << "23:59:59,999";
}

void TestSrtItem::timeToString()
{
    QFETCH(_SrtTime, time);
    QFETCH(QString, text);
    QCOMPARE(SrtTimeToString(time), text);
}

void TestSrtItem::timeFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fields");
    QTest::newRow("full") << "01:02:03,045" << "1 2 3 45";
    // A field that is not a number costs that field alone, while a missing comma or colon part, as
    // in the rows below, makes the whole time zero.
    QTest::newRow("not a number reads 0") << "00:00:xx,5" << "0 0 0 5";
    QTest::newRow("no comma") << "01:02:03" << "0 0 0 0";
    QTest::newRow("two colon parts") << "02:03,045" << "0 0 0 0";
    QTest::newRow("one part") << "5" << "0 0 0 0";
    QTest::newRow("empty") << "" << "0 0 0 0";
    // ParseSrtText() is more lenient here: it keeps the hour, minute and second and loses the
    // milliseconds.
    QTest::newRow("full stop before ms") << "01:02:03.045" << "0 0 0 0";
    QTest::newRow("empty ms part") << "01:02:03," << "1 2 3 0";
    // The fields have 16 bits, so a larger number stops at 32767 instead of wrapping round to a
    // wrong or negative hour.
    QTest::newRow("beyond 16 bits is capped") << "99999:00:00,000" << "32767 0 0 0";
    QTest::newRow("long hours") << "123:4:5,6" << "123 4 5 6";
}

void TestSrtItem::timeFromString()
{
    QFETCH(QString, text);
    QFETCH(QString, fields);
    QCOMPARE(Fields(SrtTimeFromString(text)), fields);
}

void TestSrtItem::timeToSecondsIn64Bits()
{
    const _SrtTime st = T(32767, 59, 59, 999);
    // This is about 118 thousand million milliseconds, far beyond 32 bits. The cast on the first
    // factor makes the expected value itself 64-bit.
    QCOMPARE(SrtTimeToMilliseconds(st), qint64(32767) * 3600000 + 3599999);
    QCOMPARE(SrtTimeToSeconds(st), 32767.0 * 3600 + 3599 + 0.999);
    QCOMPARE(SrtTimeToSeconds(T(0, 1, 2, 500)), 62.5);
    QCOMPARE(SecondsToSrtString(3725.045), QStringLiteral("01:02:05,045"));
}

void TestSrtItem::millisecondsToTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00,000");
    QTest::newRow("negative") << qint64(-400) << QStringLiteral("00:00:00,000");
    // Exact, also a hair below a whole second (the seconds conversion rounds up there).
    QTest::newRow("9.999 s") << qint64(9999) << QStringLiteral("00:00:09,999");
    QTest::newRow("59.996 s") << qint64(59996) << QStringLiteral("00:00:59,996");
    QTest::newRow("hours") << qint64(3725045) << QStringLiteral("01:02:05,045");
    // The empty text is a signal to millisecondsToTime(), which then uses the largest qint64 and
    // ignores the 1 given here.
    QTest::newRow("past the hour field") << qint64(1) << QString();
}

void TestSrtItem::millisecondsToTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    if (text.isEmpty()) {
        const _SrtTime st = MillisecondsToSrtTime(std::numeric_limits<qint64>::max());
        // Unlike the conversion from seconds, this one stops at a regular time, 32767:59:59,999.
        QCOMPARE(SrtTimeToMilliseconds(st), qint64(32767) * 3600000 + 3599999);
        return;
    }
    QCOMPARE(SrtTimeToString(MillisecondsToSrtTime(ms)), text);
    // Negative input becomes zero and so cannot come back; for the other rows the way there and
    // back is exact.
    if (ms >= 0)
        QCOMPARE(SrtTimeToMilliseconds(MillisecondsToSrtTime(ms)), ms);
}

void TestSrtItem::rowAndProjectItems()
{
    _SrtItem item;
    item.colorTag = QColor(212, 49, 49);
    item.iIndex = 4;
    item.iSecondIndex = 9;
    item.iLength = 3;
    item.stStart = T(0, 0, 1, 500);
    item.stEnd = T(1, 2, 3, 45);
    // The emoji is outside GBK, so this also checks that the stored form keeps such characters.
    item.strText = UnicodeToAnsi(QStringLiteral("你好，世界 😀"));

    const _SrtRow row = SrtItemToRow(item);
    QCOMPARE(row.iIndex, 4);
    QCOMPARE(row.iSecondIndex, 9);
    QCOMPARE(row.iLength, 3);
    QCOMPARE(row.strBegin, QStringLiteral("00:00:01,500"));
    QCOMPARE(row.strEnd, QStringLiteral("01:02:03,045"));
    QCOMPARE(row.strText, QStringLiteral("你好，世界 😀"));

    // A red item is stored gray.
    std::vector<_ProjectSrtItem> vec;
    AppendItemAsProjectSrtItem(vec, item);
    QCOMPARE(int(vec.size()), 1);
    QCOMPARE(vec[0].tagcolor, QColor(102, 102, 102, 255));
    QCOMPARE(vec[0].begintime, row.strBegin);
    QCOMPARE(vec[0].endtime, row.strEnd);
    QCOMPARE(vec[0].text, row.strText);

    // A project item turned into an item and back keeps begin, end and text;
    // its tag colour is copied.
    _ProjectSrtItem projectItem = vec[0];
    // A colour other than the default gray, so a copied colour can be told from one that was never
    // set.
    projectItem.tagcolor = QColor(0, 158, 17);
    const _SrtItem back = ProjectSrtItemToItem(projectItem);
    QCOMPARE(back.colorTag, QColor(0, 158, 17));
    // The original item had 4, 9 and 3 here. These numbers do not survive the way through a
    // project item, so the row comparison below leaves them out.
    QCOMPARE(back.iIndex, 0);
    QCOMPARE(back.iSecondIndex, 0);
    QCOMPARE(back.iLength, 0);
    QCOMPARE(back.strText, item.strText);
    const _SrtRow backRow = SrtItemToRow(back);
    QCOMPARE(backRow.strBegin, row.strBegin);
    QCOMPARE(backRow.strEnd, row.strEnd);
    QCOMPARE(backRow.strText, row.strText);
}

void TestSrtItem::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("3725") << 3725 << QStringLiteral("1小时2分5秒");
    QTest::newRow("3600") << 3600 << QStringLiteral("1小时");
    QTest::newRow("65") << 65 << QStringLiteral("1分5秒");
    // Parts that are zero are left out, also in the middle: 3605 s is one hour and 5 seconds, with
    // no minutes shown.
    QTest::newRow("3605") << 3605 << QStringLiteral("1小时5秒");
    QTest::newRow("59") << 59 << QStringLiteral("59秒");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("negative") << -5 << QString();
}

void TestSrtItem::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    // Filled beforehand because zero and negative durations must give an empty string: the
    // function has to replace the old text even when it has nothing to write.
    QString strOut = QStringLiteral("old text");
    FormatDuration(seconds, strOut);
    QCOMPARE(strOut, text);
}

ZELVO_TEST_MAIN(TestSrtItem)
#include "test_srtitem.moc"
