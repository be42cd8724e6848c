// The waveform strip: building the scene and its blocks on an edit start,
// the WAV made on a worker, the block drags written into the subtitle list,
// the table's requests, the lifetime of g_vecTimeBlocks, and the zoom tool
// bar.
#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/workfolder.h"
#include "editor/audioscene.h"
#include "editor/audiowavewidget.h"
#include "editor/bottomtoolwidget.h"
#include "editor/graphicwidget.h"
#include "editor/myitem.h"
#include "editor/spinitem.h"
#include "audio/wavfile.h"
#include "editor/wavepeaks.h"
#include "editor/maincontentwidget.h"
#include "editor/mainwidget.h"
#include "tests/audio/wavbytes.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>

namespace {

// Builds one list entry from times in seconds. The text is put through UnicodeToAnsi because
// strText does not hold a QString, so checks on Chinese text also cover the conversion back that
// Text() of a block has to make.
_SrtItem Item(double s, double e, const QString &text = QString())
{
    _SrtItem it;
    it.stStart = SecondsToSrtTime(s);
    it.stEnd = SecondsToSrtTime(e);
    it.strText = UnicodeToAnsi(text);
    return it;
}

// The button argument names what caused the event and buttons what is held after it. A move
// therefore has no causing button even in mid-drag, and a release passes NoButton as the held
// state. sendEvent is synchronous, so the view has handled the event when this returns.
void SendMouse(QWidget *viewport, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &ev);
}

// A drag on the strip's viewport: a hover move to the start (which arms an
// edge), press, steps of the given size, release.
void Drag(GraphicWidget *view, QPoint from, QPoint to, int steps = 10)
{
    QWidget *vp = view->viewport();
    // Starting one pixel to the left makes the next move a real change of position, with no button
    // held in either.
    SendMouse(vp, QEvent::MouseMove, from - QPoint(1, 0), Qt::NoButton);
    SendMouse(vp, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Each point is computed from the start and not from the previous point, so rounding does not
    // add up, and the last step (i == steps) lands exactly on the target. With ten steps, 805 to
    // 885 gives moves of 8 px.
    for (int i = 1; i <= steps; ++i)
        SendMouse(vp, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    SendMouse(vp, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Reads the subtitle list, not the block on the strip, so the drag checks see what was written
// back.
double StartOf(int i)
{
    return SrtTimeToSeconds(g_vecSrtList[size_t(i)].stStart);
}

double EndOf(int i)
{
    return SrtTimeToSeconds(g_vecSrtList[size_t(i)].stEnd);
}

} // namespace

class TestAudioWaveWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buildsBlocksAndPlayHeadFromServiceWav();
    void convertsOtherMediaOnWorker();
    void playHeadPlacedEarlyIsShown();
    void replacedSceneDropsLateWave();
    void missingMediaGivesEmptyStrip();
    void drags_data();
    void drags();
    void tableEditRelaysOneBlock();
    void structuralChangeRebuildsAll();
    void blockListOutlivesNoStrip();
    void zoomToolBar();
    void onePlayHeadAfterEditSeek_data();
    void onePlayHeadAfterEditSeek();
    void editorWindowHoldsStripAndToolBar();

private:
    QString m_strWav;   // 20 s service WAV
    QString m_strMedia; // 3 s of sound in an Ogg file
    // Owns the media files and the work folder; its destructor removes them all from disk.
    QTemporaryDir m_dir;
};

void TestAudioWaveWidget::initTestCase()
{
    g_strWorkDir = m_dir.filePath("work");
    QVERIFY(QDir().mkpath(g_strWorkDir));
    m_strWav = m_dir.filePath("talk.wav");
    // 16000 samples a second for 20 s are 320000 samples, which at 160 samples per pixel make the
    // 2000 px scene the tests count on.
    QVERIFY(WaveTest::WriteWav(m_strWav, 16000 * 20, WaveTest::Sample));
    m_strMedia = m_dir.filePath("talk.ogg");
    // 44100 Hz stereo Vorbis is deliberately not the layout the strip reads, so this file has to
    // go through a conversion. ffmpeg must be runnable here, or the whole test class stops at this
    // check.
    QVERIFY(WavBytes::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3:sample_rate=44100",
                              "-ac", "2", "-c:a", "libvorbis", m_strMedia}));
}

// Three subtitles with gaps between them, the last without text. The zoom is set back because the
// zoom tests change the global, and the peak cache is emptied so that no test profits from a table
// another one made.
void TestAudioWaveWidget::init()
{
    g_dZoom = 1.0;
    g_vecSrtList = {Item(1, 3, "第一句"), Item(4, 6.5, "second"), Item(8, 9)};
    g_strMediaFile = m_strWav;
    g_strWavFile.clear();
    SetPlayerRunning(false);
    WavePeaks::ClearCache();
}

// Runs after the test's local strips are destroyed. Waiting for the pool first and handling events
// second matters: a worker's result may only be queued when the worker ends, and it must not
// arrive in the next test.
void TestAudioWaveWidget::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(g_vecTimeBlocks.empty());
}

void TestAudioWaveWidget::buildsBlocksAndPlayHeadFromServiceWav()
{
    {
        AudioWaveWidget strip;
        strip.resize(1000, 182);
        QCOMPARE(g_iWaveViewHeight, 182);
        QVERIFY(strip.PlayCursor());
        QCOMPARE(strip.Scene()->sceneRect(), QRectF(0, 0, 2000, 182));
        QVERIFY(g_vecTimeBlocks.empty());

        emit g_pSignalProxy->signal_StartEditSrt();
        // The media file already has the service layout, so it is used in place and no second WAV
        // is made in the work folder.
        QCOMPARE(g_strWavFile, m_strWav);
        QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
        QCOMPARE(strip.Scene()->sceneRect().width(), 2000.0);
        QCOMPARE(g_iSampleCount, 16000 * 20);
        QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i) {
            MyItem *pBlock = g_vecTimeBlocks[i];
            QCOMPARE(pBlock->scene(), strip.Scene());
            QCOMPARE(pBlock->Index(), int(i));
            // One second is 100 px at zoom 1: the second block starts at 4 s, x 400, and is 2.5 s
            // or 250 px wide. The small tolerance allows for floating-point seconds.
            QVERIFY(qAbs(pBlock->pos().x() - StartOf(int(i)) * 100) < 0.01);
            QCOMPARE(pBlock->pos().y(), 30.0);
            QVERIFY(qAbs(pBlock->GetRect().width() - (EndOf(int(i)) - StartOf(int(i))) * 100) < 0.01);
            QCOMPARE(pBlock->GetRect().height(), 182.0);
        }
        QCOMPARE(g_vecTimeBlocks[0]->Text(), QString("第一句"));
        QVERIFY(strip.PlayCursor());
        QCOMPARE(strip.PlayCursor()->scene(), strip.Scene());
        QCOMPARE(strip.PlayCursor()->pos(), QPointF(0, 108));

        // A second edit start reads the WAV from the table made the first time.
        const int reads = WavePeaks::FileReadCount();
        // No wait follows this time: with the table cached, the peaks must be there as soon as the
        // signal returns, and the read counter must not have moved.
        emit g_pSignalProxy->signal_StartEditSrt();
        QVERIFY(!strip.IsPreparingWave());
        QVERIFY(strip.Scene()->Peaks());
        QCOMPARE(WavePeaks::FileReadCount(), reads);
        // Still three and not six: the blocks of the replaced scene have to leave the global list
        // before the new ones are entered.
        QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    }
    // The strip went out of scope at the brace above, so this checks that its destructor empties
    // the list.
    QVERIFY(g_vecTimeBlocks.empty());
}

void TestAudioWaveWidget::convertsOtherMediaOnWorker()
{
    // The name the strip will derive for the converted WAV. Working it out here lets the test put
    // an unsuitable file there beforehand.
    const QString target = WorkWavFilePath(m_strMedia);
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // A stale file of another layout under the target name is made anew.
    QVERIFY(WavBytes::write(target, WavBytes::pcm16(QVector<qint16>(4410, 7), 44100)));
    g_strMediaFile = m_strMedia;
    AudioWaveWidget strip;
    strip.resize(800, 182);
    // The strip has to be shown, since isVisible() of the busy label is false as long as its
    // window is hidden.
    strip.show();
    emit g_pSignalProxy->signal_StartEditSrt();
    QCOMPARE(g_strWavFile, target);
    // Checked straight after the signal, before any event is handled, so the worker's result
    // cannot have been taken over yet, however fast the conversion is.
    QVERIFY(strip.IsPreparingWave());
    QLabel *pBusy = strip.findChild<QLabel *>("label_waveBusy");
    QVERIFY(pBusy && pBusy->isVisible());
    QVERIFY(!strip.View()->isInteractive());
    // The blocks and the play-head are there while the WAV is being made.
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    QVERIFY(strip.PlayCursor());
    // A generous limit of 60 s, because an external conversion runs behind this wait.
    QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }, 60000));
    QVERIFY(!pBusy->isVisible());
    QVERIFY(strip.View()->isInteractive());
    QVERIFY(strip.Scene()->Peaks());
    QVERIFY(IsServiceWav(target));
    // A lossy codec may add or drop a little at the ends, so the duration is compared within 50
    // ms, which is 5 px.
    QVERIFY(qAbs(g_dDuration - 3.0) < 0.05);
    QCOMPARE(strip.Scene()->sceneRect().width(), 800.0); // 300 px of sound, at least the view
}

// A resumed project places the play-head while the sound is still read: once
// the scene has its length, the view shows the play-head.
void TestAudioWaveWidget::playHeadPlacedEarlyIsShown()
{
    SetPlayerRunning(true);
    {
        AudioWaveWidget strip;
        strip.resize(800, 182);
        strip.show();
        emit g_pSignalProxy->signal_StartEditSrt();
        QVERIFY(strip.IsPreparingWave());
        emit g_pSignalProxy->signal_NoticePausePos(15.0, 20.0);
        QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
        QCOMPARE(strip.PlayCursor()->pos().x(), 1500.0);
        const QScrollBar *pBar = strip.View()->horizontalScrollBar();
        QVERIFY2(pBar->value() <= 1500 && 1500 <= pBar->value() + strip.View()->width(),
                 qPrintable(QString::number(pBar->value())));
    }
    SetPlayerRunning(false);
}

void TestAudioWaveWidget::replacedSceneDropsLateWave()
{
    // The test before this one may have left a finished WAV under this name. With it in place no
    // conversion would start, and there would be no late result to drop.
    QFile::remove(WorkWavFilePath(m_strMedia));
    g_strMediaFile = m_strMedia;
    AudioWaveWidget strip;
    strip.resize(800, 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(strip.IsPreparingWave());
    // A second edit start for the same media waits for that conversion.
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(strip.IsPreparingWave());
    // The next edit start comes before the conversion is done.
    g_strMediaFile = m_dir.filePath("gone.mp4");
    // Zeroed so that a late result is noticed: taking over the 3 s WAV would set a count other
    // than 0.
    g_iSampleCount = 0;
    // The file does not exist, so nothing is prepared for it and the strip stops waiting at once,
    // although the earlier conversion may still be running.
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(!strip.IsPreparingWave());
    AudioScene *pScene = strip.Scene();
    // Lets the abandoned conversion finish and then delivers whatever it queued. Only after both
    // steps do the checks below prove that the result was dropped and not just late.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(strip.Scene(), pScene);
    QVERIFY(!pScene->Peaks());
    QCOMPARE(g_iSampleCount, 0);
    QVERIFY(!strip.IsPreparingWave());
}

// With no media there is neither a block nor a play-head, even though the subtitle list has three
// entries. The scene then takes the width of the view, and zooming in and out must cope with the
// empty scene and bring the factor back to 1.
void TestAudioWaveWidget::missingMediaGivesEmptyStrip()
{
    g_strMediaFile = m_dir.filePath("missing.mp4");
    AudioWaveWidget strip;
    strip.resize(700, 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(!strip.IsPreparingWave());
    QVERIFY(!strip.PlayCursor());
    QVERIFY(g_vecTimeBlocks.empty());
    QCOMPARE(strip.Scene()->items().size(), 0);
    QCOMPARE(strip.Scene()->sceneRect(), QRectF(0, 0, strip.View()->width(), 182));
    emit g_pSignalProxy->signal_NoticeZoomIn();
    emit g_pSignalProxy->signal_NoticeZoomOut();
    QCOMPARE(strip.Scene()->items().size(), 0);
    QVERIFY(qAbs(g_dZoom - 1.0) < 1e-9);
}

// The expected 6.46 in the row for the previous end comes from the step size. Ten steps from 410
// to 250 are 16 px each, and after six of them the start is at 304. The seventh would pass 300, so
// the whole block moves the last 4 px and its end goes from 650 to 646.
void TestAudioWaveWidget::drags_data()
{
    // Blocks at 1-3 s, 4-6.5 s and 8-9 s: x 100-300, 400-650, 800-900 at
    // zoom 1 in a 20 s (2000 px) scene. Points are in viewport pixels.
    QTest::addColumn<int>("block");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Scene pixels divided by 100. In the row with the 28 px limit the last accepted move is 805
    // to 869, so the start goes from 800 to 864, which is 8.64 s.
    QTest::addColumn<double>("start"); // expected seconds of the block afterwards
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("changed");
    // The mouse asks for 180 px to the left but only 100 px are free. The block stops at 0 and
    // keeps its length of 2 s.
    QTest::newRow("move the first block left stops at 0") << 0 << QPoint(200, 100) << QPoint(20, 100) << 0.0 << 2.0 << true;
    // Asks for 130 px where the gap is 100 px, so the end stops at 400, the start of the second
    // block.
    QTest::newRow("move right stops flush against the next") << 0 << QPoint(200, 100) << QPoint(330, 100) << 2.0 << 4.0 << true;
    QTest::newRow("move within the gap") << 1 << QPoint(520, 100) << QPoint(570, 100) << 4.5 << 7.0 << true;
    // The target lies far outside the 2000 px scene. The block is 100 px wide, so its start can
    // reach 1900 at most.
    QTest::newRow("last block moved right stops at the scene end") << 2 << QPoint(850, 100) << QPoint(2400, 100) << 19.0 << 20.0 << true;
    // A grab 20 px inside the edge still counts as the edge: the start follows the 30 px of
    // movement to 130 while the end stays at 300.
    QTest::newRow("press 20 px inside the left edge resizes, not moves") << 0 << QPoint(120, 100) << QPoint(150, 100) << 1.3 << 3.0 << true;
    QTest::newRow("left edge drag") << 1 << QPoint(410, 100) << QPoint(360, 100) << 3.5 << 6.5 << true;
    // Against the previous block the whole block stops, end included.
    QTest::newRow("left edge stops at the previous end") << 1 << QPoint(410, 100) << QPoint(250, 100) << 3.0 << 6.46 << true;
    QTest::newRow("right edge stops flush against the next") << 0 << QPoint(290, 100) << QPoint(500, 100) << 1.0 << 4.0 << true;
    QTest::newRow("right edge of the last block stops at the scene end") << 2 << QPoint(890, 100) << QPoint(2500, 100) << 8.0 << 20.0 << true;
    // Steps of 8 px from 805: the mouse passes 872 (28 px before the end) after 869.
    QTest::newRow("left edge stops 28 px before the right edge") << 2 << QPoint(805, 100) << QPoint(885, 100) << 8.64 << 9.0 << true;
    // Blocks begin at y 30, so y 10 is above them, although x 500 would lie within the second
    // block.
    QTest::newRow("a press in the ruler moves no block") << 1 << QPoint(500, 10) << QPoint(560, 10) << 4.0 << 6.5 << false;
}

void TestAudioWaveWidget::drags()
{
    QFETCH(int, block);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, changed);
    AudioWaveWidget strip;
    strip.resize(1000, 182);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
    // The view shows only half of the 2000 px scene. The points of the data rows are viewport
    // pixels and equal scene pixels only while the strip is not scrolled.
    QCOMPARE(strip.View()->horizontalScrollBar()->value(), 0);
    // A copy, because the drag changes the global list itself.
    const std::vector<_SrtItem> before = g_vecSrtList;
    QSignalSpy updates(g_pSignalProxy, SIGNAL(signal_noticeUpdateSrtlistWidgetItem(int)));

    Drag(strip.View(), from, to);

    // The tolerance of 1.5 ms allows for one step of rounding to whole milliseconds.
    QVERIFY2(qAbs(StartOf(block) - start) < 0.0015, qPrintable(QString::number(StartOf(block))));
    QVERIFY2(qAbs(EndOf(block) - end) < 0.0015, qPrintable(QString::number(EndOf(block))));
    // The ruler row must send no update at all; the other rows must send at least one, each naming
    // the dragged block and no neighbour.
    QCOMPARE(updates.isEmpty(), !changed);
    for (const QList<QVariant> &args : updates)
        QCOMPARE(args.at(0).toInt(), block);
    // The other subtitles are untouched, the block shows the list's times.
    for (int i = 0; i < 3; ++i) {
        if (i != block) {
            QCOMPARE(SrtTimeToMilliseconds(g_vecSrtList[size_t(i)].stStart),
                     SrtTimeToMilliseconds(before[size_t(i)].stStart));
            QCOMPARE(SrtTimeToMilliseconds(g_vecSrtList[size_t(i)].stEnd),
                     SrtTimeToMilliseconds(before[size_t(i)].stEnd));
        }
    }
    MyItem *pBlock = g_vecTimeBlocks[size_t(block)];
    QVERIFY(pBlock->GetRect().width() >= 0);
    // iLength is in whole seconds, cut off and not rounded: a block 346 px wide gives 3.
    if (changed)
        QCOMPARE(g_vecSrtList[size_t(block)].iLength, int(pBlock->GetRect().width() / 100));
    QCOMPARE(g_vecSrtList[size_t(block)].strText, before[size_t(block)].strText);
}

void TestAudioWaveWidget::tableEditRelaysOneBlock()
{
    AudioWaveWidget strip;
    strip.resize(1000, 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
    // Subtitles 0 and 1 change; the table announces only 1.
    g_vecSrtList[0] = Item(0.5, 2, "x");
    g_vecSrtList[1] = Item(4.25, 7, "新的");
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(1);
    QVERIFY(qAbs(g_vecTimeBlocks[1]->pos().x() - 425) < 0.01);
    QVERIFY(qAbs(g_vecTimeBlocks[1]->GetRect().width() - 275) < 0.01);
    QCOMPARE(g_vecTimeBlocks[1]->Text(), QString("新的"));
    // The list now says 0.5 s for subtitle 0, which would be x 50. The block staying at 100 proves
    // that only the announced index is laid out again.
    QVERIFY(qAbs(g_vecTimeBlocks[0]->pos().x() - 100) < 0.01);
    // Indexes outside the blocks are ignored.
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(3);
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(-1);
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    // An end before the start gives an empty block, not a negative one.
    g_vecSrtList[2] = Item(9, 8);
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(2);
    // The end of 8 s lies before the start of 9 s, so the difference of -100 px has to be limited
    // to 0.
    QCOMPARE(g_vecTimeBlocks[2]->GetRect().width(), 0.0);
}

void TestAudioWaveWidget::structuralChangeRebuildsAll()
{
    AudioWaveWidget strip;
    strip.resize(1000, 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
    // A merge of the first two.
    g_vecSrtList[0].stEnd = g_vecSrtList[1].stEnd;
    // From here until the signal the list has two entries while three blocks are still on the
    // scene, so block indexes and list indexes do not agree.
    g_vecSrtList.erase(g_vecSrtList.begin() + 1);
    emit g_pSignalProxy->signal_updateTimeBlock();
    QCOMPARE(g_vecTimeBlocks.size(), size_t(2));
    QCOMPARE(strip.Scene()->items().size(), 3); // two blocks and the play-head
    // The merged subtitle runs from 1 s to 6.5 s, hence 550 px.
    QVERIFY(qAbs(g_vecTimeBlocks[0]->GetRect().width() - 550) < 0.01);
    // The former third subtitle has moved up, so its block must carry the new index or a later
    // drag would write to the wrong entry.
    QCOMPARE(g_vecTimeBlocks[1]->Index(), 1);
    // Zooming re-lays every block.
    emit g_pSignalProxy->signal_NoticeZoomIn();
    QVERIFY(qAbs(g_vecTimeBlocks[1]->pos().x() - 800 * 1.05) < 0.01);
    // Load of another list: all blocks anew.
    g_vecSrtList = {Item(1, 2), Item(2, 3), Item(3, 4), Item(5, 6)};
    emit g_pSignalProxy->signal_updateTimeBlock();
    QCOMPARE(g_vecTimeBlocks.size(), size_t(4));
    // Four blocks and the play-head; a block left over from the previous list would raise the
    // count.
    QCOMPARE(strip.Scene()->items().size(), 5);
}

// Two strips alive at once share the one global block list. The newer strip owns it from its
// construction on, and the end of the older one must not clear it.
void TestAudioWaveWidget::blockListOutlivesNoStrip()
{
    auto *pOld = new AudioWaveWidget;
    pOld->resize(1000, 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !pOld->IsPreparingWave(); }));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    // A new editor's strip is built before the old one is gone.
    auto *pNew = new AudioWaveWidget;
    QVERIFY(g_vecTimeBlocks.empty());
    pNew->resize(1000, 182);
    // Called directly because the edit signal would also reach the old strip, which is still alive
    // and connected.
    pNew->slot_loadWavfile();
    QVERIFY(ZelvoTest::waitFor([&] { return !pNew->IsPreparingWave(); }));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    delete pOld; // leaves the new strip's blocks listed
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    QCOMPARE(g_vecTimeBlocks[0]->scene(), pNew->Scene());

    // A block whose subtitle is gone writes nothing back.
    QSignalSpy updates(g_pSignalProxy, SIGNAL(signal_noticeUpdateSrtlistWidgetItem(int)));
    // The list shrinks without any signal, so the third block stays on the scene with index 2 and
    // no entry behind it. Writing back without a range check would go past the end of the vector.
    g_vecSrtList.resize(1);
    pNew->show();
    QVERIFY(QTest::qWaitForWindowExposed(pNew));
    // Presses the middle of that third block, at 800 to 900 px, and moves it 20 px.
    Drag(pNew->View(), QPoint(850, 100), QPoint(870, 100));
    QVERIFY(updates.isEmpty());
    QCOMPARE(g_vecSrtList.size(), size_t(1));

    delete pNew;
    QVERIFY(g_vecTimeBlocks.empty());
    // Requests after the strip is gone touch no freed block.
    g_vecSrtList = {Item(1, 3), Item(4, 5), Item(6, 7)};
    emit g_pSignalProxy->signal_NoticeZoomIn();
    emit g_pSignalProxy->signal_NoticeZoomOut();
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(0);
    emit g_pSignalProxy->signal_updateTimeBlock();
    // The three subtitles in the list must not bring blocks back when there is no strip to hold
    // them.
    QVERIFY(g_vecTimeBlocks.empty());
}

void TestAudioWaveWidget::zoomToolBar()
{
    QWidget owner;
    BottomToolWidget bar(&owner);
    QCOMPARE(bar.size(), QSize(114, 30));
    QCOMPARE(bar.minimumSize(), QSize(114, 30));
    QCOMPARE(bar.maximumSize(), QSize(114, 30));
    QCOMPARE(bar.windowTitle(), QString("工具框"));
    QVERIFY(bar.windowFlags() & Qt::Tool);
    QVERIFY(bar.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(bar.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(bar.parentWidget(), &owner);
    const QStringList names = {"toolButton_margin", "toolButton_zoomin", "toolButton_zoomout"};
    const QStringList images = {"switch", "zoomin", "zoomout"};
    for (int i = 0; i < 3; ++i) {
        auto *pButton = bar.findChild<QToolButton *>(names[i]);
        QVERIFY(pButton);
        QCOMPARE(pButton->size(), QSize(27, 27));
        QVERIFY(pButton->text().isEmpty());
        QVERIFY(pButton->styleSheet().contains(":/image/bottom/" + images[i] + "_normal.png"));
        QVERIFY(pButton->styleSheet().contains(":/image/bottom/" + images[i] + "_press.png"));
        // A style sheet with a wrong image path fails silently, so the resources are also loaded
        // directly.
        QVERIFY(!QImage(":/image/bottom/" + images[i] + "_normal.png").isNull());
        QVERIFY(!QImage(":/image/bottom/" + images[i] + "_press.png").isNull());
        // Only the buttons show, also without a compositing manager.
        QVERIFY(bar.mask().contains(pButton->geometry()));
    }
    // One rectangle for each button, which also means that the buttons neither touch nor overlap.
    QCOMPARE(bar.mask().rectCount(), 3);
    QVERIFY(!bar.mask().contains(QPoint(0, 29)));

    // Zoom in before any WAV still reaches the strip's first scene.
    g_strMediaFile.clear();
    AudioWaveWidget strip;
    QSignalSpy margin(g_pSignalProxy, SIGNAL(signal_NoticeShowMargintimeAdjustWidget()));
    QSignalSpy zoomIn(g_pSignalProxy, SIGNAL(signal_NoticeZoomIn()));
    QSignalSpy zoomOut(g_pSignalProxy, SIGNAL(signal_NoticeZoomOut()));
    // 160000 samples at 160 per pixel are 1000 px. The count is set after the strip was built, so
    // the width checked below shows that zooming computes the scene afresh from the global.
    g_iSampleCount = 16000 * 10;
    bar.findChild<QToolButton *>("toolButton_zoomin")->click();
    QCOMPARE(zoomIn.count(), 1);
    QVERIFY(qAbs(g_dZoom - 1.05) < 1e-9);
    QCOMPARE(strip.Scene()->sceneRect().width(), 1000 * 1.05);
    bar.findChild<QToolButton *>("toolButton_zoomout")->click();
    QCOMPARE(zoomOut.count(), 1);
    QVERIFY(qAbs(g_dZoom - 1.0) < 1e-9);
    bar.findChild<QToolButton *>("toolButton_margin")->click();
    QCOMPARE(margin.count(), 1);
}

namespace {

// The columns of what the window shows on the screen (its backing store, not a
// fresh paint) that hold the play-head's blue line.
QList<int> PlayHeadColumns(QWidget *pViewport)
{
    // The scene's change list, the view's update and the paint each take a
    // turn of the event loop.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QPoint origin = pViewport->mapTo(pViewport->window(), QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(pViewport->window()->winId()).toImage();
    QList<int> columns;
    const int y = origin.y() + 150; // through the wave, below the blocks' text
    for (int x = 0; x < pViewport->width(); ++x) {
        const QColor c = screen.pixelColor(origin.x() + x, y);
        if (qAbs(c.red() - 71) < 12 && qAbs(c.green() - 179) < 12 && qAbs(c.blue() - 249) < 12)
            if (columns.isEmpty() || columns.last() < x - 3)
                columns << x;
    }
    return columns;
}

} // namespace

void TestAudioWaveWidget::onePlayHeadAfterEditSeek_data()
{
    QTest::addColumn<double>("start");
    QTest::newRow("on the page shown") << 8.5;
    QTest::newRow("on the next page") << 14.0;
    QTest::newRow("between subtitles") << 3.5;
}

void TestAudioWaveWidget::onePlayHeadAfterEditSeek()
{
    AudioWaveWidget strip;
    strip.resize(1000, 182);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !strip.IsPreparingWave(); }));
    SetPlayerRunning(true);
    SetPaused(true);
    QWidget *vp = strip.View()->viewport();
    // Playing at 2 s, then paused; the user edits the second row's start time,
    // which seeks there (the table reports the paused position).
    emit g_pSignalProxy->signal_noticePlayState(-1, 200, -1, -1);
    QCOMPARE(PlayHeadColumns(vp).size(), 1);
    QFETCH(double, start);
    g_vecSrtList[2].stStart = SecondsToSrtTime(start);
    g_vecSrtList[2].stEnd = SecondsToSrtTime(start + 1.5);
    emit g_pSignalProxy->signal_noticeUpdateWaveItem(2);
    emit g_pSignalProxy->signal_NoticePausePos(start, 20.0);
    const QList<int> columns = PlayHeadColumns(vp);
    QCOMPARE(columns.size(), 1);
    QVERIFY(qAbs(columns[0] - start * 100 + strip.View()->horizontalScrollBar()->value()) <= 2);
    SetPlayerRunning(false);
    SetPaused(false);
}

// Repeats the main steps with the strip inside the real editor window. The editor is on the heap
// so that the test can delete it and then look at what remains in the global list.
void TestAudioWaveWidget::editorWindowHoldsStripAndToolBar()
{
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    auto *pEditor = new MainWidget(nullptr);
    pEditor->show();
    auto *pStrip = pEditor->ContentWidget()->findChild<AudioWaveWidget *>(QStringLiteral("widget_audiowave"));
    QVERIFY(pStrip);
    QCOMPARE(pStrip->height(), 182);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !pStrip->IsPreparingWave(); }));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    QCOMPARE(g_vecTimeBlocks[1]->scene(), pStrip->Scene());
    // The floating tool bar's zoom reaches the strip.
    BottomToolWidget *pBar = pEditor->FloatingToolBar();
    QVERIFY(pBar && pBar->isVisible());
    pBar->findChild<QToolButton *>("toolButton_zoomin")->click();
    QVERIFY(qAbs(g_dZoom - 1.05) < 1e-9);
    // The second subtitle starts at 4 s, so 400 px become 420 after one zoom step, and the scene
    // grows from 2000 to 2100 px in the same way.
    QVERIFY(qAbs(g_vecTimeBlocks[1]->pos().x() - 400 * 1.05) < 0.01);
    QCOMPARE(pStrip->Scene()->sceneRect().width(), 16000 * 20 / 160.0 * 1.05);
    // Closing the editor leaves no block listed.
    delete pEditor;
    QVERIFY(g_vecTimeBlocks.empty());
    emit g_pSignalProxy->signal_NoticeZoomOut();
}

ZELVO_TEST_MAIN(TestAudioWaveWidget)
#include "test_audiowavewidget.moc"
