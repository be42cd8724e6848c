// The player panel, its controls and the empty video area, offscreen, with a
// stand-in for the player library that records every call and sends the
// events a test asks for from a thread of its own, as the player does.
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "widgets/msgbox.h"
#include "tests/shell/editortestutil.h"
#include "tests/support/testsupport.h"
#include "video/customtoolbutton.h"
#include "video/myslider.h"
#include "video/videoarea.h"
#include "video/videoplayercalls.h"
#include "video/videoselectwidget.h"
#include "video/videowidget.h"

#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The stand-in player. Run blocks like the real one until it is asked to quit
// (unless it is told to fail at once) and ends with PlayEventFinished.
struct FakePlayer
{
    // The methods here and the Fake functions take this lock for the shared fields, because
    // FakeRun works on the panel's play thread while the test thread reads and changes the same
    // record.
    std::mutex mtx;
    // Wakes FakeRun out of its wait. A waker must first change bQuit or bIgnoreQuit under the
    // lock, or the wait condition stays false and the run goes on sleeping.
    std::condition_variable cv;
    // Every recorded call in the order it came. Several tests compare the whole list or a fixed
    // index, so a new recorded call in the panel shifts what they expect.
    QStringList calls;
    // Set by FakeRun and kept after the run ends, so Send needs at least one run before it.
    PlayEventCallback pfnCallback = nullptr;
    void *pUser = nullptr;
    bool bActive = false;
    // Stays true after a run has ended and is reset by the next run, so the panel can still ask
    // afterwards whether the end was requested.
    bool bQuit = false;
    bool bFailAtOnce = false; // a file that cannot be opened
    bool bIgnoreQuit = false; // a player that hangs
    int iRuns = 0;
    _PlayerStats stats{}; // an audio-only player unless a test says otherwise
    // NAN compares false with every number, so no comparison of the position with a target can
    // hold until a test sets a real one.
    FakePlayer() { stats.iShowMode = 2; stats.dPosition = NAN; }

    void Record(const QString &strCall)
    {
        std::lock_guard<std::mutex> lock(mtx);
        calls << strCall;
    }
    // Returns a copy made under the lock, so that a caller can walk the list while the play thread
    // adds to it.
    QStringList Calls()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return calls;
    }
    // Counts by prefix, so "volume" finds "volume 40" and "volume 128" alike. It goes through
    // Calls and takes no lock of its own: std::mutex is not recursive, and locking here as well
    // would block for good.
    int Count(const QString &strPrefix)
    {
        int n = 0;
        for (const QString &s : Calls())
            n += s.startsWith(strPrefix);
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mtx);
        calls.clear();
    }
    bool IsActive()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return bActive;
    }
    // An event from the player's side: sent on another thread, as the player does.
    void Send(int iEvent, double dA = 0.0, double dB = 0.0)
    {
        // The callback is copied out under the lock and called without it. A callback that led
        // back into one of the Fake functions would otherwise wait for a mutex that this call
        // holds.
        PlayEventCallback pfn;
        void *pUserCopy;
        {
            std::lock_guard<std::mutex> lock(mtx);
            pfn = pfnCallback;
            pUserCopy = pUser;
        }
        // A failed check returns from Send only. The test that called it is marked as failed but
        // runs on to its next statement.
        QVERIFY(pfn);
        // The two numbers live on the sender's stack and are gone once the callback has returned,
        // so the panel must take their values during the call. The finished event carries no
        // numbers and passes null.
        std::thread sender([=]() {
            double ad[2] = {dA, dB};
            pfn(iEvent, iEvent == PlayEventFinished ? nullptr : ad, pUserCopy);
        });
        // The join makes sure the callback has returned, and the processEvents after it delivers
        // what the callback queued for this thread. That is why a test can look at the labels
        // directly after Send.
        sender.join();
        QCoreApplication::processEvents();
    }
};

FakePlayer *s_pFake = nullptr;

// Runs on the panel's play thread: it notes the call and the callback, announces itself as active,
// sleeps until a quit is accepted, and ends with the finished event. It never sends
// PlayEventOpened or positions by itself; tests do that with Send.
int FakeRun(const char *pszFile, unsigned long lWindowId, int iWidth, int iHeight, PlayEventCallback pfn, void *pUser)
{
    // The reference and the mutex behind it are used until close to the end of the run, so a test
    // must let the run end before cleanup deletes the object.
    FakePlayer &f = *s_pFake;
    std::unique_lock<std::mutex> lock(f.mtx);
    f.calls << QStringLiteral("run %1 %2 %3x%4")
                   .arg(QString::fromUtf8(pszFile))
                   .arg(lWindowId)
                   .arg(iWidth)
                   .arg(iHeight);
    ++f.iRuns;
    f.pfnCallback = pfn;
    f.pUser = pUser;
    // A quit left over from an earlier run would otherwise end this one at once.
    f.bQuit = false;
    f.bActive = true;
    // The wait gives the mutex up while it sleeps, which lets the other Fake functions record
    // calls during a run. With bIgnoreQuit set, a quit request wakes the thread but the condition
    // stays false and it sleeps on.
    if (!f.bFailAtOnce)
        f.cv.wait(lock, [&]() { return f.bQuit && !f.bIgnoreQuit; });
    f.bActive = false;
    // Unlocked before the callback for the same reason as in Send. As bActive is already false
    // here, IsActive can report the end shortly before the finished event has reached the panel,
    // so tests wait a little longer when they check what that event does.
    lock.unlock();
    pfn(PlayEventFinished, nullptr, pUser);
    // The result is 0 for a failed file too. A failed run shows itself by a finished event without
    // an opened one and without a quit request.
    return 0;
}

void FakeTogglePause()
{
    s_pFake->Record(QStringLiteral("toggle"));
}

// Notes the request even when it is refused, and gives -1 when no run is active. Count("quit")
// therefore counts requests, not accepted ones.
int FakeRequestQuit()
{
    FakePlayer &f = *s_pFake;
    std::lock_guard<std::mutex> lock(f.mtx);
    f.calls << QStringLiteral("quit");
    if (!f.bActive)
        return -1;
    // Set under the lock that FakeRun's wait uses, so the wake-up cannot fall between its test of
    // the condition and its going to sleep.
    f.bQuit = true;
    f.cv.notify_all();
    return 0;
}

// Not recorded, nor is FakeGetStats: these are questions, and how often the panel asks them must
// not upset the exact call lists the tests compare.
int FakeQuitWasRequested()
{
    std::lock_guard<std::mutex> lock(s_pFake->mtx);
    return s_pFake->bQuit;
}

// Four fixed decimals make the seek comparable as text: 30 on a slider of 0 to 100 is the ratio
// 0.3 and is noted as "seek 0.3000".
void FakeSeekRatio(double d)
{
    s_pFake->Record(QStringLiteral("seek %1").arg(d, 0, 'f', 4));
}

void FakeSetVolume(int i)
{
    s_pFake->Record(QStringLiteral("volume %1").arg(i));
}

void FakeResize(int w, int h)
{
    s_pFake->Record(QStringLiteral("resize %1x%2").arg(w).arg(h));
}

void FakeExpose()
{
    s_pFake->Record(QStringLiteral("expose"));
}

void FakeGetStats(struct _PlayerStats *pStats)
{
    std::lock_guard<std::mutex> lock(s_pFake->mtx);
    *pStats = s_pFake->stats;
}

// Three decimals keep the milliseconds of the saved place: 61.5 is noted as "start paused 61.500".
void FakeStartPausedAt(double d)
{
    s_pFake->Record(QStringLiteral("start paused %1").arg(d, 0, 'f', 3));
}

// Filled by position, so the order must follow the members of VideoPlayerCalls. The compiler does
// not notice a swap of functions with the same signature, such as toggle and expose, the two quit
// functions, or seek and start paused.
const VideoPlayerCalls s_fakeCalls = {FakeRun,       FakeTogglePause, FakeRequestQuit, FakeQuitWasRequested,
                                      FakeSeekRatio, FakeSetVolume,   FakeResize,      FakeExpose,
                                      FakeGetStats,  FakeStartPausedAt};

// Takes the times in seconds. The text is stored converted by UnicodeToAnsi, so a test that reads
// it back from the label covers the conversion in both directions.
_SrtItem Item(double dStart, double dEnd, const QString &strText)
{
    _SrtItem item;
    item.stStart = SecondsToSrtTime(dStart);
    item.stEnd = SecondsToSrtTime(dEnd);
    item.strText = UnicodeToAnsi(strText);
    return item;
}

// Looks for both the object name and the type. The tests rely on the object names the panel gives
// its children, and the warning names the one that was not found.
template <typename T> T *Child(QWidget *w, const char *pszName)
{
    T *p = w->findChild<T *>(QString::fromLatin1(pszName));
    if (!p)
        qWarning("no child %s", pszName);
    return p;
}

// Answers the next message box with OK and keeps its tip; any other modal
// window is closed (and no tip kept), so that a test fails instead of waiting.
void AnswerNotice(QString *pstrTip)
{
    // Call this before the action that opens the box: a modal box keeps that action from returning
    // until it is answered. The string must outlive the answer, since the handler writes through
    // the pointer later.
    ZelvoTest::answerNextModal([pstrTip](QWidget *modal) {
        if (!qobject_cast<MsgBox *>(modal)) {
            modal->close();
            return;
        }
        // The tip is read before OK is pressed, while the box and its label are sure to exist.
        if (QLabel *tip = modal->findChild<QLabel *>(QStringLiteral("label_tip")))
            *pstrTip = tip->text();
        QMetaObject::invokeMethod(modal, "slot_clickOkButton");
    });
}

} // namespace

class TestVideoWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndStart();
    void playPauseAndSpace();
    void anotherFileWhileRunning();
    void positionReports_data();
    void positionReports();
    void longSubtitleElided();
    void endOfMediaPausesOnce_data();
    void endOfMediaPausesOnce();
    void sliderClicks_data();
    void sliderClicks();
    void sliderSeeks();
    void zeroDurationGuards();
    void volumeLevels_data();
    void volumeLevels();
    void volumeDragAndMute();
    void fileNames_data();
    void fileNames();
    void drops();
    void filePicker();
    void projectResume_data();
    void projectResume();
    void unplayableFileKeepsEditor();
    void requestedQuitReturns();
    void destroyWhileRunning();
    void destroyWithHungPlayer();

private:
    // Owned by this class from init to cleanup; s_pFake points at the same object.
    FakePlayer *m_pFake = nullptr;
    std::unique_ptr<VideoWidget> StartedPanel(const QString &strFile = QStringLiteral("/media/clip.mp4"));
};

void TestVideoWidget::initTestCase()
{
    // Config.ini and Prolist.xml go to this run's own folder: with the
    // folder left empty they would be shared by every test program that runs
    // at the same time (and read back another one's folder).
    g_strAppDataDir = QString::fromLocal8Bit(qgetenv("APPDATA"));
    // Without APPDATA this check fails, and Qt Test then runs none of the test functions.
    QVERIFY(!g_strAppDataDir.isEmpty());
}

void TestVideoWidget::init()
{
    m_pFake = new FakePlayer;
    s_pFake = m_pFake;
    // Must come before a panel is made, because the constructor already sets the volume through
    // these calls.
    SetPanelPlayerCalls(&s_fakeCalls);
    // These globals outlive a test and would carry over into the next. The running flag and the
    // saved volume are missing here because the panel's constructor resets both, which
    // formAndStart checks.
    g_strMediaFile.clear();
    g_strWavFile.clear();
    g_dDuration = 0.0;
    g_dZoom = 1.0;
    g_vecSrtList.clear();
    g_stProjectSetting = _ProjectSetting();
    g_bLoadingProject = false;
    SetPaused(false);
}

void TestVideoWidget::cleanup()
{
    // Every panel of a test is gone by now (each test owns its panels), so
    // no play thread runs.
    SetPanelPlayerCalls(nullptr);
    s_pFake = nullptr;
    delete m_pFake;
    m_pFake = nullptr;
}

// Goes the way a user does: choose a file, press play, then wait until the run has begun on its
// thread. At that point the record holds "volume 64" and the run line, and no opened or position
// event has been sent.
std::unique_ptr<VideoWidget> TestVideoWidget::StartedPanel(const QString &strFile)
{
    std::unique_ptr<VideoWidget> pPanel(new VideoWidget);
    pPanel->resize(640, 400);
    pPanel->show();
    emit g_pSignalProxy->signal_SelectMediafile(strFile);
    pPanel->slot_clickPlaySwitchButton();
    // Only a warning on a timeout, since QVERIFY returns without a value and cannot be used in a
    // function that returns the panel. The caller's own checks then fail.
    if (!ZelvoTest::waitFor([this]() { return m_pFake->IsActive(); }, 3000))
        qWarning("the stand-in did not start");
    return pPanel;
}

void TestVideoWidget::formAndStart()
{
    // Stale values on purpose: the checks below can only pass if the constructor itself clears the
    // running flag and sets the volume from 12 to 64.
    SetPlayerRunning(true);
    g_iSavedVolume = 12;
    QSignalSpy startEdit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    VideoWidget panel;
    panel.resize(640, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.objectName(), QStringLiteral("VideoWidget"));
    // Every connection by signature string was made.
    QCOMPARE(ZelvoTest::connectWarningCount(), 0);
    QVERIFY(!IsPlayerRunning());
    QCOMPARE(g_iSavedVolume, 64);
    // Exactly one call: the constructor passes the volume on and touches nothing else in the
    // player.
    QCOMPARE(m_pFake->Calls(), QStringList{QStringLiteral("volume 64")});
    QVERIFY(Child<QWidget>(&panel, "fwidget")->isVisible());
    VideoArea *pArea = Child<VideoArea>(&panel, "label_video");
    QVERIFY(pArea->isHidden());
    QVERIFY(Child<QToolButton>(&panel, "toolButton_PlaySpeed")->isHidden());
    QCOMPARE(Child<QToolButton>(&panel, "toolButton_Volume")->styleSheet(),
             QStringLiteral("border-image:url(:/image/main/volume_3.png)"));
    QCOMPARE(Child<QLabel>(&panel, "label_Time1")->text(), QStringLiteral("00:00:00,000"));
    QCOMPARE(Child<QWidget>(&panel, "toolButton_PlaySwitch")->size(), QSize(32, 32));
    QCOMPARE(Child<QWidget>(&panel, "label_Time2")->size(), QSize(81, 32));
    for (const char *pszName : {"toolButton_PlaySwitch", "horizontalSlider", "toolButton_MuteSwitch", "toolButton_Volume"})
        QCOMPARE(Child<QWidget>(&panel, pszName)->focusPolicy(), Qt::NoFocus);

    // Play before any media: nothing.
    panel.slot_clickPlaySwitchButton();
    QCOMPARE(m_pFake->Count("run"), 0);
    QCOMPARE(startEdit.count(), 0);

    // A chosen file only shows the dark area.
    emit g_pSignalProxy->signal_SelectMediafile(QStringLiteral("/媒体/讲座 一.mp4"));
    QCOMPARE(g_strMediaFile, QStringLiteral("/媒体/讲座 一.mp4"));
    QVERIFY(Child<QWidget>(&panel, "fwidget")->isHidden());
    QVERIFY(pArea->isVisible());
    QCOMPARE(m_pFake->Count("run"), 0);

    g_dZoom = 1.5;
    panel.slot_clickPlaySwitchButton();
    QVERIFY(ZelvoTest::waitFor([this]() { return m_pFake->IsActive(); }, 3000));
    QVERIFY(IsPlayerRunning());
    QVERIFY(!IsPaused());
    QCOMPARE(startEdit.count(), 1);
    // The zoom that is in force when play starts is stored in the project settings.
    QCOMPARE(g_stProjectSetting.TimeScaleValue, 1.5);
    // Offscreen there is no X window: the player gets none (its dummy driver).
    const QSize size = pArea->SurfaceSize();
    // value(0) gives an empty string when no run was recorded, so the comparison fails with a
    // message instead of reading past the end of the list.
    QCOMPARE(m_pFake->Calls().filter("run").value(0),
             QStringLiteral("run /媒体/讲座 一.mp4 0 %1x%2").arg(size.width()).arg(size.height()));
    // The expected line above is built from this same size, so it would also match an area without
    // any layout; this check asks for a real one.
    QVERIFY(size.width() > 100 && size.height() > 100);
    QVERIFY(Child<QToolButton>(&panel, "toolButton_PlaySwitch")->styleSheet().contains("pause_normal.png"));
}

void TestVideoWidget::playPauseAndSpace()
{
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    QToolButton *pPlay = Child<QToolButton>(pPanel.get(), "toolButton_PlaySwitch");
    // Drops the calls of the start, so the list at the end holds just the three toggles.
    m_pFake->Clear();
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QVERIFY(IsPaused());
    QVERIFY(pPlay->styleSheet().contains("play_normal.png"));
    // The Space key anywhere in the window, and the hub's request (a double
    // click on the playing row), toggle it too.
    pPanel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pPanel.get()));
    QTest::keyClick(pPanel.get(), Qt::Key_Space);
    QVERIFY(!IsPaused());
    QVERIFY(pPlay->styleSheet().contains("pause_normal.png"));
    emit g_pSignalProxy->signal_noticeSpaceButton();
    QVERIFY(IsPaused());
    QCOMPARE(m_pFake->Calls(), (QStringList{"toggle", "toggle", "toggle"}));
    // Pausing and resuming act on the one run; no toggle may start a second player.
    QCOMPARE(m_pFake->iRuns, 1);
    pPanel.reset();
}

void TestVideoWidget::anotherFileWhileRunning()
{
    std::unique_ptr<VideoWidget> pPanel = StartedPanel(QStringLiteral("/media/first.mp4"));
    emit g_pSignalProxy->signal_SelectMediafile(QStringLiteral("/media/second.mp4"));
    QCOMPARE(g_strMediaFile, QStringLiteral("/media/second.mp4"));
    pPanel->slot_clickPlaySwitchButton();
    // While a player runs, the play button toggles it and does not open the newly chosen file,
    // although g_strMediaFile already names that file.
    QCOMPARE(m_pFake->iRuns, 1);
    // Index 0 is the volume call of the constructor, index 1 the run.
    QVERIFY(m_pFake->Calls().value(1).startsWith("run /media/first.mp4"));
    pPanel.reset();
}

void TestVideoWidget::positionReports_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("text");
    // All rows use a length of 120 s and the slider shows percent: 1.5 s is 1.25 % and gives 1,
    // 61.5 s is 51.25 % and gives 51.
    QTest::newRow("in the first") << 1.5 << 0 << "00:00:01,500" << 1 << "第一句";
    // A start time belongs to its subtitle, so exactly 10.0 already selects the second row.
    QTest::newRow("on a start") << 10.0 << 1 << "00:00:10,000" << 8 << "第二句";
    QTest::newRow("between") << 5.0 << -1 << "00:00:05,000" << 4 << "";
    // A time below zero counts as 0.0, which lies in the first subtitle because that one starts at
    // 0.0.
    QTest::newRow("negative") << -0.2 << 0 << "00:00:00,000" << 0 << "第一句";
    QTest::newRow("61.5 of 120") << 61.5 << -1 << "00:01:01,500" << 51 << "";
}

void TestVideoWidget::positionReports()
{
    QFETCH(double, t);
    QFETCH(int, row);
    QFETCH(QString, time);
    QFETCH(int, slider);
    QFETCH(QString, text);
    g_vecSrtList = {Item(0.0, 2.0, QStringLiteral("第一句")), Item(10.0, 12.5, QStringLiteral("第二句"))};
    // The play state is sent in drawing units of 100 a second times the zoom, so 200 a second
    // here. The row "on a start" gives position 2000, start 2000 and end 2500.
    g_dZoom = 2.0;
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    QSignalSpy state(g_pSignalProxy, SIGNAL(signal_noticePlayState(int, double, double, double)));
    m_pFake->Send(PlayEventPosition, t, 120.0);
    QVERIFY(ZelvoTest::waitFor([&]() { return state.count() == 1; }, 2000));
    const double dT = qMax(0.0, t);
    QCOMPARE(state[0][0].toInt(), row);
    QCOMPARE(state[0][1].toDouble(), 200.0 * dT);
    // Start and end are -1 when no subtitle covers the position.
    QCOMPARE(state[0][2].toDouble(), row < 0 ? -1.0 : 200.0 * SrtTimeToSeconds(g_vecSrtList[row].stStart));
    QCOMPARE(state[0][3].toDouble(), row < 0 ? -1.0 : 200.0 * SrtTimeToSeconds(g_vecSrtList[row].stEnd));
    QCOMPARE(Child<QLabel>(pPanel.get(), "label_Time1")->text(), time);
    QCOMPARE(Child<QLabel>(pPanel.get(), "label_Time2")->text(), QStringLiteral("00:02:00,000"));
    QCOMPARE(Child<QSlider>(pPanel.get(), "horizontalSlider")->value(), slider);
    QCOMPARE(Child<QLabel>(pPanel.get(), "label_Srt")->text(), text);
    // The project keeps plain seconds, without the zoom, and takes the corrected time rather than
    // a negative one.
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, dT);
    QCOMPARE(g_stProjectSetting.TotalTime, 120.0);
    QCOMPARE(g_dDuration, 120.0);

    // While paused, and while a project resumes, the reports are not passed on.
    SetPaused(true);
    m_pFake->Send(PlayEventPosition, 3.0, 120.0);
    // Leaves time for a signal that comes late, so that the unchanged count below means something.
    QTest::qWait(20);
    QCOMPARE(state.count(), 1);
    pPanel.reset();
}

void TestVideoWidget::longSubtitleElided()
{
    // Twelve parts of 11 characters and an ending of 4 make 136 characters, far wider than the
    // line in a panel of 640 pixels.
    QString strLong;
    for (int i = 0; i < 12; ++i)
        strLong += QStringLiteral("开头这一句字幕非常长，");
    strLong += QStringLiteral("到此结束");
    g_vecSrtList = {Item(0.0, 5.0, strLong)};
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    m_pFake->Send(PlayEventPosition, 1.0, 60.0);
    QLabel *pLine = Child<QLabel>(pPanel.get(), "label_Srt");
    const QString strShown = pLine->text();
    // The ellipsis has to stand in the middle: the checks after it ask for both the beginning and
    // the ending of the text.
    QVERIFY(strShown.contains(QChar(0x2026)));
    QVERIFY(strShown.startsWith(QStringLiteral("开头")));
    QVERIFY(strShown.endsWith(QStringLiteral("到此结束")));
    // Measured with the label's own font, so the check holds whatever font the machine offers.
    QVERIFY(pLine->fontMetrics().horizontalAdvance(strShown) <= pLine->width());
    // Past the subtitle the line is empty.
    m_pFake->Send(PlayEventPosition, 6.0, 60.0);
    QCOMPARE(pLine->text(), QString());
    pPanel.reset();
}

void TestVideoWidget::endOfMediaPausesOnce_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("at");
    // The two rows fix the edges of the rule. At a length of 125.4 s, 124.99 must not pause and
    // 125.0 must, although 0.4 s are left. At 4.0 s, 3.85 must not pause and 3.96 must, though it
    // never reaches second 4.
    QTest::newRow("125.4 s, second 125") << 125.4 << 124.99 << 125.0;
    // A whole-second length: the reports stop just short of the end.
    QTest::newRow("4 s, last report") << 4.0 << 3.85 << 3.96;
}

void TestVideoWidget::endOfMediaPausesOnce()
{
    QFETCH(double, duration);
    QFETCH(double, before);
    QFETCH(double, at);
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    m_pFake->Clear();
    m_pFake->Send(PlayEventPosition, before, duration);
    QCOMPARE(m_pFake->Count("toggle"), 0);
    QVERIFY(!IsPaused());
    m_pFake->Send(PlayEventPosition, at, duration);
    QCOMPARE(m_pFake->Count("toggle"), 1);
    QVERIFY(IsPaused());
    const QString strTotal = SecondsToSrtString(duration);
    // At the end both labels show the full length and not the last report: the first row reads
    // 00:02:05,400 after a report of 125.0.
    QCOMPARE(Child<QLabel>(pPanel.get(), "label_Time1")->text(), strTotal);
    QCOMPARE(Child<QLabel>(pPanel.get(), "label_Time2")->text(), strTotal);
    QCOMPARE(Child<QSlider>(pPanel.get(), "horizontalSlider")->value(), 100);
    QVERIFY(Child<QToolButton>(pPanel.get(), "toolButton_PlaySwitch")->styleSheet().contains("play_normal.png"));
    // A report sent before the pause took effect does not pause again.
    pPanel->slot_CallBackPlayPos(at + 0.01, duration);
    // The player knows only a toggle, so a second one would set it playing again after the end.
    QCOMPARE(m_pFake->Count("toggle"), 1);
    QVERIFY(IsPaused());
    pPanel.reset();
}

void TestVideoWidget::sliderClicks_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("at"); // fraction of the width
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("emitted"); // -1: nothing
    // At a width of 500 the click lands on x = 150, and 150 * 100 / 500 is 30.
    QTest::newRow("30 % while at 10") << 10 << 0.3 << int(Qt::LeftButton) << 30;
    // The bar already stands at the clicked value, so there is no signal and hence no needless
    // seek.
    QTest::newRow("same spot") << 30 << 0.3 << int(Qt::LeftButton) << -1;
    // The last pixel is 499, which gives 99.8 and is cut to 99: a click cannot reach 100.
    QTest::newRow("right end") << 10 << 1.0 << int(Qt::LeftButton) << 99;
    QTest::newRow("left end") << 50 << 0.0 << int(Qt::LeftButton) << 0;
    QTest::newRow("right button") << 10 << 0.3 << int(Qt::RightButton) << -1;
}

void TestVideoWidget::sliderClicks()
{
    QFETCH(int, value);
    QFETCH(double, at);
    QFETCH(int, button);
    QFETCH(int, emitted);
    QCOMPARE(MySlider::ValueAt(0, 100, 30, 100), 30);
    // A place beyond the width is held at the maximum, and a width of 0 gives the minimum without
    // a division.
    QCOMPARE(MySlider::ValueAt(0, 100, 120, 100), 100);
    QCOMPARE(MySlider::ValueAt(0, 100, 5, 0), 0);

    MySlider slider;
    slider.resize(500, 32);
    slider.setValue(value);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    QSignalSpy clicks(&slider, SIGNAL(signal_click(int)));
    // x equal to the width lies just outside the widget, so the right end is tried at the last
    // pixel inside it.
    const int x = qMin(slider.width() - 1, (int)(at * slider.width()));
    QTest::mouseClick(&slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(x, 16));
    if (emitted < 0) {
        QCOMPARE(clicks.count(), 0);
    } else {
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks[0][0].toInt(), emitted);
    }
}

void TestVideoWidget::sliderSeeks()
{
    // Without a player a click moves the bar only; with the WAV the time follows.
    VideoWidget panel;
    panel.resize(640, 400);
    MySlider *pSlider = Child<MySlider>(&panel, "horizontalSlider");
    // With 200 s one step of the slider is 2 s, so 30 stands for 00:01:00 in the checks below.
    g_dDuration = 200.0;
    emit pSlider->signal_click(25);
    QCOMPARE(pSlider->value(), 25);
    QCOMPARE(Child<QLabel>(&panel, "label_Time1")->text(), QStringLiteral("00:00:00,000"));
    g_strWavFile = QStringLiteral("/work/a.wav");
    emit pSlider->signal_click(30);
    QCOMPARE(Child<QLabel>(&panel, "label_Time1")->text(), QStringLiteral("00:01:00,000"));
    QCOMPARE(Child<QLabel>(&panel, "label_Time2")->text(), QStringLiteral("00:03:20,000"));
    QCOMPARE(m_pFake->Count("seek"), 0);

    // The first panel is still alive and listens to the same proxy, so the single seek and the
    // single signal below also show that the two do not answer twice.
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    pSlider = Child<MySlider>(pPanel.get(), "horizontalSlider");
    QSignalSpy moved(g_pSignalProxy, SIGNAL(signal_SliderposChanged(double)));
    m_pFake->Clear();
    emit pSlider->signal_click(30);
    QCOMPARE(m_pFake->Calls(), QStringList{"seek 0.3000"});
    QCOMPARE(moved.count(), 1);
    // The signal carries seconds, 0.3 of 200 s, while the player was given the ratio.
    QCOMPARE(moved[0][0].toDouble(), 60.0);

    // A drag seeks while the handle is held, and once more where it is let go.
    m_pFake->Clear();
    pSlider->setSliderDown(true);
    pSlider->setSliderPosition(40);
    pSlider->setSliderPosition(41);
    pSlider->setSliderDown(false);
    // Two moves with the handle down and one seek on release, which repeats the last value so that
    // the player ends up where the handle was let go.
    QCOMPARE(m_pFake->Calls(), (QStringList{"seek 0.4000", "seek 0.4100", "seek 0.4100"}));
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 82.0);
    // Moving without the handle held (the keyboard, a wheel) seeks nothing.
    m_pFake->Clear();
    // The slot is called while the handle is up, as happens when the value changes by other means
    // than a drag.
    pPanel->slot_SliderMoved(50);
    QCOMPARE(m_pFake->Count("seek"), 0);
    pPanel.reset();
}

void TestVideoWidget::zeroDurationGuards()
{
    VideoWidget panel;
    MySlider *pSlider = Child<MySlider>(&panel, "horizontalSlider");
    // With no length known a percentage would divide by zero; the bar must go to 0 instead. It is
    // set to 40 before each signal so that the 0 is seen to be a change.
    g_dDuration = 0.0;
    pSlider->setValue(40);
    emit g_pSignalProxy->signal_SpinposChanged(12.5);
    QCOMPARE(pSlider->value(), 0);
    // The position and its label follow even without a length; only the bar depends on it.
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 12.5);
    QCOMPARE(Child<QLabel>(&panel, "label_Time1")->text(), QStringLiteral("00:00:12,500"));
    pSlider->setValue(40);
    emit g_pSignalProxy->signal_NoticePausePos(12.5, 0.0);
    QCOMPARE(pSlider->value(), 0);
    g_dDuration = 50.0;
    emit g_pSignalProxy->signal_SpinposChanged(12.5);
    // With a length the same signal works normally: 12.5 of 50 s is 25 %.
    QCOMPARE(pSlider->value(), 25);
}

void TestVideoWidget::volumeLevels_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("volume"); // -1: outside, unchanged
    QTest::addColumn<int>("icon");
    // Each row is x, volume, icon. The values are the first and last pixel of every band: 0, 1 to
    // 6, 7 to 13, 14 to 19, 20 to 26 and 27 to 32, with -1 and 33 just outside. A shifted limit
    // therefore fails in a row of its own.
    const int table[][3] = {{-1, -1, -1}, {0, 0, 0},    {1, 25, 1},   {6, 25, 1},   {7, 40, 2},
                            {13, 40, 2},  {14, 64, 3},  {19, 64, 3},  {20, 90, 4},  {26, 90, 4},
                            {27, 128, 5}, {32, 128, 5}, {33, -1, -1}};
    for (const auto &row : table)
        QTest::newRow(qPrintable(QStringLiteral("x=%1").arg(row[0]))) << row[0] << row[1] << row[2];
}

void TestVideoWidget::volumeLevels()
{
    QFETCH(int, x);
    QFETCH(int, volume);
    QFETCH(int, icon);
    // No level uses -7, so an output that was left unwritten fails the comparison.
    int iVolume = -7;
    int iIcon = -7;
    QCOMPARE(CustomToolButton::LevelAt(x, &iVolume, &iIcon), volume >= 0);
    if (volume >= 0) {
        QCOMPARE(iVolume, volume);
        QCOMPARE(iIcon, icon);
    }
}

void TestVideoWidget::volumeDragAndMute()
{
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    CustomToolButton *pVolume = Child<CustomToolButton>(pPanel.get(), "toolButton_Volume");
    QToolButton *pMute = Child<QToolButton>(pPanel.get(), "toolButton_MuteSwitch");
    // With tracking on, the button gets moves without a pressed button as well, so it has to tell
    // those from a drag itself.
    QVERIFY(pVolume->hasMouseTracking());
    QSignalSpy clicked(pVolume, SIGNAL(clicked()));
    m_pFake->Clear();

    // Moving without pressing changes nothing.
    QTest::mouseMove(pVolume, QPoint(30, 16));
    QCOMPARE(m_pFake->Count("volume"), 0);

    // A drag from left to right steps through the levels.
    QTest::mousePress(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(2, 16));
    // One place in each of the five bands. The press at 2 sends nothing by itself: five moves,
    // five calls.
    for (int x : {3, 10, 16, 22, 30}) {
        // Built by hand so that the event states that the left button is held during the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 16), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pVolume, &move);
    }
    QCOMPARE(m_pFake->Calls(), (QStringList{"volume 25", "volume 40", "volume 64", "volume 90", "volume 128"}));
    QCOMPARE(pVolume->styleSheet(), QStringLiteral("border-image:url(:/image/main/volume_5.png)"));
    QCOMPARE(g_iSavedVolume, 128);
    // Released outside the button: the drag ends, the last level stays.
    QTest::mouseRelease(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(60, 16));
    // This move says that no button is held; if the drag were still on after the release outside,
    // the volume would drop to 40.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 16), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pVolume, &after);
    QCOMPARE(g_iSavedVolume, 128);
    QCOMPARE(clicked.count(), 0);

    // Muted, a new volume unmutes with that volume.
    m_pFake->Clear();
    QTest::mouseClick(pMute, Qt::LeftButton);
    QVERIFY(pMute->styleSheet().contains("mute_normal.png"));
    QTest::mousePress(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(10, 16));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 16), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pVolume, &move);
    QTest::mouseRelease(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(10, 16));
    // Muting sends 0; the new level then sends 40 twice, once as the level and once with the
    // unmuting.
    QCOMPARE(m_pFake->Calls(), (QStringList{"volume 0", "volume 40", "volume 40"}));
    QVERIFY(pMute->styleSheet().contains("unmute_normal.png"));

    // The very left edge: volume 0, saved 0, no unmute; unmuting restores 0.
    m_pFake->Clear();
    QTest::mouseClick(pMute, Qt::LeftButton);
    QTest::mousePress(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(0, 16));
    QMouseEvent edge(QEvent::MouseMove, QPointF(0, 16), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pVolume, &edge);
    QTest::mouseRelease(pVolume, Qt::LeftButton, Qt::NoModifier, QPoint(0, 16));
    QCOMPARE(g_iSavedVolume, 0);
    // The slash matters: "unmute_normal.png" also contains "mute_normal.png", so without it the
    // check would pass for either icon.
    QVERIFY(pMute->styleSheet().contains("/mute_normal.png"));
    QTest::mouseClick(pMute, Qt::LeftButton);
    // Muting, the edge and unmuting each send 0, the last because 0 is by now the saved volume.
    QCOMPARE(m_pFake->Calls(), (QStringList{"volume 0", "volume 0", "volume 0"}));

    // Without a player the button changes nothing.
    pPanel.reset();
    CustomToolButton button;
    button.resize(32, 32);
    // A button of its own has no panel to reset the flag, so it is cleared here; the move at 20
    // would otherwise set 90.
    SetPlayerRunning(false);
    m_pFake->Clear();
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
    QMouseEvent idle(QEvent::MouseMove, QPointF(20, 16), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &idle);
    QCOMPARE(m_pFake->Count("volume"), 0);
    QCOMPARE(g_iSavedVolume, 0);
}

void TestVideoWidget::fileNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "/media/lecture.mp4" << true;
    QTest::newRow("chinese and spaces") << "/媒体/第一 讲 课程.mkv" << true;
    QTest::newRow("several dots") << "/media/a.b.c.mp4" << true;
    QTest::newRow("no suffix") << "/media/recording" << true;
    // Nothing is left before the first dot, and such a name is refused.
    QTest::newRow("dot first") << "/media/.hidden.mp4" << false;
    QTest::newRow("question mark") << "/media/what?.mp4" << false;
    QTest::newRow("colon") << "/media/a:b.mp4" << false;
    QTest::newRow("backslash") << "/media/a\\b.mp4" << false;
    // Only the part before the dot is examined, so the bar in the suffix does not matter.
    QTest::newRow("refused char after the dot") << "/media/ok.a|b" << true;
    // GBK trail bytes 0x5C and 0x7C: the name itself holds no refused character.
    QTest::newRow("trail bytes 5C and 7C") << QStringLiteral("/媒体/東京 億.mp4") << true;
}

void TestVideoWidget::fileNames()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(IsValidPickedFileName(path), valid);
}

void TestVideoWidget::drops()
{
    VideoSelectWidget area;
    area.resize(400, 300);
    QVERIFY(area.acceptDrops());
    QSignalSpy chosen(g_pSignalProxy, SIGNAL(signal_SelectMediafile(QString)));

    // Text without a URL list is not taken.
    QMimeData text;
    text.setText(QStringLiteral("/media/a.mp4"));
    QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enterText);
    QVERIFY(!enterText.isAccepted());

    // Two files: both announced, in order; a URL without a local file is skipped.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/一.mp4")), QUrl(QStringLiteral("https://example.invalid/x.mp4")),
                   QUrl::fromLocalFile(QStringLiteral("/media/two.wav"))});
    QDragEnterEvent enterFiles(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enterFiles);
    QVERIFY(enterFiles.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &drop);
    // Three URLs but two signals: the web address has no local path and is passed over without a
    // notice.
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen[0][0].toString(), QStringLiteral("/media/一.mp4"));
    QCOMPARE(chosen[1][0].toString(), QStringLiteral("/media/two.wav"));

    // A refused name: the notice, and the rest of the drop is ignored.
    chosen.clear();
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/a.mp4")), QUrl::fromLocalFile(QStringLiteral("/media/.b.mp4")),
                   QUrl::fromLocalFile(QStringLiteral("/media/c.mp4"))});
    QString strTip;
    // Prepared before the drop, because the notice opens inside the sendEvent call and would hold
    // it there.
    AnswerNotice(&strTip);
    // A drop reaches the widget that took the drag's entry.
    QDragEnterEvent enterMixed(QPoint(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enterMixed);
    QDropEvent dropMixed(QPointF(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &dropMixed);
    QCOMPARE(strTip, QStringLiteral("非法的文件名!"));
    // The file before the refused one stays announced; the one after it is not, although its name
    // is fine.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen[0][0].toString(), QStringLiteral("/media/a.mp4"));
}

void TestVideoWidget::filePicker()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strGood = dir.path() + QStringLiteral("/讲座 一.MP4");
    const QString strBad = dir.path() + QStringLiteral("/.notes.txt");
    // Both files are really created, so that the dialog is given paths that exist.
    for (const QString &strPath : {strGood, strBad}) {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(VideoSelectWidget::MediaFilter().startsWith(QStringLiteral("音视频文件 (*.avi *.mp4")));
    QVERIFY(VideoSelectWidget::MediaFilter().endsWith(QStringLiteral(";;所有文件 (*)")));

    VideoSelectWidget area;
    QSignalSpy chosen(g_pSignalProxy, SIGNAL(signal_SelectMediafile(QString)));
    g_strLastFolder = QStringLiteral("/somewhere");
    // The stored setting starts out different from the folder that will be picked, so reading it
    // back later proves that it was written.
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);

    // Cancelled: nothing changes, not even the folder.
    {
        EditorTest::ModalScript script({"reject"});
        area.slot_dragLabelclick();
        QCOMPARE(script.count(), 1);
        QCOMPARE(script.seen().at(0).kind, QStringLiteral("QFileDialog"));
        QCOMPARE(script.seen().at(0).title, QStringLiteral("打开音视频文件"));
    }
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(g_strLastFolder, QStringLiteral("/somewhere"));

    {
        EditorTest::ModalScript script({"file:" + strGood});
        area.slot_dragLabelclick();
        QCOMPARE(script.count(), 1);
    }
    // The spy is not cleared between the steps: 0 after the cancelled dialog, 1 here, and still 1
    // after the refused name.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen[0][0].toString(), strGood);
    QCOMPARE(g_strLastFolder, dir.path());
    QCOMPARE(ReadSetting(QStringLiteral("/BaseSet/FolderPath")), dir.path());

    // A refused name: the folder is remembered, the file is not announced.
    g_strLastFolder = QStringLiteral("/somewhere");
    {
        EditorTest::ModalScript script({"file:" + strBad, "ok"});
        area.slot_dragLabelclick();
        // Two windows in turn, the dialog and then the notice, in the order of the script's
        // answers.
        QCOMPARE(script.count(), 2);
        QCOMPARE(script.seen().at(1).tip, QStringLiteral("非法的文件名!"));
        QCOMPARE(script.seen().at(1).buttons, QStringList{QStringLiteral("好的")});
    }
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(g_strLastFolder, dir.path());
}

void TestVideoWidget::projectResume_data()
{
    QTest::addColumn<double>("saved");
    QTest::addColumn<double>("total");  // in the project
    QTest::addColumn<double>("opened"); // the player's duration
    QTest::addColumn<QString>("start"); // what the player is asked for
    QTest::addColumn<QString>("time1");
    QTest::addColumn<QString>("time2");
    QTest::addColumn<int>("slider");
    QTest::addColumn<bool>("video"); // the resume waits for the picture
    QTest::newRow("61.5 of 120") << 61.5 << 120.0 << 120.0 << "start paused 61.500" << "00:01:01,500"
                                 << "00:02:00,000" << 51 << false;
    QTest::newRow("video") << 61.5 << 120.0 << 120.0 << "start paused 61.500" << "00:01:01,500" << "00:02:00,000"
                           << 51 << true;
    // Saved before it was ever played: the player's own duration is used.
    QTest::newRow("at 0, total 0") << 0.0 << 0.0 << 80.0 << "start paused 0.000" << "00:00:00,000"
                                   << "00:01:20,000" << 0 << false;
    // The project holds no length, so the player's 80 s are used: 30 of 80 is 37.5 %, which is
    // rounded up to 38.
    QTest::newRow("at 30, total 0") << 30.0 << 0.0 << 80.0 << "start paused 30.000" << "00:00:30,000"
                                    << "00:01:20,000" << 38 << true;
    // A duration the container does not know: no division by it.
    QTest::newRow("unknown duration") << 10.0 << 0.0 << -9.2e12 << "start paused 10.000" << "00:00:10,000"
                                      << "00:00:00,000" << 0 << false;
}

void TestVideoWidget::projectResume()
{
    QFETCH(double, saved);
    QFETCH(double, total);
    QFETCH(double, opened);
    QFETCH(QString, start);
    QFETCH(QString, time1);
    QFETCH(QString, time2);
    QFETCH(int, slider);
    QFETCH(bool, video);
    if (video)
        m_pFake->stats.iShowMode = 0;
    VideoWidget panel;
    panel.resize(640, 400);
    panel.show();
    g_strMediaFile = QStringLiteral("/media/project.mp4");
    g_stProjectSetting.CurrentPlayPos = saved;
    g_stProjectSetting.TotalTime = total;
    QSignalSpy layer(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)));
    QSignalSpy pausePos(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)));
    QSignalSpy positions(g_pSignalProxy, SIGNAL(signal_noticePlayState(int, double, double, double)));
    // Removes the constructor's volume call, so index 0 below is the first call of the resume
    // itself.
    m_pFake->Clear();
    emit g_pSignalProxy->signal_loadProject();
    QVERIFY(ZelvoTest::waitFor([this]() { return m_pFake->IsActive(); }, 3000));
    // The player is asked to open paused at the saved position before it runs.
    QCOMPARE(m_pFake->Calls().value(0), start);
    QVERIFY(m_pFake->Calls().value(1).startsWith(QStringLiteral("run /media/project.mp4")));
    QVERIFY(g_bLoadingProject);
    QVERIFY(IsPlayerRunning());
    QVERIFY(IsPaused());
    QVERIFY(Child<QToolButton>(&panel, "toolButton_PlaySwitch")->styleSheet().contains("play_normal.png"));
    // It waits for the player's opened event, not for a fixed time.
    QTest::qWait(150);
    QCOMPARE(layer.count(), 0);

    m_pFake->Send(PlayEventOpened, 0.0, opened);
    if (video) {
        // A picture from before the saved position: it waits on.
        m_pFake->stats.iPicturesShown = 1;
        m_pFake->stats.dPosition = 0.0;
        QTest::qWait(100);
        // For a place below 0.1 s the picture at 0.0 would already do. The video rows resume at
        // 61.5 and 30, so here the notice has to stay until dPosition is moved to the saved time.
        QCOMPARE(layer.count(), saved < 0.1 ? 1 : 0);
        m_pFake->stats.dPosition = saved;
    }
    QVERIFY(ZelvoTest::waitFor([&]() { return layer.count() == 1; }, 2000));
    QCOMPARE(layer[0][0].toBool(), false);
    QVERIFY(!g_bLoadingProject);
    QVERIFY(IsPaused());
    // Nothing was played, sought or paused by the panel: the player did it.
    QCOMPARE(m_pFake->Count("toggle"), 0);
    QCOMPARE(m_pFake->Count("seek"), 0);
    QCOMPARE(m_pFake->Count("volume"), 0);
    QCOMPARE(positions.count(), 0);
    QCOMPARE(pausePos.count(), 1);
    QCOMPARE(Child<QLabel>(&panel, "label_Time1")->text(), time1);
    QCOMPARE(Child<QLabel>(&panel, "label_Time2")->text(), time2);
    QCOMPARE(Child<QSlider>(&panel, "horizontalSlider")->value(), slider);
    // Reports that come while it stands paused change nothing.
    m_pFake->Send(PlayEventPosition, saved + 0.03, 120.0);
    QCOMPARE(positions.count(), 0);
    // Play goes on from there.
    panel.slot_clickPlaySwitchButton();
    // One toggle is enough to play: panel and player both stood paused, so they stay in step.
    QCOMPARE(m_pFake->Count("toggle"), 1);
    QVERIFY(!IsPaused());
    QVERIFY(Child<QToolButton>(&panel, "toolButton_PlaySwitch")->styleSheet().contains("pause_normal.png"));
}

void TestVideoWidget::unplayableFileKeepsEditor()
{
    // Also during a project resume: the loading notice goes away.
    m_pFake->bFailAtOnce = true;
    VideoWidget panel;
    panel.resize(640, 400);
    panel.show();
    g_strMediaFile = QStringLiteral("/media/notes.txt");
    QSignalSpy back(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    QSignalSpy layer(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)));
    QString strTip;
    AnswerNotice(&strTip);
    emit g_pSignalProxy->signal_loadProject();
    QVERIFY(ZelvoTest::waitFor([&]() { return !strTip.isEmpty(); }, 3000));
    QCOMPARE(strTip, QStringLiteral("无法播放该文件!"));
    // Unlike a requested quit, a failed file must not lead back to the first page, so the work in
    // the editor stays open.
    QCOMPARE(back.count(), 0);
    QCOMPARE(layer.count(), 1);
    QVERIFY(!IsPlayerRunning());
    QVERIFY(!g_bLoadingProject);
    QVERIFY(Child<QToolButton>(&panel, "toolButton_PlaySwitch")->styleSheet().contains("play_normal.png"));

    // The play button tries again with a new player.
    strTip.clear();
    // The earlier answer served one window only, so the second notice needs a new one.
    AnswerNotice(&strTip);
    panel.slot_clickPlaySwitchButton();
    QVERIFY(ZelvoTest::waitFor([&]() { return !strTip.isEmpty(); }, 3000));
    QCOMPARE(m_pFake->iRuns, 2);
    QCOMPARE(back.count(), 0);
}

void TestVideoWidget::requestedQuitReturns()
{
    // The editor's close asks the player to quit (as the title bar does).
    QCOMPARE(VideoWidget::RequestQuit(), -1); // no player
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    QSignalSpy back(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    QCOMPARE(VideoWidget::RequestQuit(), 0);
    // An end that was asked for leads back to the first page, without the notice an unplayable
    // file brings.
    QVERIFY(ZelvoTest::waitFor([&]() { return back.count() == 1; }, 2000));
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());
    pPanel.reset();
    // Destroying the panel after its player has ended must not send the signal a second time.
    QCOMPARE(back.count(), 1);
}

void TestVideoWidget::destroyWhileRunning()
{
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    QSignalSpy back(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    QElapsedTimer clock;
    clock.start();
    pPanel.reset();
    QVERIFY(clock.elapsed() < 1000);
    // The destructor returns only after the run has ended, so no play thread is left working on a
    // panel that is gone.
    QVERIFY(!m_pFake->IsActive());
    QCOMPARE(m_pFake->Count("quit"), 1);
    QTest::qWait(20);
    // The end of a player whose panel is gone reaches nobody.
    QCOMPARE(back.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestVideoWidget::destroyWithHungPlayer()
{
    m_pFake->bIgnoreQuit = true;
    std::unique_ptr<VideoWidget> pPanel = StartedPanel();
    QElapsedTimer clock;
    clock.start();
    pPanel.reset();
    const qint64 iWaited = clock.elapsed();
    // The destructor waits its full time for the player and then gives up. The 50 ms below the
    // limit allow for timer inaccuracy, the 1000 ms above it for a slow machine.
    QVERIFY2(iWaited >= VideoWidget::kQuitWaitMs - 50 && iWaited < VideoWidget::kQuitWaitMs + 1000,
             qPrintable(QString::number(iWaited)));
    // The panel is gone while its player still sleeps in FakeRun.
    QVERIFY(m_pFake->IsActive());
    // The player ends later: its events reach no panel, its thread goes by itself.
    {
        // The destructor's request has already set bQuit, so clearing bIgnoreQuit makes the wait
        // condition true. The notify is still needed, since the thread sleeps until it is woken.
        std::lock_guard<std::mutex> lock(m_pFake->mtx);
        m_pFake->bIgnoreQuit = false;
        m_pFake->cv.notify_all();
    }
    // The run has to end inside this test, because cleanup deletes the object whose mutex and
    // condition it uses.
    QVERIFY(ZelvoTest::waitFor([this]() { return !m_pFake->IsActive(); }, 2000));
    // bActive turns false before the finished event is sent, so this leaves time for the event to
    // go out and for any wrong reaction to show.
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());
}

ZELVO_TEST_MAIN(TestVideoWidget)
#include "test_videowidget.moc"
