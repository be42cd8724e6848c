// Benchmark of the waveform strip on a generated 2-hour WAV with 3,000
// subtitles: edit start to the first full paint (with the memory it takes),
// one background paint of 1280 x 182 at the start and the end for each zoom
// (against the same paint on a 10-minute file), block drags with the table
// updated on every step, and zoom steps. Prints its figures; not a test.
//
// Usage: bench_waveform [folder for the generated files]
#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "editor/audioscene.h"
#include "editor/audiowavewidget.h"
#include "editor/graphicwidget.h"
#include "editor/myitem.h"
#include "editor/srtlistwidget.h"
#include "editor/wavepeaks.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/procstatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Lets drawBackground be called on its own.
class PaintScene : public AudioScene
{
public:
    void Paint(QPainter *painter, const QRectF &rect) { drawBackground(painter, rect); }
};

double PaintMs(PaintScene &scene, double dLeft, int iRounds)
{
    QImage img(1280, 182, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    double dBest = 1e9;
    for (int r = 0; r < iRounds; ++r) {
        QPainter painter(&img);
        painter.translate(-dLeft, 0);
        t.start();
        scene.Paint(&painter, QRectF(dLeft, 0, 1280, 182));
        painter.end();
        dBest = std::min(dBest, t.nsecsElapsed() / 1e6);
    }
    return dBest;
}

void SendMouse(QWidget *viewport, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &ev);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString strFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const qint64 nLong = 16000LL * 7200, nShort = 16000LL * 600;
    const QString strLong = strFolder + "/bench-2h.wav", strShort = strFolder + "/bench-10min.wav";
    QElapsedTimer t;
    t.start();
    if (!WaveTest::WriteWav(strLong, nLong, WaveTest::Sample) || !WaveTest::WriteWav(strShort, nShort, WaveTest::Sample)) {
        fprintf(stderr, "cannot write the WAV files in %s\n", qPrintable(strFolder));
        return 1;
    }
    printf("generated 2 h and 10 min WAVs in %.1f s\n", t.elapsed() / 1000.0);

    // 3,000 subtitles of 1.8 s, 2.4 s apart.
    for (int i = 0; i < 3000; ++i) {
        _SrtItem item;
        item.stStart = SecondsToSrtTime(i * 2.4);
        item.stEnd = SecondsToSrtTime(i * 2.4 + 1.8);
        item.strText = QByteArray("subtitle ") + QByteArray::number(i);
        g_vecSrtList.push_back(item);
    }

    // The subtitle table on the other side of the hub (it loads the list on
    // the edit start and rewrites row i on every drag step), beside the strip
    // as in the editor.
    QWidget window;
    QVBoxLayout *pLayout = new QVBoxLayout(&window);
    pLayout->setContentsMargins(0, 0, 0, 0);
    SrtListWidget *pTable = new SrtListWidget;
    AudioWaveWidget *pStrip = new AudioWaveWidget;
    pStrip->setFixedHeight(182);
    pLayout->addWidget(pTable);
    pLayout->addWidget(pStrip);
    window.resize(1280, 600);
    window.show();
    app.processEvents();
    AudioWaveWidget &strip = *pStrip;
    QWidget &table = *pTable;
    g_strMediaFile = strLong;

    // 1. Edit start to the first full paint.
    const long iRssBefore = ZelvoTest::ProcStatusKb("VmRSS:");
    t.start();
    emit g_pSignalProxy->signal_StartEditSrt();
    while (strip.IsPreparingWave())
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.repaint();
    const double dFirstPaint = t.nsecsElapsed() / 1e6;
    const long iPeak = ZelvoTest::ProcStatusKb("VmHWM:");
    const long iRssAfter = ZelvoTest::ProcStatusKb("VmRSS:");
    printf("edit start to first full paint (strip and table): %.0f ms (goal <= 2000)\n", dFirstPaint);
    printf("memory: peak %+.0f MB over the start, %+.0f MB kept (goal <= 300)\n",
           (iPeak - iRssBefore) / 1024.0, (iRssAfter - iRssBefore) / 1024.0);
    t.start();
    emit g_pSignalProxy->signal_StartEditSrt();
    strip.View()->viewport()->repaint();
    printf("second edit start (same WAV): %.0f ms, file reads so far %d\n", t.nsecsElapsed() / 1e6,
           WavePeaks::FileReadCount());

    // 2. Background paints.
    auto pLong = WavePeaks::Load(strLong);
    auto pShort = WavePeaks::Load(strShort);
    PaintScene longScene, shortScene;
    longScene.setSceneRect(0, 0, 1280, 182);
    shortScene.setSceneRect(0, 0, 1280, 182);
    double dWorst = 0, dWorstRatio = 0;
    for (double dZoom : {0.25, 1.0, 2.5}) {
        g_dZoom = dZoom;
        longScene.SetPeaks(pLong);
        shortScene.SetPeaks(pShort);
        const double dLongW = longScene.sceneRect().width(), dShortW = shortScene.sceneRect().width();
        const double a = PaintMs(longScene, 0, 20), b = PaintMs(longScene, dLongW - 1280, 20);
        const double c = PaintMs(shortScene, 0, 20), d = PaintMs(shortScene, dShortW - 1280, 20);
        printf("paint 1280x182 at zoom %.2f: 2 h start %.2f ms, end %.2f ms; 10 min start %.2f ms, end %.2f ms\n",
               dZoom, a, b, c, d);
        dWorst = std::max({dWorst, a, b});
        dWorstRatio = std::max({dWorstRatio, a / c, b / d});
    }
    printf("paint: worst %.2f ms (goal <= 10), worst 2 h / 10 min ratio %.2f (goal <= 2)\n", dWorst, dWorstRatio);
    g_dZoom = 1.0;
    g_vecTimeBlocks.clear();
    strip.slot_loadWavfile(); // the short file took the cache: read again
    while (strip.IsPreparingWave())
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);

    // 3. 200 drag steps of one block, the table updated on each.
    MyItem *pBlock = g_vecTimeBlocks[2];
    QWidget *vp = strip.View()->viewport();
    strip.View()->horizontalScrollBar()->setValue(0);
    app.processEvents();
    const QPoint grab(int(pBlock->pos().x() + pBlock->GetRect().width() / 2), 100);
    SendMouse(vp, QEvent::MouseMove, grab, Qt::NoButton);
    SendMouse(vp, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    int iRowUpdates = 0;
    QObject::connect(g_pSignalProxy, &SignalProxy::signal_noticeUpdateSrtlistWidgetItem, &table,
                     [&](int) { ++iRowUpdates; });
    double dDragWorst = 0, dDragSum = 0;
    for (int i = 0; i < 200; ++i) {
        // Back and forth by 2 px steps, inside the gap around the block.
        const int k = i % 20;
        const QPoint p = grab + QPoint(2 * (k < 10 ? k + 1 : 19 - k), 0);
        t.start();
        SendMouse(vp, QEvent::MouseMove, p, Qt::LeftButton);
        app.processEvents(); // the repaint
        const double ms = t.nsecsElapsed() / 1e6;
        dDragWorst = std::max(dDragWorst, ms);
        dDragSum += ms;
    }
    SendMouse(vp, QEvent::MouseButtonRelease, grab, Qt::NoButton);
    printf("block drag: mean %.3f ms, worst %.3f ms per move with the table row and the repaint (goal <= 5);"
           " %d row updates\n", dDragSum / 200, dDragWorst, iRowUpdates);

    // 4. Zoom steps with 3,000 blocks, each with its repaint.
    double dZoomWorst = 0, dSlotWorst = 0;
    for (int i = 0; i < 20; ++i) {
        t.start();
        if (i < 10)
            emit g_pSignalProxy->signal_NoticeZoomIn();
        else
            emit g_pSignalProxy->signal_NoticeZoomOut();
        dSlotWorst = std::max(dSlotWorst, t.nsecsElapsed() / 1e6);
        strip.View()->viewport()->repaint();
        dZoomWorst = std::max(dZoomWorst, t.nsecsElapsed() / 1e6);
    }
    printf("zoom step with 3000 blocks: worst %.1f ms with the repaint, %.1f ms without (goal <= 50)\n",
           dZoomWorst, dSlotWorst);
    return 0;
}
