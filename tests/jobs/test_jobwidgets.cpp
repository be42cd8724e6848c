// The busy indicator and the job progress window's handling of reports,
// errors and completion (without a service behind it).
#include "core/globals.h"
#include "core/signalproxy.h"
#include "jobs/customprogressindicator.h"
#include "jobs/srtprogresswidget.h"
#include "jobs/srtthread.h"
#include "tests/support/testsupport.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>

// Drives the widgets directly: the tests call slots and the progress callback themselves, then
// read back getters, rendered pixels and recorded signals. A test with a table gets its rows from
// the slot of the same name ending in _data, which Qt Test runs before it. The job tests share two
// globals, the flag g_bTaskRunning and the signal proxy, so each test that raises the flag lowers
// it at its end for the tests that follow.
class TestJobWidgets : public QObject
{
    Q_OBJECT
private slots:
    void ringGeometry_data();
    void ringGeometry();
    void animation();
    void painting();
    void progressWindowForm();
    void reports_data();
    void reports();
    void errorTexts_data();
    void errorTexts();
    void errorReport();
    void completionNeedsBoth();
};

// In every row height is outer minus inner (39 - 15 = 24) and corner is half of width rounded down
// (5 / 2 = 2). A row added or changed by hand has to keep both relations.
void TestJobWidgets::ringGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("corner");
    QTest::newRow("80 x 80") << QSize(80, 80) << 39 << 15 << 24 << 5 << 2;
    QTest::newRow("20 x 20") << QSize(20, 20) << 9 << 3 << 6 << 2 << 1;
    QTest::newRow("the smaller side counts") << QSize(200, 80) << 39 << 15 << 24 << 5 << 2;
    // The height is 10 in this row and in the next, so the drop in width from 3 to 2 comes from
    // the size rule alone and not from a smaller ring.
    QTest::newRow("32: the thin rule starts above") << QSize(32, 32) << 15 << 5 << 10 << 3 << 1;
    QTest::newRow("33") << QSize(33, 33) << 16 << 6 << 10 << 2 << 1;
}

void TestJobWidgets::ringGeometry()
{
    QFETCH(QSize, size);
    const CustomProgressIndicator::Geometry g = CustomProgressIndicator::RingGeometry(size.width(), size.height());
    QTEST(g.outerRadius, "outer");
    QTEST(g.innerRadius, "inner");
    QTEST(g.capsuleHeight, "height");
    QTEST(g.capsuleWidth, "width");
    QTEST(g.cornerRadius, "corner");
}

// Follows the angle through start, restart, wrap and stop. The delay is cut to 10 ms before the
// first start, which keeps the waits for a given angle short.
void TestJobWidgets::animation()
{
    CustomProgressIndicator indicator;
    QCOMPARE(indicator.sizeHint(), QSize(20, 20));
    QCOMPARE(indicator.heightForWidth(37), 37);
    QCOMPARE(indicator.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(indicator.focusPolicy(), Qt::NoFocus);
    QCOMPARE(indicator.color(), QColor(71, 179, 249));
    QCOMPARE(indicator.animationDelay(), 50);
    QVERIFY(!indicator.isAnimated());
    // A delay set while stopped is kept and starts nothing.
    indicator.setAnimationDelay(10);
    QVERIFY(!indicator.isAnimated());
    QCOMPARE(indicator.property("delay").toInt(), 10);
    indicator.startAnimation();
    QVERIFY(indicator.isAnimated());
    QVERIFY(ZelvoTest::waitFor([&] { return indicator.angle() == 60; }));
    // A second start keeps one timer and turns the ring back to 0.
    indicator.startAnimation();
    // No event loop runs between the restart and this check, so a timer tick cannot have moved the
    // ring on from 0 yet.
    QCOMPARE(indicator.angle(), 0);
    // Seeing 330 first and then 0 shows that the angle wraps at a full turn instead of counting on
    // to 360.
    QVERIFY(ZelvoTest::waitFor([&] { return indicator.angle() == 330; }));
    QVERIFY(ZelvoTest::waitFor([&] { return indicator.angle() == 0; }));
    indicator.stopAnimation();
    QVERIFY(!indicator.isAnimated());
    // Stopping keeps the angle where it was. The wait of 50 ms is five times the delay of 10 ms,
    // so a timer still running would show up as a changed angle.
    const int iAngle = indicator.angle();
    QTest::qWait(50);
    QCOMPARE(indicator.angle(), iAngle);
}

void TestJobWidgets::painting()
{
    CustomProgressIndicator indicator;
    indicator.resize(80, 80);
    // Renders without DrawWindowBackground, so each pixel the widget does not paint itself stays
    // transparent and its alpha tells whether something was drawn there.
    auto render = [&] {
        QImage image(80, 80, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Stopped and not shown when stopped: nothing.
    QImage image = render();
    // A grid of every fourth pixel is enough here, since the capsules of an 80 pixel ring are 5
    // pixels wide and 24 long.
    for (int y = 0; y < 80; y += 4)
        for (int x = 0; x < 80; x += 4)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    indicator.setDisplayedWhenStopped(true);
    image = render();
    // Angle 0: the brightest capsule points up, from 15 to 39 px above the
    // centre; the centre stays empty.
    const QColor top = image.pixelColor(40, 40 - 27);
    // The mask drops the alpha byte, so this compares colour only; the next check covers the
    // opacity. The sample point lies 27 pixels up, midway between the radii 15 and 39.
    QCOMPARE(top.rgb() & 0xffffff, QColor(71, 179, 249).rgb() & 0xffffff);
    QCOMPARE(top.alpha(), 255);
    QCOMPARE(qAlpha(image.pixel(40, 40)), 0);
    // The one 30 degrees clockwise trails, fainter, on the other side.
    const double rad = qDegreesToRadians(30.0);
    // Screen y grows downwards, so minus the cosine goes up and plus the sine goes right. With
    // radius 27 this gives the pixel (53, 16), and its mirror image on the left is (26, 16).
    const QColor right = image.pixelColor(int(40 + 27 * std::sin(rad)), int(40 - 27 * std::cos(rad)));
    const QColor left = image.pixelColor(int(40 - 27 * std::sin(rad)), int(40 - 27 * std::cos(rad)));
    // Only the order of the two alpha values is checked, so the exact steps of the fade may change
    // without breaking the test.
    QVERIFY2(left.alpha() > right.alpha(), qPrintable(QString("%1 %2").arg(left.alpha()).arg(right.alpha())));
}

// Finds the children by object name, so these names are a contract with the form: after a rename
// findChild returns null and the QVERIFY stops the test before the pointer is used.
void TestJobWidgets::progressWindowForm()
{
    SrtProgressWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("SrtProgressWidget"));
    QVERIFY(widget.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(widget.testAttribute(Qt::WA_TranslucentBackground));
    auto *pMovie = widget.findChild<CustomProgressIndicator *>(QStringLiteral("label_Movie"));
    QVERIFY(pMovie);
    QCOMPARE(pMovie->minimumSize(), QSize(80, 80));
    QCOMPARE(pMovie->maximumSize(), QSize(80, 80));
    auto *pBar = widget.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(pBar);
    QCOMPARE(pBar->minimumSize(), QSize(708, 52));
    QCOMPARE(pBar->maximum(), 100);
    QCOMPARE(widget.TipText(), QStringLiteral("正在处理"));
    widget.SetProgressBarHidden(true);
    QVERIFY(widget.IsProgressBarHidden());
    widget.SetTipText(QStringLiteral("x"));
    QCOMPARE(widget.TipText(), QStringLiteral("x"));
}

// The bar shows whole percent, rounded down: 1 of 3 gives 33, and 999999 of 1000000 gives 99, so
// 100 appears only for a finished count. A negative position and a total of 0 both give 0. Stages
// other than 1 and 2 share the generation text.
void TestJobWidgets::reports_data()
{
    QTest::addColumn<int>("iStage");
    QTest::addColumn<int>("iPos");
    QTest::addColumn<int>("iTotal");
    QTest::addColumn<QString>("strText");
    QTest::addColumn<int>("iBar");
    QTest::newRow("audio") << 1 << 0 << 100 << "正在上传音频..." << 0;
    QTest::newRow("transcript") << 2 << 5 << 10 << "正在上传文本..." << 50;
    QTest::newRow("generation 3 of 10") << 3 << 3 << 10 << "正在生成字幕..." << 30;
    QTest::newRow("10 of 10") << 3 << 10 << 10 << "正在生成字幕..." << 100;
    QTest::newRow("stage 7") << 7 << 1 << 3 << "正在生成字幕..." << 33;
    QTest::newRow("stage 0") << 0 << 1 << 2 << "正在生成字幕..." << 50;
    QTest::newRow("negative") << 3 << -5 << 10 << "正在生成字幕..." << 0;
    QTest::newRow("total 0") << 3 << 5 << 0 << "正在生成字幕..." << 0;
    QTest::newRow("large totals") << 3 << 999999 << 1000000 << "正在生成字幕..." << 99;
}

// Takes one report along the whole path: from the callback to the thread's signal, then from the
// same values to the window's text and bar.
void TestJobWidgets::reports()
{
    QFETCH(int, iStage);
    QFETCH(int, iPos);
    QFETCH(int, iTotal);
    QFETCH(QString, strText);
    QFETCH(int, iBar);
    // The thread turns a report into its signal with the stage text ...
    auto *pThread = new SrtThread;
    QSignalSpy spy(pThread, SIGNAL(signal_noticeProgress(int,int,QString)));
    // The struct takes the total before the position, while the signal and the window's slot take
    // the position first.
    _JobProgress report = {iStage, iTotal, iPos, pThread};
    QCOMPARE(SrtJobProgressCallback(&report), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), iPos);
    QCOMPARE(spy.at(0).at(1).toInt(), iTotal);
    QCOMPARE(spy.at(0).at(2).toString(), strText);
    // ... which the window shows.
    QWidget overlay;
    // The overlay is declared before its child, so the child is destroyed first. In the other
    // order the parent would try to delete an object on the stack.
    SrtProgressWidget widget(&overlay);
    g_bTaskRunning = true;
    widget.slot_noticeProgress(iPos, iTotal, strText);
    QCOMPARE(widget.TipText(), strText);
    QCOMPARE(widget.ProgressValue(), iBar);
    g_bTaskRunning = false;
    // A cancelled job answers its reports with 1 (the library then ends it).
    // A job let go answers its reports with 1 (the library then ends it);
    // a thread that never ran deletes itself.
    QPointer<SrtThread> guard(pThread);
    pThread->Abandon();
    QCOMPARE(SrtJobProgressCallback(&report), 1);
    // A deferred delete waits for an event loop, so it is delivered by hand here. It has to come
    // after the last callback, because the report still holds the plain pointer to the thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

void TestJobWidgets::errorTexts_data()
{
    QTest::addColumn<int>("iResult");
    QTest::addColumn<QString>("strText");
    QTest::newRow("-2") << -2 << "数据格式错误！";
    QTest::newRow("no connection") << 1 << "无法连接服务";
    QTest::newRow("balance") << 5 << "剩余时长不足";
    QTest::newRow("media") << 8 << "媒体文件无法打开";
    QTest::newRow("no model") << 11 << "未安装语音识别模型";
    // A code without a text of its own falls back to the general message instead of an empty one.
    QTest::newRow("unknown") << 77 << "未知错误";
}

void TestJobWidgets::errorTexts()
{
    QFETCH(int, iResult);
    QTEST(SrtThread::ErrorText(iResult), "strText");
}

// An error report changes the text and tells the rest of the program once through the proxy, but
// it does not end the task: the flag stays raised, so the test lowers it itself.
void TestJobWidgets::errorReport()
{
    QWidget overlay;
    SrtProgressWidget widget(&overlay);
    // The overlay has to be shown first, or the visibility check further down would fail whatever
    // the slot did.
    overlay.show();
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    g_bTaskRunning = true;
    widget.slot_noticeError(QStringLiteral("剩余时长不足"));
    QCOMPARE(widget.TipText(), QStringLiteral("剩余时长不足"));
    QCOMPARE(error.count(), 1);
    // The overlay stays up with the message until the user dismisses it.
    QVERIFY(overlay.isVisible());
    QVERIFY(g_bTaskRunning);
    g_bTaskRunning = false;
}

void TestJobWidgets::completionNeedsBoth()
{
    // A final report alone, without the job function's return, completes
    // nothing: the list is not the editor's yet.
    QWidget overlay;
    SrtProgressWidget widget(&overlay);
    overlay.show();
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_StartEditSrt()));
    g_bTaskRunning = true;
    widget.slot_noticeProgress(1, 1, QStringLiteral("正在生成字幕..."));
    // The same final report comes twice, to show that a second report cannot stand in for the
    // return of the job function.
    widget.slot_noticeProgress(1, 1, QStringLiteral("正在生成字幕..."));
    QCOMPARE(edit.count(), 0);
    QVERIFY(overlay.isVisible());
    QVERIFY(g_bTaskRunning);
    g_bTaskRunning = false;
}

ZELVO_TEST_MAIN(TestJobWidgets)
#include "test_jobwidgets.moc"
