// The subtitle list's editing rules on a list of their own, without a
// table: overlaps found and resolved, all times shifted, stepping between
// overlaps, merge, delete and split, each with the rows it reports changed.
#include "core/palette.h"
#include "core/srtedits.h"
#include "core/srtitem.h"
#include "core/textcodec.h"

#include <QStringList>
#include <QtTest>

namespace {

// Subtitles from "start-end" pairs in milliseconds, texts "s0", "s1", ...
SrtList MakeList(const QString &strSpans)
{
    SrtList list;
    int i = 0;
    for (const QString &part : strSpans.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList two = part.split(QLatin1Char('-'));
        _SrtItem item;
        item.stStart = MillisecondsToSrtTime(two.at(0).toLongLong());
        item.stEnd = MillisecondsToSrtTime(two.at(1).toLongLong());
        item.iLength = int(two.at(1).toLongLong() - two.at(0).toLongLong());
        item.strText = UnicodeToAnsi(QStringLiteral("s%1").arg(i++));
        item.colorTag = g_colorYellow;
        list.push_back(item);
    }
    return list;
}

QString Spans(const SrtList &list)
{
    QStringList parts;
    for (const _SrtItem &item : list)
        parts << QStringLiteral("%1-%2").arg(SrtTimeToMilliseconds(item.stStart)).arg(SrtTimeToMilliseconds(item.stEnd));
    return parts.join(QLatin1Char(' '));
}

QString Pairs(const std::vector<_OverlapPair> &pairs)
{
    QStringList parts;
    for (const _OverlapPair &pair : pairs)
        parts << QStringLiteral("%1,%2").arg(pair.first).arg(pair.second);
    return parts.join(QLatin1Char(' '));
}

QString Rows(const std::vector<int> &rows)
{
    QStringList parts;
    for (int i : rows)
        parts << QString::number(i);
    return parts.join(QLatin1Char(' '));
}

// Rows whose subtitle is flagged as overlapped, and rows tagged gray.
QString Flagged(const SrtList &list)
{
    std::vector<int> rows;
    for (int k = 0; k < int(list.size()); ++k) {
        if (list[size_t(k)].bOverlapped)
            rows.push_back(k);
    }
    return Rows(rows);
}

QString Gray(const SrtList &list)
{
    std::vector<int> rows;
    for (int k = 0; k < int(list.size()); ++k) {
        if (list[size_t(k)].colorTag == g_colorGray)
            rows.push_back(k);
    }
    return Rows(rows);
}

QString Texts(const SrtList &list)
{
    QStringList parts;
    for (const _SrtItem &item : list)
        parts << AnsiToUnicode(item.strText);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestSrtEdits : public QObject
{
    Q_OBJECT

private slots:
    void overlapsFound_data();
    void overlapsFound();
    void resolving_data();
    void resolving();
    void stalePairsChangeNothing();
    void shift_data();
    void shift();
    void stepping();
    void mergeAndDelete();
    void split_data();
    void split();
};

void TestSrtEdits::overlapsFound_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<QString>("pairs");
    QTest::newRow("touching") << "1000-3000 3000-5000" << "";
    QTest::newRow("1 ms over") << "1000-3001 3000-5000" << "0,1";
    QTest::newRow("contained") << "0-10000 2000-5000 11000-12000" << "0,1";
    QTest::newRow("chain of three") << "0-5000 4000-8000 7000-9000" << "0,1 1,2";
    QTest::newRow("first and last rows") << "0-2000 1000-3000 4000-5000 6000-8000 7000-9000" << "0,1 3,4";
    // Only neighbours are compared: a long subtitle reaching past the next
    // one's end is not a pair with the one after that.
    QTest::newRow("neighbours only") << "0-10000 1000-2000 3000-4000" << "0,1";
    QTest::newRow("one subtitle") << "0-5000" << "";
    QTest::newRow("none") << "" << "";
}

void TestSrtEdits::overlapsFound()
{
    QFETCH(QString, spans);
    QFETCH(QString, pairs);
    SrtList list = MakeList(spans);
    // Flags of an earlier pass are cleared (with two subtitles or more).
    if (list.size() >= 2)
        list.back().bOverlapped = true;
    const std::vector<_OverlapPair> found = SrtEdits::FindOverlaps(list);
    QCOMPARE(Pairs(found), pairs);
    QStringList flagged;
    for (const _OverlapPair &pair : found) {
        if (!flagged.contains(QString::number(pair.first)))
            flagged << QString::number(pair.first);
        flagged << QString::number(pair.second);
    }
    QCOMPARE(Flagged(list), flagged.join(QLatin1Char(' ')));
    QCOMPARE(Spans(list), spans);
}

void TestSrtEdits::resolving_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("rows");
    QTest::newRow("start first") << "1000-3001 3000-5000" << 0 << "1000-3000 3000-5000" << "0 1";
    QTest::newRow("end first") << "1000-3001 3000-5000" << 1 << "1000-3001 3001-5000" << "0 1";
    QTest::newRow("even split") << "0-10000 9000-12000" << 2 << "0-9500 9500-12000" << "0 1";
    // Truncation toward zero lands at or just above the middle, exactly.
    QTest::newRow("even split, odd overlap") << "0-10000 9997-12000" << 2 << "0-9999 9999-12000" << "0 1";
    QTest::newRow("chain, end first") << "0-5000 4000-8000 7000-9000" << 1 << "0-5000 5000-8000 8000-9000"
                                      << "0 1 2";
    QTest::newRow("chain, start first") << "0-5000 4000-8000 7000-9000" << 0 << "0-4000 4000-7000 7000-9000"
                                        << "0 1 2";
    // A contained subtitle is never given an end before its start.
    QTest::newRow("contained, end first") << "0-10000 2000-5000" << 1 << "0-10000 10000-10000" << "0 1";
    QTest::newRow("contained, even split") << "0-10000 2000-5000" << 2 << "0-6000 6000-6000" << "0 1";
    QTest::newRow("first and last rows") << "0-2000 1000-3000 4000-5000 6000-8000 7000-9000" << 0
                                         << "0-1000 1000-3000 4000-5000 6000-7000 7000-9000" << "0 1 3 4";
    // An unknown mode leaves the times, but the pair counts as dealt with.
    QTest::newRow("unknown mode") << "1000-3001 3000-5000" << 7 << "1000-3001 3000-5000" << "0 1";
}

void TestSrtEdits::resolving()
{
    QFETCH(QString, spans);
    QFETCH(int, mode);
    QFETCH(QString, result);
    QFETCH(QString, rows);
    SrtList list = MakeList(spans);
    const std::vector<_OverlapPair> pairs = SrtEdits::FindOverlaps(list);
    QCOMPARE(Rows(SrtEdits::ResolveAll(list, pairs, mode)), rows);
    QCOMPARE(Spans(list), result);
    // The pairs' tags turn gray; their flags go only where times were made to meet.
    QCOMPARE(Gray(list), rows);
    QCOMPARE(Flagged(list), mode > 2 ? rows : QString());
    QVERIFY(SrtEdits::FindOverlaps(list).empty() || mode > 2);
}

void TestSrtEdits::stalePairsChangeNothing()
{
    SrtList list = MakeList(QStringLiteral("0-5000 4000-8000 9000-10000 12000-13000"));
    const QString strBefore = Spans(list);
    // A pair that no longer overlaps, pairs past the end and out of shape.
    const std::vector<_OverlapPair> stale = {{2, 3}, {3, 4}, {7, 8}, {-1, 0}, {0, 2}};
    QVERIFY(SrtEdits::ResolveAll(list, stale, OverlapEndFirst).empty());
    QCOMPARE(Spans(list), strBefore);
    QCOMPARE(Gray(list), QString());
    QVERIFY(!SrtEdits::ResolveOverlap(list, 1, 0, OverlapStartFirst));
    QVERIFY(!SrtEdits::ResolveOverlap(list, 3, 4, OverlapStartFirst));
    QCOMPARE(Spans(list), strBefore);
}

void TestSrtEdits::shift_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("earlier"); // ms every start moves earlier
    QTest::addColumn<int>("later");   // ms every end moves later
    QTest::addColumn<QString>("result");
    QTest::newRow("nothing moves, exactly") << "1000-9999 12000-13995" << 0 << 0 << "1000-9999 12000-13995";
    QTest::newRow("starts earlier, not below zero") << "400-2000 3000-4000" << 1000 << 0 << "0-2000 2000-4000";
    QTest::newRow("ends later") << "0-2000 2500-4000" << 0 << 1000 << "0-3000 2500-5000";
    QTest::newRow("later starts, earlier ends, no end before its start") << "1000-1500 3000-5000" << -1000
                                                                          << -1000 << "2000-2000 4000-4000";
    QTest::newRow("one subtitle") << "400-2000" << 1000 << 1000 << "0-3000";
}

void TestSrtEdits::shift()
{
    QFETCH(QString, spans);
    QFETCH(int, earlier);
    QFETCH(int, later);
    QFETCH(QString, result);
    SrtList list = MakeList(spans);
    const std::vector<int> rows = SrtEdits::ShiftAll(list, earlier, later);
    QCOMPARE(Spans(list), result);
    QCOMPARE(int(rows.size()), int(list.size()));
}

void TestSrtEdits::stepping()
{
    SrtList list = MakeList(QStringLiteral("0-1000 2000-3000 4000-5000 6000-8000 7000-9000"));
    // Nothing flagged: nowhere to go.
    QCOMPARE(SrtEdits::NextOverlap(list, -1), -1);
    QCOMPARE(SrtEdits::PreviousOverlap(list, -1), -1);
    SrtEdits::FindOverlaps(list);
    QCOMPARE(SrtEdits::NextOverlap(list, -1), 3);
    QCOMPARE(SrtEdits::NextOverlap(list, 3), 4);
    QCOMPARE(SrtEdits::NextOverlap(list, 4), 3); // round the end
    QCOMPARE(SrtEdits::PreviousOverlap(list, 4), 3);
    QCOMPARE(SrtEdits::PreviousOverlap(list, 3), 4); // round the start
    QCOMPARE(SrtEdits::PreviousOverlap(list, 0), 4);
    // An index left behind by a longer list.
    QCOMPARE(SrtEdits::NextOverlap(list, 9), 3);
    QCOMPARE(SrtEdits::PreviousOverlap(list, 9), 4);
    SrtList early = MakeList(QStringLiteral("0-2000 1000-3000 4000-5000 6000-7000"));
    SrtEdits::FindOverlaps(early);
    QCOMPARE(SrtEdits::NextOverlap(early, 1), 0); // none after row 1: from the start again
    QCOMPARE(SrtEdits::PreviousOverlap(SrtList(), 2), -1);
    QCOMPARE(SrtEdits::NextOverlap(SrtList(), 2), -1);
}

void TestSrtEdits::mergeAndDelete()
{
    SrtList list = MakeList(QStringLiteral("0-1000 2000-3000 4000-5000 6000-7000"));
    list[1].colorTag = g_colorBlue;
    // Row 2 onto row 1: texts joined, start of 1, end of 2, lengths added, tag of 1.
    QCOMPARE(Rows(SrtEdits::MergeWithNext(list, 1)), QStringLiteral("1 2 3"));
    QCOMPARE(Spans(list), QStringLiteral("0-1000 2000-5000 6000-7000"));
    QCOMPARE(Texts(list), QStringLiteral("s0 s1s2 s3"));
    QCOMPARE(list[1].iLength, 2000);
    QCOMPARE(list[1].colorTag, g_colorBlue);
    // Lengths that would overflow stop at the largest int.
    list[0].iLength = std::numeric_limits<int>::max();
    SrtEdits::MergeWithNext(list, 0);
    QCOMPARE(list[0].iLength, std::numeric_limits<int>::max());
    QCOMPARE(Texts(list), QStringLiteral("s0s1s2 s3"));
    // No next subtitle, no row: nothing changes.
    QVERIFY(SrtEdits::MergeWithNext(list, 1).empty());
    QVERIFY(SrtEdits::MergeWithNext(list, -1).empty());
    QVERIFY(SrtEdits::Delete(list, 2).empty());
    QVERIFY(SrtEdits::Delete(list, -1).empty());
    QCOMPARE(int(list.size()), 2);
    // The last row deleted still reports its row.
    QCOMPARE(Rows(SrtEdits::Delete(list, 1)), QStringLiteral("1"));
    QCOMPARE(Rows(SrtEdits::Delete(list, 0)), QStringLiteral("0"));
    QVERIFY(list.empty());
}

void TestSrtEdits::split_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("result");
    QTest::newRow("a quarter") << "0-500 10000-14000" << 0.25 << "0-500 10000-11000 11000-14000";
    QTest::newRow("at the end") << "0-500 10000-14000" << 1.0 << "0-500 10000-14000 14000-14000";
    QTest::newRow("at the start") << "0-500 10000-14000" << 0.0 << "0-500 10000-10000 10000-14000";
    // A span that ends before its start is cut at its start.
    QTest::newRow("end before start") << "0-500 10000-9000" << 0.5 << "0-500 10000-10000 10000-10000";
}

void TestSrtEdits::split()
{
    QFETCH(QString, spans);
    QFETCH(double, ratio);
    QFETCH(QString, result);
    SrtList list = MakeList(spans);
    QCOMPARE(Rows(SrtEdits::Split(list, 1, ratio, "ab", "cd")), QStringLiteral("1 2"));
    QCOMPARE(Spans(list), result);
    QCOMPARE(Texts(list), QStringLiteral("s0 ab cd"));
    QVERIFY(SrtEdits::Split(list, 3, ratio, "x", "y").empty());
    QCOMPARE(int(list.size()), 3);
}

QTEST_GUILESS_MAIN(TestSrtEdits)
#include "test_srtedits.moc"
