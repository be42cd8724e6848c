// The click label, the toast and the dimming overlay.
#include "widgets/clicklabel.h"
#include "widgets/infotipwidget.h"
#include "widgets/qlightboxwidget.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QSignalSpy>

// Checks three small widgets by what they show: the style sheet of the click label, the painted
// pixels of the toast, and the size, stacking and grabbed picture of the dimming overlay. Enter
// and leave events are sent straight to the label, so its results do not hang on where the real
// pointer is. The overlay tests change the parent after the overlay exists and check what it takes
// over and what it keeps.
class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void clickLabelFeedback();
    void clickLabelReleaseOutside();
    void clickLabelWithoutEffect();
    void toastLook();
    void overlayDarkensFrozenSnapshot();
    void overlayFollowsResizeAndStaysOnTop();
    void overlayClimbsToTopLevel();
};

void TestSmallWidgets::clickLabelFeedback()
{
    QWidget parent;
    ClickLabel label(&parent);
    QSignalSpy clicks(&label, SIGNAL(signal_click()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    QVERIFY(label.styleSheet().contains("rgb(20, 150, 200)"));
    QTest::mousePress(&label, Qt::LeftButton);
    QVERIFY(label.styleSheet().contains("rgb(71, 180, 249)"));
    QTest::mouseRelease(&label, Qt::LeftButton);
    // The release already brings back the white of the idle state, even though no leave event has
    // arrived yet.
    QVERIFY(label.styleSheet().contains("rgb(255,255,255)"));
    QCOMPARE(clicks.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    QVERIFY(label.styleSheet().contains("rgb(255,255,255)"));
}

void TestSmallWidgets::clickLabelReleaseOutside()
{
    QWidget parent;
    parent.resize(200, 200);
    ClickLabel label(&parent);
    label.setGeometry(0, 0, 50, 20);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(&label, SIGNAL(signal_click()));
    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The point 150, 150 lies far outside the 50 x 20 label but still counts as a click, unlike
    // with a QPushButton, where releasing outside cancels it.
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    QCOMPARE(clicks.count(), 1);
}

void TestSmallWidgets::clickLabelWithoutEffect()
{
    QWidget parent;
    ClickLabel label(&parent);
    label.setStyleSheet("QLabel{color: red;}");
    label.SetHoverEffect(false);
    QSignalSpy clicks(&label, SIGNAL(signal_click()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mouseRelease(&label, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    // With the effect off, none of the four events may touch a style sheet set by the owner, yet
    // the click signal still comes.
    QCOMPARE(label.styleSheet(), QStringLiteral("QLabel{color: red;}"));
    QCOMPARE(clicks.count(), 1);
}

void TestSmallWidgets::toastLook()
{
    InfoTipWidget tip;
    QCOMPARE(tip.size(), QSize(314, 55));
    QCOMPARE(tip.TipText(), QStringLiteral("保存成功"));
    tip.SetTipText(QStringLiteral("缓存已清理"));
    QCOMPARE(tip.findChild<QLabel *>("label_Tip")->text(), QStringLiteral("缓存已清理"));
    QVERIFY(tip.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY((tip.windowFlags() & Qt::Tool) == Qt::Tool);
    QCOMPARE(tip.windowModality(), Qt::ApplicationModal);
    QVERIFY(tip.testAttribute(Qt::WA_TranslucentBackground));
    // The box is drawn dark and translucent with rounded corners.
    QImage image(tip.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency makes the alpha read below come from the toast's own
    // painting alone.
    image.fill(Qt::transparent);
    // DrawWindowBackground without DrawChildren leaves the label out, so the pixels show only the
    // box itself.
    tip.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QColor centre = image.pixelColor(150, 5);
    QCOMPARE(centre.alpha(), 200);
    // The rounding leaves the outermost corner pixel less covered than the 200 of the box's body.
    QCOMPARE(image.pixelColor(0, 0).alpha() < 200, true);
}

static QColor centreOf(QLightBoxWidget &overlay)
{
    QImage image = overlay.grab().toImage();
    // The middle is taken from the image's own size, which differs from the widget's on a screen
    // with a scale factor.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void TestSmallWidgets::overlayDarkensFrozenSnapshot()
{
    QWidget parent;
    parent.resize(300, 200);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(250, 250, 250));
    parent.setPalette(palette);
    QLightBoxWidget overlay(&parent);
    QVERIFY(!overlay.isVisible());
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    overlay.show();
    QCOMPARE(overlay.size(), parent.size());
    const QColor dark = centreOf(overlay);
    // The overlay keeps a fifth of the brightness, so 250 becomes 50; the 2 leaves room for
    // rounding.
    QVERIFY2(qAbs(dark.red() - 50) <= 2, qPrintable(dark.name())); // 250 / 5
    // The parent turns black; the frozen picture does not change.
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    parent.setPalette(palette);
    parent.update();
    // Lets the parent repaint in black first; without it an unchanged overlay would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(centreOf(overlay), dark);
    // A fresh show takes a fresh picture.
    overlay.hide();
    overlay.show();
    // The snapshot is now of the black parent, and a fifth of 0 is 0.
    QCOMPARE(centreOf(overlay).red(), 0);
}

void TestSmallWidgets::overlayFollowsResizeAndStaysOnTop()
{
    QWidget parent;
    parent.resize(300, 200);
    QLightBoxWidget overlay(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    overlay.show();
    parent.resize(400, 260);
    QCoreApplication::processEvents();
    QCOMPARE(overlay.size(), QSize(400, 260));
    // Adding a child to the parent puts the overlay on top again, hidden.
    auto *child = new QLabel(&parent);
    Q_UNUSED(child);
    // Qt keeps sibling widgets in stacking order with the topmost last, so the overlay has to move
    // behind the new label in this list.
    QCOMPARE(parent.children().last(), &overlay);
    QVERIFY(!overlay.isVisible());
    // Adding a child leaves the overlay hidden, so it takes another show to dim the parent again.
    overlay.show();
    QVERIFY(overlay.isVisible());
}

void TestSmallWidgets::overlayClimbsToTopLevel()
{
    QWidget top;
    // Parents are declared before their children so that the children are destroyed first;
    // otherwise a parent would delete an object on the stack.
    QWidget middle(&top);
    QWidget inner(&middle);
    // With true the overlay passes over inner and middle and becomes a child of the window itself;
    // with false it stays on the widget it was given.
    QLightBoxWidget follow(&inner, true);
    QCOMPARE(follow.parentWidget(), &top);
    QLightBoxWidget stay(&inner, false);
    QCOMPARE(stay.parentWidget(), &inner);
}

ZELVO_TEST_MAIN(TestSmallWidgets)
#include "test_smallwidgets.moc"
