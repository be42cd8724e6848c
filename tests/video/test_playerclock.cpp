// Picture timing arithmetic, the clocks and the subtitle palette conversion
// of the player.
#include "tests/support/testsupport.h"

#include "video/playerclock.h"
#include "video/playerdecoder.h"

#include <cmath>

// Checks the timing functions with fixed numbers. Each _data slot fills the table for the test of
// the same name, which Qt Test runs once per row, so the column names must match those in QFETCH.
// Computed delays and durations are compared within 1e-9, while readings of a running clock get
// 0.05 s for the time that passes between calls.
class TestPlayerClock : public QObject
{
    Q_OBJECT

private slots:
    // Delay of a picture against the master clock (video minus master).
    void targetDelay_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("diff");
        QTest::addColumn<double>("maxFrameDuration");
        QTest::addColumn<double>("expected");
        QTest::newRow("0.3 s late") << 0.04 << -0.3 << 3600.0 << 0.0;
        QTest::newRow("0.3 s early, short picture: doubled") << 0.04 << 0.3 << 3600.0 << 0.08;
        // A long picture takes the whole difference in one go, 0.2 + 0.3 = 0.5, whereas the 0.04 s
        // picture above is only doubled.
        QTest::newRow("0.3 s early, long picture: stretched") << 0.2 << 0.3 << 3600.0 << 0.5;
        QTest::newRow("slightly late: delay shortened") << 0.04 << -0.05 << 3600.0 << 0.0;
        QTest::newRow("within the threshold") << 0.04 << 0.039 << 3600.0 << 0.04;
        // The threshold follows the delay between 0.04 and 0.1. A delay of 0.5 is capped to 0.1,
        // so -0.1 already counts as late and gives 0.5 - 0.1 = 0.4.
        QTest::newRow("threshold capped at 0.1") << 0.5 << -0.1 << 3600.0 << 0.4;
        QTest::newRow("threshold at least 0.04") << 0.01 << -0.04 << 3600.0 << 0.0;
        // 12 s is more than this row's maximum of 10, so the delay comes back unchanged.
        QTest::newRow("12 s apart: not corrected") << 0.04 << 12.0 << 10.0 << 0.04;
        QTest::newRow("unknown master") << 0.04 << double(NAN) << 3600.0 << 0.04;
    }
    void targetDelay()
    {
        QFETCH(double, delay);
        QFETCH(double, diff);
        QFETCH(double, maxFrameDuration);
        QFETCH(double, expected);
        QVERIFY(std::fabs(ComputeTargetDelay(delay, diff, maxFrameDuration) - expected) < 1e-9);
    }

    void frameDuration_data()
    {
        QTest::addColumn<double>("pts");
        QTest::addColumn<double>("nextPts");
        QTest::addColumn<int>("nextSerial");
        QTest::addColumn<double>("expected");
        QTest::newRow("next minus this") << 1.0 << 1.04 << 1 << 0.04;
        QTest::newRow("other serial") << 1.0 << 1.04 << 2 << 0.0;
        QTest::newRow("no timestamp: own duration") << double(NAN) << 1.04 << 1 << 0.033;
        QTest::newRow("backwards: own duration") << 1.0 << 0.9 << 1 << 0.033;
        // From 1.0 to 20.0 is 19 s, above the 10.0 passed by the test, so the slot's own 0.033 is
        // expected.
        QTest::newRow("gap beyond the maximum") << 1.0 << 20.0 << 1 << 0.033;
    }
    void frameDuration()
    {
        QFETCH(double, pts);
        QFETCH(double, nextPts);
        QFETCH(int, nextSerial);
        QFETCH(double, expected);
        _FrameSlot a{}, b{};
        a.Pts = pts;
        a.Duration = 0.033;
        a.Serial = 1;
        b.Pts = nextPts;
        b.Serial = nextSerial;
        QVERIFY(std::fabs(ComputeFrameDuration(&a, &b, 10.0) - expected) < 1e-9);
    }

    void clockFollowsSerialAndPause()
    {
        AtomicInt serial{1};
        _PlayClock c;
        ClockInit(&c, &serial);
        QVERIFY(std::isnan(ClockGet(&c)));
        ClockSet(&c, 5.0, 1);
        const double d = ClockGet(&c);
        QVERIFY(d >= 5.0 && d < 5.05);
        c.Paused = 1;
        // While paused the clock gives the value last set, without the time passed since.
        QCOMPARE(ClockGet(&c), 5.0);
        c.Paused = 0;
        serial = 2;  // a seek: stale until data of the new serial sets it
        QVERIFY(std::isnan(ClockGet(&c)));

        // A slave within 10 s is left alone, one further away is taken over.
        _PlayClock ext;  // the external clock follows its own serial
        ClockInit(&ext, &ext.Serial);
        ClockSet(&c, 20.0, 2);
        ClockSet(&ext, 15.0, 0);
        ClockSyncToSlave(&ext, &c);
        // 15 against 20 is 5 s apart, so ext stays. At 5 the gap is 15 s, and ext takes over the
        // slave's time and serial.
        QVERIFY(std::fabs(ClockGet(&ext) - 15.0) < 0.05);
        ClockSet(&ext, 5.0, 0);
        ClockSyncToSlave(&ext, &c);
        QVERIFY(std::fabs(ClockGet(&ext) - 20.0) < 0.05);
        QCOMPARE(ext.Serial.load(), 2);
    }

    // RGBA palette entries to studio-range YUVA, alpha kept.
    void paletteConversion_data()
    {
        QTest::addColumn<uint>("rgba");
        // Packed as A, Y, U, V from the top byte: white is luma 235 (eb) with neutral chroma 128
        // (80).
        QTest::addColumn<uint>("yuva");
        QTest::newRow("white") << 0xffffffffu << 0xffeb8080u;
        QTest::newRow("black") << 0xff000000u << 0xff108080u;
        QTest::newRow("red") << 0xffff0000u << 0xff515af0u;
        QTest::newRow("half-transparent red") << 0x80ff0000u << 0x80515af0u;
    }
    void paletteConversion()
    {
        QFETCH(uint, rgba);
        QFETCH(uint, yuva);
        QCOMPARE(uint(PaletteRgbaToYuva(rgba)), yuva);
    }
};

ZELVO_TEST_MAIN(TestPlayerClock)
#include "test_playerclock.moc"
