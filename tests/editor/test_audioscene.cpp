// The waveform scene: loading, its width, the painted ruler and wave (pixel
// for pixel against the literal painting), zooming, the play state, the
// page follow and seeking from the ruler.
#include "core/globals.h"
#include "core/palette.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "editor/audioscene.h"
#include "editor/spinitem.h"
#include "editor/wavedraw.h"
#include "editor/wavepeaks.h"
#include "tests/audio/wavbytes.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/testsupport.h"

#include <QGraphicsView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// At 160 samples per column at zoom 1 this is 720,000 pixels, so column numbers near the end are
// large enough to show rounding errors that a short file would hide.
const qint64 kTwoHours = 16000LL * 7200;

// The scene's background over the scene rectangle `source` (whole pixels).
QImage RenderScene(QGraphicsScene &scene, const QRect &source)
{
    // Source and target have the same size, so one scene unit becomes one image pixel and tests
    // can read colours by scene coordinate less the source's corner. The black fill makes the
    // result the same on each run where nothing is painted.
    QImage img(source.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter painter(&img);
    scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source);
    return img;
}

QImage RenderLiteral(const WaveTest::Literal &L, const QRect &source)
{
    QImage img(source.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter painter(&img);
    // scene.render() maps and clips by itself; here the clip and the shift do the same by hand, so
    // PaintLiteral can work in scene coordinates and both images line up pixel for pixel.
    painter.setClipRect(QRect(QPoint(0, 0), source.size()));
    painter.translate(-source.x(), -source.y());
    WaveTest::PaintLiteral(&painter, source, L);
    return img;
}

// Mouse events on a view's viewport, with the buttons held as given.
void SendMouse(QGraphicsView &view, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    // Qt's convention for moves: no button caused the event, while the held ones are still passed
    // in `buttons`. A drag is therefore a move with Qt::LeftButton in `buttons`, and a release is
    // sent with none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, view.viewport()->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &ev);
}

// Close to a colour (the gradients start at it, half a pixel away).
bool Near(QRgb rgb, const QColor &c, int tol = 12)
{
    // Each channel is compared on its own, so with the default tolerance a colour may be off by up
    // to 12 in all three at once.
    return qAbs(qRed(rgb) - c.red()) <= tol && qAbs(qGreen(rgb) - c.green()) <= tol
        && qAbs(qBlue(rgb) - c.blue()) <= tol;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// each one, and for pixelIdentity() around each data row. The scene keeps its zoom, sample count
// and play state in globals, so a test relies on init() for its starting point.
class TestAudioScene : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sixtySecondScene();
    void failedLoadKeepsValues();
    void pixelIdentity_data();
    void pixelIdentity();
    void silenceDrawsFlatBand();
    void zoomStepsAndPlayHead();
    void zoomWidthRules();
    void rulerSeeking();
    void playStateAndPausePosition();
    void pageFollowShowsPlayHeadOnNewScene();

private:
    // Shared by all tests and removed with the object. Files stay there between tests, so each
    // test writes under its own names.
    QTemporaryDir m_dir;
};

void TestAudioScene::init()
{
    // These globals outlive the scenes, and a value left by one test would change widths or
    // seeking in the next. The cache goes too, so that peaks read by an earlier test are not used
    // again.
    g_dZoom = 1.0;
    g_iSampleCount = 0;
    g_dDuration = 0;
    g_vecSrtList.clear();
    SetPlayerRunning(false);
    WavePeaks::ClearCache();
}

void TestAudioScene::cleanup()
{
    // Tests leave the player running and the zoom changed, also when a failed check returns early;
    // this puts both back either way.
    SetPlayerRunning(false);
    g_dZoom = 1.0;
}

void TestAudioScene::sixtySecondScene()
{
    const QString path = m_dir.filePath("sixty.wav");
    QVERIFY(WaveTest::WriteWav(path, 16000 * 60, WaveTest::Sample));
    // The scene is a child of the view and both are on the stack, so the view must be declared
    // first: the scene is then destroyed first and takes itself off its parent. The other way
    // round the view would delete a stack object.
    QGraphicsView view;
    view.resize(1000, 182);
    AudioScene scene(&view);
    scene.setSceneRect(0, 0, 1000, 182);
    QCOMPARE(scene.LoadWaveFile(path), 0);
    // 60 s x 16,000 samples / 160 samples per column = 6,000 pixels, that is 100 pixels per second
    // at zoom 1. The width set before loading is replaced, the height of 182 stays.
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 6000, 182));
    QCOMPARE(g_iSampleCount, 16000 * 60);
    QCOMPARE(g_dDuration, 60.0);

    const QImage img = RenderScene(scene, QRect(0, 0, 1200, 182));
    const QRgb tick = g_colorRulerTick.rgb();
    const QRgb ruler = g_colorRuler.rgb();
    // Long labelled ticks every 500 px, short ones every 100 px.
    for (int y = 16; y <= 28; ++y)
        QCOMPARE(img.pixel(500, y), tick);
    // The pixel above each tick must be plain ruler again, which pins the tick's length: the long
    // one starts at row 16, the short one at row 20.
    QCOMPARE(img.pixel(500, 15), ruler);
    for (int y = 20; y <= 28; ++y)
        QCOMPARE(img.pixel(100, y), tick);
    QCOMPARE(img.pixel(100, 19), ruler);
    QCOMPARE(img.pixel(150, 25), ruler);
    QCOMPARE(img.pixel(300, 29), g_colorBlack.rgb());
    // A label above the long tick at 500 ("00:00:05"), none above 100.
    auto inked = [&](int x0, int x1) {
        // Counts the pixels in rows 2 to 14 that differ from the ruler colour. The long tick only
        // starts at row 16, so what is counted is label text and not the tick, and no font's exact
        // shape is needed.
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 2; y < 15; ++y)
                n += img.pixel(x, y) != ruler;
        return n;
    };
    QVERIFY(inked(470, 530) > 20);
    QCOMPARE(inked(80, 120), 0);
    // The wave below the ruler: bright at the centre line.
    const int yc = WaveCentre(182);
    QVERIFY(Near(img.pixel(10, yc), g_colorWave));
}

void TestAudioScene::failedLoadKeepsValues()
{
    const QString good = m_dir.filePath("good.wav");
    QVERIFY(WaveTest::WriteWav(good, 16000 * 3, WaveTest::Sample));
    const QString bad = m_dir.filePath("bad.wav");
    // Sixty bytes of 'x' hold no RIFF header, so the file exists and can be read but is no WAV.
    QVERIFY(WavBytes::write(bad, QByteArray(60, 'x')));
    QGraphicsView view;
    view.resize(100, 182);
    AudioScene scene(&view);
    scene.setSceneRect(0, 0, 100, 182);
    QCOMPARE(scene.LoadWaveFile(good), 0);
    const QRectF rect = scene.sceneRect();
    QCOMPARE(scene.LoadWaveFile(bad), -1);
    // The failed load drops the peaks of the good file but leaves the sample count, the duration
    // and the scene rectangle as they were. Ruler and zoom thus keep working on the old 3 seconds.
    QVERIFY(!scene.Peaks());
    QCOMPARE(g_iSampleCount, 16000 * 3);
    QCOMPARE(g_dDuration, 3.0);
    QCOMPARE(scene.sceneRect(), rect);
    // The ruler is still drawn, the wave is not.
    const QImage img = RenderScene(scene, QRect(0, 0, 100, 182));
    // Column 0 is a multiple of 500 and so carries a long tick, which covers row 20.
    QCOMPARE(img.pixel(0, 20), g_colorRulerTick.rgb());
    QCOMPARE(img.pixel(50, WaveCentre(182)), QColor(58, 60, 85).rgb());
}

void TestAudioScene::pixelIdentity_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<double>("highlightStart"); // relative to the exposed left edge
    for (double zoom : {0.25, 1.0, 2.5}) {
        // The highlight starts at 300 or 900 pixels into the 1,280 exposed ones, so it lies well
        // inside the picture and leaves column 5 in the normal wave colour. A negative start means
        // no highlight.
        QTest::addRow("zoom %.2f, start", zoom) << zoom << false << 300.0;
        QTest::addRow("zoom %.2f, end", zoom) << zoom << true << 900.0;
    }
    // A zoom reached by steps carries the rounding of the additions.
    double z = 1.0;
    // Seven subtractions of 0.05 give a value near 0.65 that need not equal the literal 0.65. A
    // tiny difference can move a column's sample range by one when multiplied by hundreds of
    // thousands of columns.
    for (int i = 0; i < 7; ++i)
        z -= 0.05;
    QTest::addRow("zoom 0.65 by steps, end") << z << true << -1.0;
}

void TestAudioScene::pixelIdentity()
{
    QFETCH(double, zoom);
    QFETCH(bool, atEnd);
    QFETCH(double, highlightStart);
    // Static, so the two hours of samples are worked through once for all data rows; the pointer
    // also keeps the peaks alive when init() clears the cache between rows.
    static std::shared_ptr<const WavePeaks> s_pPeaks = WaveTest::Peaks(kTwoHours, WaveTest::Sample);
    g_dZoom = zoom;
    AudioScene scene;
    // There is no view here, so the width of 10 only stands until SetPeaks() sets the real one;
    // the height of 182 is what the painting uses.
    scene.setSceneRect(0, 0, 10, 182);
    scene.SetPeaks(s_pPeaks);
    // For example 720,000 x 0.25 = 180,000 pixels, and 1,800,000 at zoom 2.5.
    QCOMPARE(scene.sceneRect().width(), (kTwoHours / 160) * zoom);
    const int iWidth = int(scene.sceneRect().width());
    // At the end the exposed strip runs 40 px past the last column.
    const QRect source(atEnd ? iWidth - 1240 : 0, 0, 1280, 182);
    WaveTest::Literal L;
    L.sample = WaveTest::Sample;
    L.n = kTwoHours;
    L.peak = 32768;
    L.zoom = zoom;
    L.sceneRect = scene.sceneRect();
    if (highlightStart >= 0) {
        SetPlayerRunning(true);
        // Highlight bounds are scene pixels, so the offset is added to the exposed left edge. The
        // length of 120.5 makes the end fall inside a pixel, where the two painters could round
        // differently. Both get the same numbers.
        const double s = source.x() + highlightStart;
        scene.slot_noticePlayState(0, s, s, s + 120.5);
        L.highlightStart = s;
        L.highlightEnd = s + 120.5;
    }
    const QImage fast = RenderScene(scene, source);
    const QImage literal = RenderLiteral(L, source);
    // The comparison is exact, without a tolerance. The first difference ends the test and is
    // reported with its scene x, not its x in the image.
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x)
            if (fast.pixel(x, y) != literal.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2 differs: %3 instead of %4")
                                     .arg(source.x() + x).arg(y).arg(fast.pixel(x, y), 0, 16)
                                     .arg(literal.pixel(x, y), 0, 16)));
    // Both painted something of the wave and of the highlight.
    if (highlightStart >= 0)
        QVERIFY(Near(fast.pixel(int(highlightStart) + 10, WaveCentre(182)), g_colorWaveActive));
    // Two equally empty images would pass the comparison above, so this makes sure that a wave was
    // drawn. Column 5 is left of any highlight.
    QVERIFY(Near(fast.pixel(5, WaveCentre(182)), g_colorWave));
}

void TestAudioScene::silenceDrawsFlatBand()
{
    const QString path = m_dir.filePath("zero.wav");
    // All samples are 0, so the file's peak is 0 and cannot serve as a divisor for scaling the
    // wave.
    QVERIFY(WaveTest::WriteWav(path, 16000 * 2, [](qint64) { return 0; }));
    AudioScene scene;
    scene.setSceneRect(0, 0, 10, 182);
    QCOMPARE(scene.LoadWaveFile(path), 0);
    QCOMPARE(scene.Peaks()->Peak(), 0);
    const QImage img = RenderScene(scene, QRect(0, 0, 200, 182));
    const int yc = WaveCentre(182);
    const QRgb bg = QColor(58, 60, 85).rgb();
    // Two seconds are 200 columns, so these are the first, one inside and the last. Each must show
    // a band of exactly three rows around the centre, with bare background above and below it.
    for (int x : {0, 57, 199}) {
        for (int y = 31; y < 182; ++y) {
            const bool band = y >= yc - 1 && y <= yc + 1;
            if (band)
                QVERIFY2(img.pixel(x, y) != bg, qPrintable(QString("x %1 y %2").arg(x).arg(y)));
            else
                QVERIFY2(img.pixel(x, y) == bg, qPrintable(QString("x %1 y %2").arg(x).arg(y)));
        }
        QVERIFY(Near(img.pixel(x, yc), g_colorWave));
    }
}

void TestAudioScene::zoomStepsAndPlayHead()
{
    const QString path = m_dir.filePath("zoom.wav");
    QVERIFY(WaveTest::WriteWav(path, 16000 * 60, WaveTest::Sample));
    QGraphicsView view;
    view.resize(800, 182);
    AudioScene scene(&view);
    scene.setSceneRect(0, 0, 800, 182);
    QCOMPARE(scene.LoadWaveFile(path), 0);
    SpinItem *pCursor = new SpinItem;
    scene.addItem(pCursor);
    scene.SetCursorItem(pCursor);
    // The play-head's x is seconds x 100 x zoom, so each zoom step has to move it for it to stay
    // at 12.34 s.
    pCursor->setPos(1234, SpinItem::kY); // 12.34 s
    // A step is 0.05, so 30 steps should lead from 1.0 to 2.5, but the added rounding errors leave
    // the zoom just under the limit. Step 31 is the one that reaches 2.5 and is held there.
    for (int i = 1; i <= 31; ++i) {
        emit g_pSignalProxy->signal_NoticeZoomIn();
        if (i == 30)
            QVERIFY(g_dZoom < 2.5 && g_dZoom > 2.49);
        QCOMPARE(g_stProjectSetting.TimeScaleValue, g_dZoom);
        QVERIFY(qAbs(pCursor->pos().x() - 1234 * g_dZoom) < 1e-6);
        QCOMPARE(pCursor->pos().y(), double(SpinItem::kY));
    }
    QCOMPARE(g_dZoom, 2.5);
    // A further step at the limit must change neither the zoom nor the play-head; scaling the
    // play-head alone would move it off its time.
    emit g_pSignalProxy->signal_NoticeZoomIn();
    QCOMPARE(g_dZoom, 2.5);
    QCOMPARE(scene.sceneRect().width(), 16000 * 60 / 160.0 * 2.5);
    QVERIFY(qAbs(pCursor->pos().x() - 1234 * 2.5) < 1e-6);

    // Setting the global directly sends no signal, so the play-head is put back to its zoom 1
    // position by hand. Zoom and position have to agree before the first step out.
    g_dZoom = 1.0;
    pCursor->setPos(1234, SpinItem::kY);
    for (int i = 1; i <= 15; ++i)
        emit g_pSignalProxy->signal_NoticeZoomOut();
    // 15 steps of 0.05 take 0.75 off 1.0. QCOMPARE compares doubles with a small relative
    // tolerance, so rounding left by the steps does not matter here.
    QCOMPARE(g_dZoom, 0.25);
    emit g_pSignalProxy->signal_NoticeZoomOut();
    QCOMPARE(g_dZoom, 0.25);
    QVERIFY(qAbs(pCursor->pos().x() - 1234 * 0.25) < 1e-6);
    QCOMPARE(scene.sceneRect().width(), 1500.0);
}

void TestAudioScene::zoomWidthRules()
{
    // A 5-second WAV in a 1000-pixel view.
    const QString path = m_dir.filePath("five.wav");
    QVERIFY(WaveTest::WriteWav(path, 16000 * 5, WaveTest::Sample));
    QGraphicsView view;
    view.resize(1000, 182);
    AudioScene scene(&view);
    scene.setSceneRect(0, 0, 1000, 182);
    QCOMPARE(scene.LoadWaveFile(path), 0);
    // The wave needs only 500 pixels, and loading widens the scene to the view's 1,000. Zooming in
    // sets the plain width, 500 x 1.05 = 525, even though that is narrower than the view; zooming
    // back out to 500 widens it to 1,000 again.
    QCOMPARE(scene.sceneRect().width(), 1000.0);
    scene.slot_Zoomin();
    QCOMPARE(scene.sceneRect().width(), 525.0);
    scene.slot_Zoomout();
    QCOMPARE(scene.sceneRect().width(), 1000.0);
    QCOMPARE(scene.sceneRect().height(), 182.0);
}

void TestAudioScene::rulerSeeking()
{
    const QString path = m_dir.filePath("seek.wav");
    QVERIFY(WaveTest::WriteWav(path, 16000 * 20, WaveTest::Sample)); // scene end E = 2000
    QGraphicsView view;
    // Without frame, scroll bars and centring, a viewport point equals the scene point, so the
    // mouse positions below can be read directly as scene pixels.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(3000, 182);
    AudioScene scene(&view);
    scene.setSceneRect(0, 0, 3000, 182);
    view.setScene(&scene);
    QCOMPARE(scene.LoadWaveFile(path), 0);
    SpinItem *pCursor = new SpinItem;
    scene.addItem(pCursor);
    scene.SetCursorItem(pCursor);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Counts the seeks announced through the hub. The count runs on through the whole test, so
    // each later check builds on the ones before it.
    QSignalSpy spin(g_pSignalProxy, SIGNAL(signal_SpinposChanged(double)));

    // Stopped player: the play-head moves, nothing is sought or announced.
    SendMouse(view, QEvent::MouseButtonPress, QPoint(400, 10), Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(400, 10), Qt::NoButton);
    QCOMPARE(pCursor->pos(), QPointF(400, SpinItem::kY));
    QCOMPARE(spin.count(), 0);

    SetPlayerRunning(true);
    // Below the ruler: no seek, the play-head stays.
    SendMouse(view, QEvent::MouseButtonPress, QPoint(700, 30), Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(700, 30), Qt::NoButton);
    QCOMPARE(spin.count(), 0);
    QCOMPARE(pCursor->pos().x(), 400.0);

    // In the ruler: seconds of the x; a drag keeps seeking below the ruler.
    SendMouse(view, QEvent::MouseButtonPress, QPoint(500, 5), Qt::LeftButton);
    QCOMPARE(spin.count(), 1);
    // 500 pixels / 100 pixels per second = 5.0 s, and the move to 650 gives 6.5 s. The move is at
    // y 120, far below the ruler: where the button went down decides, not where the mouse is now.
    QCOMPARE(spin.last().at(0).toDouble(), 5.0);
    SendMouse(view, QEvent::MouseMove, QPoint(650, 120), Qt::LeftButton);
    QCOMPARE(spin.count(), 2);
    QCOMPARE(spin.last().at(0).toDouble(), 6.5);
    QCOMPARE(pCursor->pos(), QPointF(650, SpinItem::kY));
    // Right of the scene's end: the end (a fraction of 1.0).
    SendMouse(view, QEvent::MouseMove, QPoint(2500, 10), Qt::LeftButton);
    // The samples end at x 2000 while the scene fills the 3,000-pixel view, so 2500 is inside the
    // scene but past the sound. It is held at the end, 2000 / 100 = 20.0 s.
    QCOMPARE(spin.last().at(0).toDouble(), 20.0);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(2500, 10), Qt::NoButton);
    SendMouse(view, QEvent::MouseMove, QPoint(900, 10), Qt::NoButton);
    // Still three: the release ended the drag, so the move without a button seeks nothing.
    QCOMPARE(spin.count(), 3);

    // Without samples (E = 0) a ruler click seeks nothing.
    AudioScene empty(&view);
    empty.setSceneRect(0, 0, 3000, 182);
    // The sample count is global, so a new scene alone would still see the 20 s file. With 0 there
    // is no length to take a fraction of.
    g_iSampleCount = 0;
    view.setScene(&empty);
    SendMouse(view, QEvent::MouseButtonPress, QPoint(300, 5), Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(300, 5), Qt::NoButton);
    QCOMPARE(spin.count(), 3);
    // Takes the scene out of the view before both go out of scope.
    view.setScene(nullptr);
}

void TestAudioScene::playStateAndPausePosition()
{
    QGraphicsView view;
    view.resize(500, 182);
    AudioScene scene(&view);
    // No WAV is loaded; the width is set by hand, at 100 pixels per second for zoom 1. The
    // subtitles below then cover x 200 to 400 and 3000 to 3350.
    scene.setSceneRect(0, 0, 6000, 182);
    view.setScene(&scene);
    SpinItem *pCursor = new SpinItem;
    scene.addItem(pCursor);
    scene.SetCursorItem(pCursor);
    _SrtItem a, b;
    a.stStart = SecondsToSrtTime(2.0);
    a.stEnd = SecondsToSrtTime(4.0);
    b.stStart = SecondsToSrtTime(30.0);
    b.stEnd = SecondsToSrtTime(33.5);
    g_vecSrtList = {a, b};

    // Stopped player: nothing happens.
    emit g_pSignalProxy->signal_NoticePausePos(3.0, 60.0);
    QCOMPARE(pCursor->pos().x(), 0.0);
    // -1 stands for no highlight.
    QCOMPARE(scene.HighlightStart(), -1.0);

    SetPlayerRunning(true);
    emit g_pSignalProxy->signal_NoticePausePos(3.0, 60.0);
    QCOMPARE(pCursor->pos(), QPointF(300, SpinItem::kY));
    // 3.0 s lies in the first subtitle, so its whole range is highlighted, not just the part
    // played. It is already visible in the 500-pixel view, so the scroll bar stays at 0.
    QCOMPARE(scene.HighlightStart(), 200.0);
    QCOMPARE(scene.HighlightEnd(), 400.0);
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    // A subtitle outside the view scrolls it to 20 px before its start.
    emit g_pSignalProxy->signal_NoticePausePos(31.0, 60.0);
    QCOMPARE(scene.HighlightStart(), 3000.0);
    QCOMPARE(view.horizontalScrollBar()->value(), 2980);
    // Between subtitles: no highlight, no scroll.
    emit g_pSignalProxy->signal_NoticePausePos(10.0, 60.0);
    QCOMPARE(scene.HighlightStart(), -1.0);
    QCOMPARE(pCursor->pos().x(), 1000.0);
    QCOMPARE(view.horizontalScrollBar()->value(), 2980);
    // Before 0 counts as 0; a negative play position is ignored.
    emit g_pSignalProxy->signal_NoticePausePos(-4.0, 60.0);
    QCOMPARE(pCursor->pos().x(), 0.0);
    emit g_pSignalProxy->signal_noticePlayState(-1, -5.0, -1.0, -1.0);
    QCOMPARE(pCursor->pos().x(), 0.0);
    view.setScene(nullptr);
}

void TestAudioScene::pageFollowShowsPlayHeadOnNewScene()
{
    QGraphicsView view;
    view.resize(500, 182);
    auto *pFirst = new AudioScene(&view);
    pFirst->setSceneRect(0, 0, 6000, 182);
    view.setScene(pFirst);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar *pBar = view.horizontalScrollBar();
    // Read from the scroll bar because the view's frame takes some of the 500 pixels. The page is
    // the whole part of x / step, so with a step a little under 500, both 1200 and 1250 fall on
    // page 2.
    const int iStep = pBar->pageStep();
    QVERIFY(iStep > 0);
    emit g_pSignalProxy->signal_SliderposChanged(12.0); // x 1200: page 2
    QCOMPARE(pBar->value(), 2 * iStep);
    emit g_pSignalProxy->signal_SliderposChanged(12.5); // same page: no change
    QCOMPARE(pBar->value(), 2 * iStep);
    // A new scene starts at its left end; the same page is shown again.
    delete pFirst;
    auto *pSecond = new AudioScene(&view);
    pSecond->setSceneRect(0, 0, 6000, 182);
    view.setScene(pSecond);
    QCOMPARE(pBar->value(), 0);
    // The position is the one sent last to the first scene. If the page shown last were remembered
    // beyond its scene, this would count as no change and the bar would stay at 0.
    emit g_pSignalProxy->signal_SliderposChanged(12.5);
    QCOMPARE(pBar->value(), 2 * iStep);
    view.setScene(nullptr);
    delete pSecond;
}

// The class has Q_OBJECT and is declared in a .cpp file, so its generated moc code must be
// included here, after the class, or the test does not link.
ZELVO_TEST_MAIN(TestAudioScene)
#include "test_audioscene.moc"
