// A row click seeks the real player (dummy SDL drivers) to the row's start,
// as a fraction of the duration; while paused it also marks the pause
// position.
#include "core/globals.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/srtlistwidget.h"
#include "tests/support/testsupport.h"
#include "tests/video/playertestkit.h"

#include <QSignalSpy>
#include <QTableWidget>

using namespace PlayerTestKit;

namespace {

// A position report in [dLow, dHigh] arrives after dSince (wall seconds)
// within dSeconds, while the Qt events are served.
bool PositionArrives(EventLog &log, double dLow, double dHigh, double dSince, double dSeconds)
{
    return ZelvoTest::waitFor(
        [&]() {
            for (const Event &ev : log.Events()) {
                if (ev.iCode == PlayEventPosition && ev.dWall >= dSince && ev.dA >= dLow && ev.dA <= dHigh)
                    return true;
            }
            return false;
        },
        int(dSeconds * 1000));
}

} // namespace

class TestSrtTableSeek : public QObject
{
    Q_OBJECT
private slots:
    void rowClickSeeksPlayer();
};

void TestSrtTableSeek::rowClickSeeksPlayer()
{
    const std::string strClip =
        MakeClip("av20.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=20 -f lavfi -i sine=f=440:r=44100:d=20 "
                             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest");
    QVERIFY(!strClip.empty());
    for (int i = 0; i < 6; ++i) {
        _SrtItem item;
        item.stStart = SecondsToSrtTime(i * 3.0 + 0.5);
        item.stEnd = SecondsToSrtTime(i * 3.0 + 2.5);
        item.strText = UnicodeToAnsi(QStringLiteral("第%1句").arg(i + 1));
        g_vecSrtList.push_back(item);
    }
    SrtListWidget widget;
    widget.slot_loadSrtData();

    PlayerThread player(strClip);
    EventLog &log = player.Log();
    QVERIFY(log.WaitForCount(PlayEventOpened, 1, 10.0));
    QVERIFY(log.WaitForCount(PlayEventPosition, 3, 10.0));
    double dDuration = 0;
    for (const Event &ev : log.Events()) {
        if (ev.iCode == PlayEventOpened)
            dDuration = ev.dB;
    }
    QVERIFY(std::fabs(dDuration - 20.0) < 0.2);
    g_dDuration = dDuration;
    SetPlayerRunning(true);
    QSignalSpy pauses(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)));

    // Playing: row 4 starts at 12.5 s.
    double dAsked = NowSeconds();
    widget.slot_tablewidgetcellClicked(4, SrtColumnText);
    QVERIFY2(PositionArrives(log, 12.4, 13.6, dAsked, 2.0), qPrintable(QString::number(log.LastPosition())));
    QCOMPARE(pauses.count(), 0);
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 12.5);

    // Paused: row 1 starts at 3.5 s; the paused seek shows its picture.
    PlayerTogglePause();
    SetPaused(true);
    QTest::qWait(200);
    widget.slot_tablewidgetcellClicked(1, SrtColumnText);
    QVERIFY(ZelvoTest::waitFor([&]() { return pauses.count() == 1; }));
    QCOMPARE(pauses.at(0).at(0).toDouble(), 3.5);
    QCOMPARE(pauses.at(0).at(1).toDouble(), dDuration);
    _PlayerStats stats;
    const bool bShown = ZelvoTest::waitFor(
        [&]() {
            PlayerGetStats(&stats);
            return std::fabs(stats.dPosition - 3.5) <= 0.6; // the nearest key picture
        },
        3000);
    QVERIFY2(bShown, qPrintable(QStringLiteral("picture at %1, %2 shown").arg(stats.dPosition).arg(stats.iPicturesShown)));

    SetPlayerRunning(false);
    SetPaused(false);
    QVERIFY(RequestQuitWhenRunning(2.0));
    QVERIFY(player.Join(10.0));
}

ZELVO_TEST_MAIN(TestSrtTableSeek)
#include "test_srttableseek.moc"
