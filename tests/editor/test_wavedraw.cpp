// The waveform's pure helpers: the peak table, the wave column, the ruler's
// ticks, the sample-to-y mapping, the drag limits of a time block, and the
// table cache that reads each WAV once.
#include "editor/timeblockclamp.h"
#include "editor/wavedraw.h"
#include "audio/wavfile.h"
#include "editor/wavepeaks.h"
#include "tests/audio/wavbytes.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>

// QTest carries column values through Qt's metatype system, so this lets addColumn and QFETCH pass
// whole sample vectors. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<qint16>)

namespace {

// A rising line of n samples, with minimum and maximum at opposite ends: Ramp(1000) runs from
// -1000 to 999 * 7 - 1000 = 5993. Up to n = 4824 the values fit qint16; beyond that the cast would
// wrap and the line would no longer rise.
std::vector<qint16> Ramp(int n)
{
    std::vector<qint16> v{};
    v.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = qint16(i * 7 - 1000);
    return v;
}

// The wave column as the strip describes it: up to 160 samples from the
// block of x / zoom, stopping at the last sample.
bool LiteralColumn(const std::vector<qint16> &s, qint64 x, double zoom, double H, int *top, int *bottom)
{
    const qint64 n = qint64(s.size());
    // Samples per column, cut to a whole number: 160 at zoom 1, 640 at 0.25, 64 at 2.5. It decides
    // only where the wave ends; the samples themselves are read from base below.
    const qint64 spp = qint64(160 / zoom);
    if (x * spp >= n)
        return false;
    int peak = 0;
    // The peak is taken over the whole sound, since every column shares one vertical scale.
    // Widening to int first lets -32768 give 32768, which qint16 can't hold.
    for (qint16 v : s)
        peak = std::max(peak, std::abs(int(v)));
    // For the height of 182 used below, Hw is 130 and the centre line yc is 35 + 65 = 100.
    const int Hw = int(H - 52);
    const int yc = 35 + Hw / 2;
    // The division is cut before the multiplication, so a column starts on a block boundary. At
    // zoom 2.5, column 3 reads from int(1.2) * 160 = 160, although x * spp is 192.
    const qint64 base = qint64(x / zoom) * 160;
    *bottom = yc + 1;
    *top = yc - 1;
    // The extent starts one pixel either side of the centre, so silence still gives 99..101 rather
    // than an empty column.
    for (int j = 0; j < 160; ++j) {
        // Both positions are checked because the cut in spp lets base run ahead of x * spp. At
        // zoom 0.7, column 700 has x * spp = 159600 but base = 160000, so a sound ending between
        // the two leaves this column at its starting extent, and the function still returns true.
        if (x * spp + j >= n || base + j >= n)
            break;
        const int y = WaveTest::LiteralSampleToY(s[size_t(base + j)], Hw, peak) + 35;
        // Larger y is further down, so positive samples stretch bottom and negative ones stretch
        // top.
        if (y > yc && y > *bottom)
            *bottom = y;
        if (y <= yc && y < *top)
            *top = y;
    }
    return true;
}

} // namespace

// QTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. A row's values must be streamed in the order of the addColumn
// calls, and QFETCH must use the same names and types.
class TestWaveDraw : public QObject
{
    Q_OBJECT
private slots:
    void peakTable_data();
    void peakTable();
    void columnsMatchLiteralScan_data();
    void columnsMatchLiteralScan();
    void rulerTicks_data();
    void rulerTicks();
    void sampleToY_data();
    void sampleToY();
    void dragLimits_data();
    void dragLimits();
    void loadReadsEachFileOnce();
    void loadRefusesOtherLayouts_data();
    void loadRefusesOtherLayouts();
};

void TestWaveDraw::peakTable_data()
{
    QTest::addColumn<std::vector<qint16>>("samples");
    QTest::addColumn<int>("peak");
    QTest::newRow("ramp") << Ramp(1000) << 5993;
    QTest::newRow("silence") << std::vector<qint16>(800, 0) << 0;
    // The two largest values sit side by side across a block boundary, so a table that puts either
    // sample in the wrong block gives wrong extremes for both blocks.
    std::vector<qint16> spike(480, 3);
    spike[159] = 20000;  // last sample of block 0
    spike[160] = -25000; // first sample of block 1
    QTest::newRow("spike at a block edge") << spike << 25000;
    std::vector<qint16> shortLast(160 * 3 + 17, -2);
    shortLast.back() = 9;
    QTest::newRow("short last block") << shortLast << 9;
    std::vector<qint16> full(170, 100);
    // The peak is a magnitude, so it has to reach 32768, one more than the largest qint16.
    full[5] = -32768;
    QTest::newRow("full-scale negative") << full << 32768;
    QTest::newRow("fewer samples than a block") << std::vector<qint16>{5, -6, 7} << 7;
}

void TestWaveDraw::peakTable()
{
    QFETCH(std::vector<qint16>, samples);
    QFETCH(int, peak);
    const qint64 n = qint64(samples.size());
    auto pWhole = WavePeaks::FromSamples(samples.data(), n);
    // Fed in odd pieces the table is the same.
    WavePeaks::Builder builder;
    // 37 does not divide 160, so blocks are split between Append calls and the builder has to
    // carry a part-filled block over. The last piece is cut to what is left.
    for (qint64 i = 0; i < n; i += 37)
        builder.Append(samples.data() + i, std::min<qint64>(37, n - i));
    auto pPieces = builder.Finish();
    QCOMPARE(pWhole->SampleCount(), n);
    QCOMPARE(pWhole->Peak(), peak);
    QCOMPARE(pPieces->Peak(), peak);
    for (qint64 base = 0; base < n; base += 160) {
        // The final block may be short: with 1000 samples, the block at 960 holds 40.
        const int iFull = int(std::min<qint64>(160, n - base));
        // Every prefix of the last two blocks, the whole block elsewhere.
        const int iFirstK = base + 320 >= n ? 1 : iFull;
        // With 1000 samples, base + 320 reaches n only at 800 and 960, so those two blocks are
        // checked for each k from 1 up and the others once, at full length.
        for (int k = iFirstK; k <= iFull; ++k) {
            const auto range = std::minmax_element(samples.begin() + base, samples.begin() + base + k);
            int lo = 0, hi = 0;
            QVERIFY(pWhole->Extremes(base, k, &lo, &hi));
            QCOMPARE(lo, int(*range.first));
            QCOMPARE(hi, int(*range.second));
            QVERIFY(pPieces->Extremes(base, k, &lo, &hi));
            QCOMPARE(lo, int(*range.first));
            QCOMPARE(hi, int(*range.second));
        }
    }
    int lo = 0, hi = 0;
    // Out-of-range requests must be refused: an empty range, and one of 161 samples, which is
    // longer than a block and always runs past the end.
    QVERIFY(!pWhole->Extremes(0, 0, &lo, &hi));
    QVERIFY(!pWhole->Extremes(n - n % 160, 161, &lo, &hi));
}

void TestWaveDraw::columnsMatchLiteralScan_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("whole blocks") << 160 * 40;
    QTest::newRow("last block short") << 160 * 40 + 71;
    QTest::newRow("one sample") << 1;
    QTest::newRow("under one block") << 100;
}

void TestWaveDraw::columnsMatchLiteralScan()
{
    QFETCH(int, n);
    std::vector<qint16> s{};
    s.resize(size_t(n));
    // The stride of 13 spreads the samples over several loudness segments. Index 332 lands on 332
    // * 13 + 5 = 4321, the full-scale negative sample, so the long rows have a peak of 32768. The
    // rows of 1 and 100 samples stay inside the first segment, a pause, and so exercise a peak of
    // 0.
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = qint16(WaveTest::Sample(i * 13 + 5));
    auto pPeaks = WavePeaks::FromSamples(s.data(), n);
    // Every zoom the tool bar can reach, by its own steps from 1.0.
    std::vector<double> zooms;
    // Repeated steps of 0.05 gather rounding error, and the cut of 160 / zoom can turn on it, so
    // the values are stepped rather than computed afresh. The same error can make a loop miss its
    // end value, which is why 0.25 and 2.5 are added exactly.
    for (double z = 1.0; z >= 0.25; z -= 0.05)
        zooms.push_back(z);
    for (double z = 1.0; z <= 2.5; z += 0.05)
        zooms.push_back(z);
    zooms.push_back(0.25);
    zooms.push_back(2.5);
    for (double zoom : zooms) {
        // The loop normally leaves through the break, after both versions have agreed on the first
        // column past the end. With 6400 samples at zoom 1, columns 0 to 39 are compared and
        // column 40 must be refused by both.
        for (qint64 x = 0; x < n; ++x) {
            int t1 = 0, b1 = 0, t2 = 0, b2 = 0;
            const bool bLit = LiteralColumn(s, x, zoom, 182, &t1, &b1);
            const bool bFast = WaveColumnExtent(*pPeaks, x, zoom, 182, &t2, &b2);
            QCOMPARE(bFast, bLit);
            if (!bLit)
                break;
            if (t1 != t2 || b1 != b2)
                QFAIL(qPrintable(QString("zoom %1 column %2: %3..%4 instead of %5..%6")
                                     .arg(zoom).arg(x).arg(t2).arg(b2).arg(t1).arg(b1)));
        }
    }
}

void TestWaveDraw::rulerTicks_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("expected"); // x:label or x for a short tick
    // Short ticks come every 100 * zoom pixels and labelled ones every fifth, 5 seconds apart.
    // Nothing is expected below 0, although the range starts at -30.
    QTest::newRow("60 s at zoom 1, first page") << 1.0 << -30.0 << 620.0 << 6000.0
                                                << "0:00:00:00 100 200 300 400 500:00:00:05 600";
    // 6000 would carry a label, but a tick has to lie strictly before the width. In the fractional
    // row below, 500 is still inside 500.5.
    QTest::newRow("end of the scene") << 1.0 << 5790.0 << 6200.0 << 6000.0 << "5800 5900";
    QTest::newRow("range inside one second") << 1.0 << 101.0 << 199.5 << 6000.0 << "";
    // At zoom 0.25 the steps are 25 and 125 pixels, so x = 250 is labelled 250 / 125 * 5 = 10
    // seconds. The tick at 500 shows that the upper end of the range is included.
    QTest::newRow("zoom 0.25") << 0.25 << 240.0 << 500.0 << 1500.0
                               << "250:00:00:10 275 300 325 350 375:00:00:15 400 425 450 475 500:00:00:20";
    QTest::newRow("zoom 2.5") << 2.5 << 1000.0 << 1300.0 << 9000.0 << "1000 1250:00:00:05";
    // The range is a single point, so both ends must be inclusive: 360000 / 500 * 5 = 3600
    // seconds.
    QTest::newRow("an hour in") << 1.0 << 360000.0 << 360000.0 << 720000.0 << "360000:01:00:00";
    QTest::newRow("fractional width") << 1.0 << 0.0 << 600.0 << 500.5 << "0:00:00:00 100 200 300 400 500:00:00:05";
}

void TestWaveDraw::rulerTicks()
{
    QFETCH(double, zoom);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, width);
    QFETCH(QString, expected);
    QStringList got;
    for (const _RulerTick &t : RulerTicks(from, to, zoom, width))
        got << (t.bLabelled ? QString("%1:%2").arg(t.x).arg(t.strLabel) : QString::number(t.x));
    QCOMPARE(got.join(' '), expected);
}

void TestWaveDraw::sampleToY_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("Hw");
    QTest::addColumn<int>("peak");
    QTest::addColumn<int>("y");
    // A peak of 0 must not be divided by; the result is then the centre.
    QTest::newRow("silence maps to the centre") << 0 << 130 << 0 << 65;
    QTest::newRow("odd height, silence") << 0 << 131 << 0 << 65;
    QTest::newRow("positive peak at the bottom") << 1000 << 130 << 1000 << 130;
    QTest::newRow("negative peak at the top") << -1000 << 130 << 1000 << 0;
    // 500 / 1000 * 65 + 65 = 97.5, and the fraction is dropped, not rounded.
    QTest::newRow("half way down") << 500 << 130 << 1000 << 97;
    QTest::newRow("full-scale negative") << -32768 << 130 << 32768 << 0;
}

void TestWaveDraw::sampleToY()
{
    QFETCH(int, v);
    QFETCH(int, Hw);
    QFETCH(int, peak);
    QFETCH(int, y);
    QCOMPARE(SampleToY(v, Hw, peak), y);
}

void TestWaveDraw::dragLimits_data()
{
    QTest::addColumn<QString>("kind"); // move, left, right
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("prevEnd"); // < 0: first block
    QTest::addColumn<double>("nextStart"); // < 0: last block
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("limited");
    // For "move" and "left" this is the permitted step; for "right" it is the whole new width. It
    // is compared only in rows where limited is true.
    QTest::addColumn<double>("result"); // move or new width

    // The scene's right edge is at 1000.
    QTest::newRow("move left, free") << "move" << 100.0 << 50.0 << -20.0 << -1.0 << -1.0 << 1.0 << false << 0.0;
    QTest::newRow("move left stops at 0") << "move" << 10.0 << 50.0 << -20.0 << -1.0 << -1.0 << 1.0 << true << -10.0;
    // Landing exactly on the limit counts as limited, even though the step comes back unchanged.
    QTest::newRow("move left exactly to 0") << "move" << 20.0 << 50.0 << -20.0 << -1.0 << -1.0 << 1.0 << true << -20.0;
    QTest::newRow("move left flush against previous") << "move" << 100.0 << 50.0 << -30.0 << 80.0 << -1.0 << 1.0 << true << -20.0;
    // The previous block ends at 110, past this one's start at 100, so a step of -5 turns into
    // +10.
    QTest::newRow("overlapping previous is pushed to its end") << "move" << 100.0 << 50.0 << -5.0 << 110.0 << -1.0 << 1.0 << true << 10.0;
    QTest::newRow("move right flush against next") << "move" << 100.0 << 50.0 << 40.0 << -1.0 << 170.0 << 1.0 << true << 20.0;
    QTest::newRow("move right, free") << "move" << 100.0 << 50.0 << 10.0 << -1.0 << 170.0 << 1.0 << false << 0.0;
    QTest::newRow("only block stops at the scene edge") << "move" << 900.0 << 50.0 << 80.0 << -1.0 << -1.0 << 1.0 << true << 50.0;
    QTest::newRow("no step") << "move" << 100.0 << 50.0 << 0.0 << 10.0 << 200.0 << 1.0 << false << 0.0;
    QTest::newRow("block beyond the scene is not pulled back") << "move" << 1200.0 << 50.0 << 5.0 << -1.0 << -1.0 << 1.0 << true << 0.0;
    QTest::newRow("block beyond the scene moves left") << "move" << 1200.0 << 50.0 << -5.0 << 100.0 << -1.0 << 1.0 << false << 0.0;
    QTest::newRow("left edge stops at 0") << "left" << 10.0 << 50.0 << -15.0 << -1.0 << -1.0 << 1.0 << true << -10.0;
    QTest::newRow("left edge free") << "left" << 100.0 << 50.0 << -15.0 << 50.0 << -1.0 << 1.0 << false << 0.0;
    QTest::newRow("left edge overlapping previous, any step") << "left" << 100.0 << 50.0 << 5.0 << 120.0 << -1.0 << 1.0 << true << 20.0;
    // Only 10 pixels are free before the next block, less than the minimum of 28 * 1.5 = 42, so
    // the minimum wins and the blocks overlap.
    QTest::newRow("right edge into next keeps 28 x zoom") << "right" << 100.0 << 50.0 << 60.0 << -1.0 << 110.0 << 1.5 << true << 42.0;
    QTest::newRow("right edge flush against next") << "right" << 100.0 << 50.0 << 60.0 << -1.0 << 200.0 << 1.0 << true << 100.0;
    QTest::newRow("right edge free") << "right" << 100.0 << 50.0 << 10.0 << -1.0 << 200.0 << 1.0 << false << 0.0;
    QTest::newRow("right edge of last block stops at the scene edge") << "right" << 900.0 << 50.0 << 70.0 << -1.0 << -1.0 << 1.0 << true << 100.0;
    QTest::newRow("right edge beyond the scene stays") << "right" << 1200.0 << 50.0 << 3.0 << -1.0 << -1.0 << 1.0 << true << 50.0;
    QTest::newRow("right edge beyond the scene follows left steps") << "right" << 1200.0 << 50.0 << -3.0 << -1.0 << -1.0 << 1.0 << false << 0.0;
    QTest::newRow("right edge starting beyond the scene, width never negative") << "right" << 1000.0 << 0.0 << 0.0 << -1.0 << -1.0 << 1.0 << true << 0.0;
}

void TestWaveDraw::dragLimits()
{
    QFETCH(QString, kind);
    QFETCH(double, x);
    QFETCH(double, w);
    QFETCH(double, dx);
    QFETCH(double, prevEnd);
    QFETCH(double, nextStart);
    QFETCH(double, zoom);
    QFETCH(bool, limited);
    QFETCH(double, result);
    _BlockLimits lim;
    // A negative neighbour position in the row means there is no neighbour; the flags tell the
    // clamps so.
    lim.bFirst = prevEnd < 0;
    lim.dPrevEnd = prevEnd;
    lim.bLast = nextStart < 0;
    lim.dNextStart = nextStart;
    lim.dSceneRight = 1000;
    double out = 0;
    bool bLimited = false;
    if (kind == "move")
        bLimited = ClampMoveStep(x, w, dx, lim, &out);
    else if (kind == "left")
        bLimited = ClampLeftEdgeStep(x, dx, lim, &out);
    else
        bLimited = ClampRightEdgeStep(x, w, dx, zoom, lim, &out);
    QCOMPARE(bLimited, limited);
    if (limited)
        QCOMPARE(out, result);
    if (kind == "right" && limited)
        QVERIFY(out >= 0);
}

void TestWaveDraw::loadReadsEachFileOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    QVERIFY(WaveTest::WriteWav(path, 16000, WaveTest::Sample));
    // The cache and the read counter are shared by the whole process, so the cache is emptied
    // first and reads are counted from a starting value.
    WavePeaks::ClearCache();
    const int before = WavePeaks::FileReadCount();
    QVERIFY(!WavePeaks::Cached(path));
    auto p1 = WavePeaks::Load(path);
    QVERIFY(p1);
    QCOMPARE(p1->SampleCount(), qint64(16000));
    auto p2 = WavePeaks::Load(path);
    // Comparing addresses proves the table is shared, not merely equal; p1 stays alive, so its
    // address can't be reused.
    QCOMPARE(p2.get(), p1.get());
    QCOMPARE(WavePeaks::Cached(path).get(), p1.get());
    QCOMPARE(WavePeaks::FileReadCount(), before + 1);
    // A changed file is read anew.
    QVERIFY(WaveTest::WriteWav(path, 8000, WaveTest::Sample));
    QFile f(path);
    // setFileTime needs an open file, and ReadWrite keeps the contents where WriteOnly would
    // truncate them. Moving the time 5 seconds ahead makes it differ even when both writes fall
    // within one tick of the file system's clock.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    // The stale entry must already be refused here, before Load reads the file again.
    QVERIFY(!WavePeaks::Cached(path));
    auto p3 = WavePeaks::Load(path);
    QCOMPARE(p3->SampleCount(), qint64(8000));
    QCOMPARE(WavePeaks::FileReadCount(), before + 2);
    QVERIFY(!WavePeaks::Load(dir.filePath("missing.wav")));
}

void TestWaveDraw::loadRefusesOtherLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("service");
    const QVector<qint16> v(1600, 1000);
    QTest::newRow("16 kHz mono 16-bit") << WavBytes::pcm16(v) << "ok.wav" << true;
    QTest::newRow("upper-case suffix") << WavBytes::pcm16(v) << "OK.WAV" << true;
    QTest::newRow("44.1 kHz") << WavBytes::pcm16(v, 44100) << "rate.wav" << false;
    WavBytes::Fmt stereo;
    stereo.channels = 2;
    QTest::newRow("stereo") << WavBytes::file(stereo, WavBytes::chunk("data", WavBytes::samples(v))) << "st.wav" << false;
    WavBytes::Fmt eight;
    eight.bits = 8;
    QTest::newRow("8-bit") << WavBytes::file(eight, WavBytes::chunk("data", QByteArray(1600, char(128)))) << "b8.wav" << false;
    WavBytes::Fmt big;
    big.big = true;
    QTest::newRow("big-endian") << WavBytes::file(big, WavBytes::chunk("data", WavBytes::samples(v), true)) << "bx.wav" << false;
    QTest::newRow("not a WAV") << QByteArray(100, 'x') << "junk.wav" << false;
}

void TestWaveDraw::loadRefusesOtherLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, service);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(WavBytes::write(path, bytes));
    // The quick check and the loader must agree on each layout, or a file accepted by one would be
    // refused by the other.
    QCOMPARE(IsServiceWav(path), service);
    QCOMPARE(bool(WavePeaks::Load(path)), service);
}

// Q_OBJECT is used in a source file, so its moc output has to be included after the class.
ZELVO_TEST_MAIN(TestWaveDraw)
#include "test_wavedraw.moc"
