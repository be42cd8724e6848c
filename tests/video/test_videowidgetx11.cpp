// The player panel with the real player in a real X server (run under Xvfb):
// the picture in the panel's own native window, a resize that re-centres it,
// play, pause and a seek through the panel's controls, an unplayable file.
#include "core/globals.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "editor/maincontentwidget.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "core/settings.h"
#include "tests/shell/editortestutil.h"
#include "tests/support/testsupport.h"
#include "tests/video/framenumber.h"
#include "video/myslider.h"
#include "video/playerengine.h"
#include "video/videoarea.h"
#include "video/videowidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

Display *s_pDisplay = nullptr;

// Pixel x, y of an image as 0xRRGGBB.
uint32_t ImagePixel(XImage *pImage, int x, int y)
{
    const unsigned long uPixel = XGetPixel(pImage, x, y);
    auto channel = [&](unsigned long uMask) {
        if (!uMask)
            return 0u;
        int iShift = 0;
        while (!((uMask >> iShift) & 1))
            ++iShift;
        return (unsigned)((((uPixel & uMask) >> iShift) * 255) / (uMask >> iShift));
    };
    return (channel(pImage->red_mask) << 16) | (channel(pImage->green_mask) << 8) | channel(pImage->blue_mask);
}

// One pixel of a window as 0xRRGGBB, or -1.
long ReadPixel(unsigned long window, int x, int y)
{
    XImage *pImage = XGetImage(s_pDisplay, (Window)window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return -1;
    const long lColour = ImagePixel(pImage, 0, 0);
    XDestroyImage(pImage);
    return lColour;
}

bool IsRed(long c)
{
    return c >= 0 && ((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) < 60 && (c & 0xff) < 60;
}

// Waits until the pixel is red (or, with bRed false, not red); the time it took in ms, or -1.
qint64 WaitPixel(unsigned long window, int x, int y, bool bRed, int iTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < iTimeoutMs) {
        if (IsRed(ReadPixel(window, x, y)) == bRed)
            return clock.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(5);
    }
    return -1;
}

// The frame number a numbered clip shows in the window now, or -1.
int ShownFrameNumber(unsigned long window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(s_pDisplay, (Window)window, &attributes) || attributes.width < 24)
        return -1;
    XImage *pImage = XGetImage(s_pDisplay, (Window)window, 0, attributes.height / 2, attributes.width, 1, AllPlanes,
                               ZPixmap);
    if (!pImage)
        return -1;
    std::vector<uint32_t> row(attributes.width);
    for (int x = 0; x < attributes.width; ++x)
        row[x] = ImagePixel(pImage, x, 0);
    XDestroyImage(pImage);
    return PlayerTestKit::FrameNumberOfRow(row.data(), attributes.width);
}

// Waits until the window shows frame iFrame +- 1; the frame last seen.
int WaitForFrame(unsigned long window, int iFrame, int iTimeoutMs)
{
    int iSeen = -1;
    ZelvoTest::waitFor(
        [&]() {
            iSeen = ShownFrameNumber(window);
            return std::abs(iSeen - iFrame) <= 1;
        },
        iTimeoutMs);
    return iSeen;
}

// A player panel filling a shown window of 680 x 420.
VideoWidget *ShowPanelIn(QWidget &host)
{
    QVBoxLayout *pLayout = new QVBoxLayout(&host);
    VideoWidget *pPanel = new VideoWidget;
    pLayout->addWidget(pPanel);
    host.resize(680, 420);
    host.show();
    return pPanel;
}

// With ZELVO_SCREENSHOT=prefix, a picture of the screen as prefix-name.png (to look at).
void Screenshot(const char *pszName)
{
    if (qEnvironmentVariableIsSet("ZELVO_SCREENSHOT"))
        QProcess::execute("import", {"-window", "root", qEnvironmentVariable("ZELVO_SCREENSHOT") + "-" + pszName + ".png"});
}

} // namespace

class TestVideoWidgetX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictureResizeAndControls();
    void unplayableFile();
    void projectResume();
    void noSoundDevice();
    void inTheEditor();

private:
    QString MakeClip(const QString &strName, const QString &strArgs);
    QString NumberedClip();
    QTemporaryDir m_dir;
};

QString TestVideoWidgetX11::MakeClip(const QString &strName, const QString &strArgs)
{
    const QString strPath = m_dir.path() + "/" + strName;
    QStringList args = {"-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    args << strArgs.split(' ', Qt::SkipEmptyParts) << strPath;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QString();
    return strPath;
}

// 20 s at 25 fps whose pictures carry their frame number, key frames 10 s
// apart (a saved position in the middle of a group), with sound.
QString TestVideoWidgetX11::NumberedClip()
{
    const QString strPath = m_dir.path() + "/numbered.mp4";
    if (QFile::exists(strPath))
        return strPath;
    return MakeClip("numbered.mp4", "-f lavfi -i " + QString::fromStdString(PlayerTestKit::NumberedPictures(25, 20, "640x360")) +
                                        " -f lavfi -i sine=f=440:r=44100:d=20 -c:v libx264 -preset veryfast "
                                        "-x264-params keyint=250:min-keyint=250:scenecut=0 -c:a aac -shortest");
}

void TestVideoWidgetX11::initTestCase()
{
    // The real X11 video driver, not the dummy one of the headless tests.
    unsetenv("SDL_VIDEODRIVER");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    s_pDisplay = XOpenDisplay(nullptr);
    QVERIFY(s_pDisplay);
    QVERIFY(m_dir.isValid());
    // Settings and the project list in this run's own folder, not shared
    // with the other test programs.
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
}

void TestVideoWidgetX11::cleanupTestCase()
{
    if (s_pDisplay)
        XCloseDisplay(s_pDisplay);
}

void TestVideoWidgetX11::pictureResizeAndControls()
{
    const QString strClip = MakeClip("红色 片段.mp4", "-f lavfi -i color=c=red:s=320x240:r=25:d=20 -f lavfi -i "
                                                   "sine=f=440:r=44100:d=20 -c:v libx264 -preset ultrafast "
                                                   "-g 25 -pix_fmt yuv420p -c:a aac -shortest");
    QVERIFY(!strClip.isEmpty());
    QWidget host;
    QVBoxLayout *pLayout = new QVBoxLayout(&host);
    pLayout->setContentsMargins(0, 0, 0, 0);
    VideoWidget *pPanel = new VideoWidget;
    pLayout->addWidget(pPanel);
    host.resize(680, 420);
    host.move(0, 0);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    emit g_pSignalProxy->signal_SelectMediafile(strClip);
    VideoArea *pArea = pPanel->findChild<VideoArea *>("label_video");
    QToolButton *pPlay = pPanel->findChild<QToolButton *>("toolButton_PlaySwitch");
    QVERIFY(pArea && pPlay);

    // The red picture in the panel's own window within 1 s of the click.
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QVERIFY(pArea->IsSurface());
    const unsigned long window = (unsigned long)pArea->winId();
    QVERIFY(window != 0);
    // Only the video area has a window of its own.
    QVERIFY(!pPanel->internalWinId());
    QVERIFY(!pPanel->findChild<QWidget *>("label_Srt")->internalWinId());
    const qint64 iFirst = WaitPixel(window, pArea->width() / 2, pArea->height() / 2, true, 1000);
    QVERIFY2(iFirst >= 0, "no red centre within 1 s");
    qInfo("red centre after %lld ms", iFirst);

    // Wider: the picture is centred anew within 200 ms; the old place turns dark.
    const int iOldCentre = pArea->width() / 2;
    host.resize(1500, 420);
    QVERIFY(ZelvoTest::waitFor([&]() { return pArea->width() > 1300; }, 2000));
    QElapsedTimer resized;
    resized.start();
    const int iNewCentre = pArea->width() / 2;
    const int iLeft = qMax(5, iOldCentre - pArea->height() * 2 / 3);
    qint64 iCentred = -1;
    while (resized.elapsed() < 200) {
        if (IsRed(ReadPixel(window, iNewCentre, pArea->height() / 2)) &&
            !IsRed(ReadPixel(window, iLeft, pArea->height() / 2))) {
            iCentred = resized.elapsed();
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY2(iCentred >= 0, "not centred within 200 ms");
    qInfo("centred %lld ms after the resize", iCentred);

    // Playing: the position moves. Pause: it holds. A click at 50 % of the
    // seek bar, then play: it goes on from the middle.
    QVERIFY(ZelvoTest::waitFor([]() { return g_stProjectSetting.CurrentPlayPos > 0.8; }, 3000));
    QVERIFY(g_dDuration > 19.0 && g_dDuration < 21.0);
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QVERIFY(IsPaused());
    QTest::qWait(150);
    const double dPaused = g_stProjectSetting.CurrentPlayPos;
    QTest::qWait(600);
    QVERIFY2(qAbs(g_stProjectSetting.CurrentPlayPos - dPaused) < 0.05,
             qPrintable(QString("%1 -> %2").arg(dPaused).arg(g_stProjectSetting.CurrentPlayPos)));
    MySlider *pSlider = pPanel->findChild<MySlider *>("horizontalSlider");
    QTest::mouseClick(pSlider, Qt::LeftButton, Qt::NoModifier, QPoint(pSlider->width() / 2, pSlider->height() / 2));
    QCOMPARE(pSlider->value(), 50);
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QVERIFY(!IsPaused());
    QVERIFY(ZelvoTest::waitFor(
        []() {
            const double d = g_stProjectSetting.CurrentPlayPos;
            return d > 0.5 * g_dDuration - 0.3 && d < 0.5 * g_dDuration + 1.5;
        },
        2000));
    const double dAfterSeek = g_stProjectSetting.CurrentPlayPos;
    QVERIFY(ZelvoTest::waitFor([&]() { return g_stProjectSetting.CurrentPlayPos > dAfterSeek + 0.2; }, 3000));
    QVERIFY(IsRed(ReadPixel(window, pArea->width() / 2, pArea->height() / 2)));

    Screenshot("playing");

    // The editor asks for the quit: the player ends and says so on the hub.
    QSignalSpy back(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    QElapsedTimer quit;
    quit.start();
    QCOMPARE(PlayerRequestQuit(), 0);
    QVERIFY(ZelvoTest::waitFor([&]() { return back.count() == 1; }, 1000));
    qInfo("ended %lld ms after the quit request", quit.elapsed());
}

void TestVideoWidgetX11::unplayableFile()
{
    const QString strText = m_dir.path() + "/notes.mp4";
    QFile file(strText);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is a text file, not a video\n");
    file.close();

    QWidget host;
    VideoWidget *pPanel = ShowPanelIn(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(100);
    Screenshot("empty");
    emit g_pSignalProxy->signal_SelectMediafile(strText);
    QSignalSpy back(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    QString strTip;
    ZelvoTest::answerNextModal([&](QWidget *modal) {
        if (QLabel *tip = modal->findChild<QLabel *>("label_tip"))
            strTip = tip->text();
        QMetaObject::invokeMethod(modal, "slot_clickOkButton");
    });
    pPanel->slot_clickPlaySwitchButton();
    QVERIFY(ZelvoTest::waitFor([&]() { return !strTip.isEmpty(); }, 5000));
    QCOMPARE(strTip, QStringLiteral("无法播放该文件!"));
    QCOMPARE(back.count(), 0);
    QVERIFY(host.isVisible());
    QVERIFY(!IsPlayerRunning());
}

// An opened project: the player opens paused at the saved position, shows
// its picture there without playing on, and plays on from it.
void TestVideoWidgetX11::projectResume()
{
    const QString strClip = NumberedClip();
    QVERIFY(!strClip.isEmpty());
    QWidget host;
    VideoWidget *pPanel = ShowPanelIn(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    g_strMediaFile = strClip;
    g_stProjectSetting = _ProjectSetting();
    g_stProjectSetting.CurrentPlayPos = 12.0;
    g_stProjectSetting.TotalTime = 20.0;
    QSignalSpy layer(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)));
    emit g_pSignalProxy->signal_loadProject();
    QVERIFY(ZelvoTest::waitFor([&]() { return layer.count() == 1; }, 10000));
    QVERIFY(IsPaused());
    QCOMPARE(pPanel->findChild<QLabel *>("label_Time1")->text(), QStringLiteral("00:00:12,000"));
    QCOMPARE(pPanel->findChild<MySlider *>("horizontalSlider")->value(), 60);
    // The picture of 12 s (frame 300), and it stays there.
    const unsigned long window = (unsigned long)pPanel->findChild<VideoArea *>("label_video")->winId();
    const int iShown = WaitForFrame(window, 300, 5000);
    QVERIFY2(qAbs(iShown - 300) <= 1, qPrintable(QString("frame %1 shown, not 300").arg(iShown)));
    QTest::qWait(300);
    QCOMPARE(ShownFrameNumber(window), iShown);
    QCOMPARE(pPanel->findChild<QLabel *>("label_Time1")->text(), QStringLiteral("00:00:12,000"));
    Screenshot("resumed");
    QTest::mouseClick(pPanel->findChild<QToolButton *>("toolButton_PlaySwitch"), Qt::LeftButton);
    QVERIFY(ZelvoTest::waitFor([]() { return g_stProjectSetting.CurrentPlayPos > 12.5; }, 5000));
    QVERIFY(g_stProjectSetting.CurrentPlayPos < 14.0);
}

// SDL's sound refused (no such driver, as on a machine without sound): the
// file plays its pictures at the pace of the wall clock, and no message
// says it cannot be played.
void TestVideoWidgetX11::noSoundDevice()
{
    const QString strClip = NumberedClip();
    QVERIFY(!strClip.isEmpty());
    const QByteArray baDriver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    QWidget host;
    VideoWidget *pPanel = ShowPanelIn(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    g_stProjectSetting = _ProjectSetting();
    emit g_pSignalProxy->signal_SelectMediafile(strClip);
    // A message box would be closed (and told) by this watch.
    QString strModal;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&]() {
        if (QWidget *pModal = QApplication::activeModalWidget()) {
            strModal = pModal->metaObject()->className();
            pModal->close();
        }
    });
    watch.start(50);
    pPanel->slot_clickPlaySwitchButton();
    QVERIFY(ZelvoTest::waitFor([]() { return g_stProjectSetting.CurrentPlayPos > 0.5; }, 5000));
    QElapsedTimer clock;
    clock.start();
    const double dFrom = g_stProjectSetting.CurrentPlayPos;
    const unsigned long window = (unsigned long)pPanel->findChild<VideoArea *>("label_video")->winId();
    QVERIFY(ZelvoTest::waitFor([&]() { return clock.elapsed() >= 2000; }, 3000));
    const double dRate = (g_stProjectSetting.CurrentPlayPos - dFrom) / (clock.elapsed() / 1000.0);
    QVERIFY2(qAbs(dRate - 1.0) <= 0.1, qPrintable(QString("positions at %1 x the wall clock").arg(dRate)));
    const int iFrame = ShownFrameNumber(window);
    QVERIFY2(qAbs(iFrame - g_stProjectSetting.CurrentPlayPos * 25) <= 5,
             qPrintable(QString("frame %1 at %2 s").arg(iFrame).arg(g_stProjectSetting.CurrentPlayPos)));
    QVERIFY(IsPlayerRunning());
    QVERIFY2(strModal.isEmpty(), qPrintable(strModal));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(PlayerRequestQuit(), 0);
    QVERIFY(ZelvoTest::waitFor([]() { return PlayerRequestQuit() != 0; }, 2000));
    qputenv("SDL_AUDIODRIVER", baDriver);
}

// The panel in the editor's content area, with the start window that opens
// and closes the editor: an unplayable file keeps the editor open with its
// message; the picture plays; the editor's close while playing ends the
// player and shows the start window within 1 s; an opened project resumes
// paused at its saved position.
void TestVideoWidgetX11::inTheEditor()
{
    const QString strClip = MakeClip("lecture.mp4", "-f lavfi -i testsrc2=s=640x360:r=25:d=20,drawbox=x=240:y=130:w=160:"
                                                    "h=100:color=red:t=fill -f lavfi -i sine=f=330:r=44100:d=20 "
                                                    "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac");
    QVERIFY(!strClip.isEmpty());
    const QString strText = m_dir.path() + "/notes.mp4";
    QVERIFY(QFile::exists(strText));
    WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
    SubtitleProjectPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    emit g_pSignalProxy->signal_NoticeNewProject();
    QPointer<MainWidget> pEditor = qobject_cast<MainWidget *>(page.EditorWindow());
    QVERIFY(pEditor);
    QVERIFY(QTest::qWaitForWindowExposed(pEditor.data()));
    QVERIFY(!page.isVisible());
    VideoWidget *pPanel = pEditor->ContentWidget()->findChild<VideoWidget *>("widget_video");
    QVERIFY(pPanel);
    QToolButton *pPlay = pPanel->findChild<QToolButton *>("toolButton_PlaySwitch");

    // An unplayable file: a message, the editor stays.
    emit g_pSignalProxy->signal_SelectMediafile(strText);
    {
        EditorTest::ModalScript script({"ok"});
        QTest::mouseClick(pPlay, Qt::LeftButton);
        QVERIFY(ZelvoTest::waitFor([&]() { return script.count() == 1; }, 5000));
        QCOMPARE(script.seen().at(0).tip, QStringLiteral("无法播放该文件!"));
        QTest::qWait(100);
    }
    QVERIFY(pEditor && pEditor->isVisible());
    QVERIFY(!page.isVisible());
    QVERIFY(!IsPlayerRunning());

    // Another file (the editor's open command): it plays.
    emit g_pSignalProxy->signal_SelectMediafile(strClip);
    VideoArea *pArea = pPanel->findChild<VideoArea *>("label_video");
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QVERIFY2(WaitPixel(pArea->winId(), pArea->width() / 2, pArea->height() / 2, true, 1000) >= 0,
             "no red centre within 1 s");
    QVERIFY(ZelvoTest::waitFor([]() { return g_stProjectSetting.CurrentPlayPos > 2.0; }, 4000));
    QCOMPARE(pPanel->findChild<QLabel *>("label_Time2")->text(), QStringLiteral("00:00:20,000"));
    Screenshot("editor");

    // Space anywhere in the editor window toggles the pause.
    pEditor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pEditor.data()));
    QWidget *pList = pEditor->ContentWidget()->findChild<QWidget *>("widget_srtlist");
    QVERIFY(pList);
    QTest::keyClick(pList, Qt::Key_Space);
    QVERIFY(IsPaused());
    QTest::keyClick(pEditor.data(), Qt::Key_Space);
    QVERIFY(!IsPaused());

    // The close while playing ("不保存"): back to the start window within 1 s.
    QElapsedTimer clock;
    {
        EditorTest::ModalScript script({"cancel"});
        clock.start();
        pEditor->TitleWidget()->slot_clickCloseButton();
        QCOMPARE(script.count(), 1);
    }
    QVERIFY(ZelvoTest::waitFor([&]() { return page.isVisible() && !pEditor; }, 1000));
    qInfo("start window back %lld ms after the close", clock.elapsed());
    QVERIFY(!IsPlayerRunning());

    // An opened project: the loading notice, then paused at 12 s of 20.
    g_stProjectSetting = _ProjectSetting();
    g_stProjectSetting.MultimediaFile = NumberedClip();
    g_stProjectSetting.CurrentPlayPos = 12.0;
    g_stProjectSetting.TotalTime = 20.0;
    g_stProjectSetting.TimeScaleValue = 1.0;
    QSignalSpy layer(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)));
    emit g_pSignalProxy->signal_OpenNewProject();
    pEditor = qobject_cast<MainWidget *>(page.EditorWindow());
    QVERIFY(pEditor);
    QVERIFY(ZelvoTest::waitFor([&]() { return layer.count() == 2; }, 5000));
    QCOMPARE(layer[0][0].toBool(), true);
    QCOMPARE(layer[1][0].toBool(), false);
    QVERIFY(IsPaused());
    pPanel = pEditor->ContentWidget()->findChild<VideoWidget *>("widget_video");
    QCOMPARE(pPanel->findChild<QLabel *>("label_Time1")->text(), QStringLiteral("00:00:12,000"));
    const int iShown = WaitForFrame((unsigned long)pPanel->findChild<VideoArea *>("label_video")->winId(), 300, 5000);
    QVERIFY2(qAbs(iShown - 300) <= 1, qPrintable(QString("frame %1 shown, not 300").arg(iShown)));
    Screenshot("editor-resumed");
    {
        EditorTest::ModalScript script({"cancel"});
        pEditor->TitleWidget()->slot_clickCloseButton();
    }
    QVERIFY(ZelvoTest::waitFor([&]() { return page.isVisible() && !pEditor; }, 1000));
}

ZELVO_TEST_MAIN(TestVideoWidgetX11)
#include "test_videowidgetx11.moc"
