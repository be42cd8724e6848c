// The message box: every way out, dragging by the title strip, caption sizes.
#include "widgets/msgbox.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// Drives a real MsgBox through its clicks, keys and mouse events and checks the result code, the
// declined flag, the drag behaviour and the button layout. Two data-driven tests cover the
// answers. One lets a callback act on the open modal box, while the other sets an environment
// variable so that exec returns without any click. Both compare exec, which is 1 for ok alone,
// with IsDeclined, which tells a refusal from a plain cancel although both return 0. The remaining
// tests look at geometry and need no answer.
class TestMsgBox : public QObject
{
    Q_OBJECT
private slots:
    void waysOut_data();
    void waysOut();
    void scriptedAnswer_data();
    void scriptedAnswer();
    void dragOnlyFromTitleStrip();
    void captionsKeepTheirSize();
    void buttonsLeftToRight();
};

static QPushButton *button(QWidget *box, const char *name)
{
    return box->findChild<QPushButton *>(name);
}

void TestMsgBox::waysOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("threeWay");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("declined");
    // Escape counts as cancel (0, not declined), while the title's close button counts as no (0,
    // declined). Callers that tell "don't save" from "go back" depend on this difference.
    QTest::newRow("ok") << "ok" << false << 1 << false;
    QTest::newRow("cancel") << "cancel" << false << 0 << false;
    QTest::newRow("no") << "no" << true << 0 << true;
    QTest::newRow("title close") << "close" << false << 0 << true;
    QTest::newRow("escape") << "escape" << false << 0 << false;
    QTest::newRow("notice closed") << "close" << false << 0 << true;
    QTest::newRow("notice escape") << "escape" << false << 0 << false;
}

void TestMsgBox::waysOut()
{
    QFETCH(QString, way);
    QFETCH(bool, threeWay);
    QFETCH(int, result);
    QFETCH(bool, declined);

    MsgBox box;
    box.setFixedSize(350, 160);
    box.SetTitle(QStringLiteral("提示"));
    box.SetTip(QStringLiteral("是否保存?"));
    box.SetOkText(QStringLiteral("好的"));
    box.SetCancelText(QStringLiteral("取消"));
    box.SetNoText(QStringLiteral("不保存"));
    // The row's tag is an input here: tags starting with "notice" hide the cancel button, so
    // renaming those rows changes what they test. The row "no" does not match the prefix and keeps
    // its cancel button.
    if (QString(QTest::currentDataTag()).startsWith("notice"))
        box.SetCancelHidden(true);
    box.SetNoHidden(!threeWay);

    bool answered = false;
    // Must be set up before exec, which blocks in its own event loop until the callback has
    // dismissed the box. The callback records whether the modal it got is this very box, so an
    // answer given to another dialog fails the test.
    ZelvoTest::answerNextModal([&](QWidget *modal) {
        answered = modal == &box;
        if (way == "ok")
            QTest::mouseClick(button(modal, "pushButton_Ok"), Qt::LeftButton);
        else if (way == "cancel")
            QTest::mouseClick(button(modal, "pushButton_Cancel"), Qt::LeftButton);
        else if (way == "no")
            QTest::mouseClick(button(modal, "pushButton_No"), Qt::LeftButton);
        else if (way == "close")
            QTest::mouseClick(modal->findChild<QToolButton *>("toolButton_Close"), Qt::LeftButton);
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(box.exec(), result);
    QVERIFY(answered);
    QCOMPARE(box.IsDeclined(), declined);
}

void TestMsgBox::scriptedAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("declined");
    QTest::newRow("ok") << "ok" << 1 << false;
    QTest::newRow("cancel") << "cancel" << 0 << false;
    QTest::newRow("no") << "no" << 0 << true;
    QTest::newRow("close") << "close" << 0 << true;
}

void TestMsgBox::scriptedAnswer()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(bool, declined);
    // No callback is registered here, so exec has to take its answer from this variable.
    qputenv("ZELVO_DIALOG_ANSWER", answer.toUtf8());
    MsgBox box;
    box.SetTitle(QStringLiteral("提示"));
    box.SetTip(QStringLiteral("程序已经在运行！"));
    const int got = box.exec();
    // Cleared before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the variable would then answer the boxes of later tests.
    qunsetenv("ZELVO_DIALOG_ANSWER");
    QCOMPARE(got, result);
    QCOMPARE(box.IsDeclined(), declined);
    QVERIFY(!box.isVisible());
}

void TestMsgBox::dragOnlyFromTitleStrip()
{
    MsgBox box;
    box.setFixedSize(350, 160);
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Read after the window is exposed and used as the base for every check, since a window
    // manager may place the box elsewhere than at 100, 100.
    const QPoint start = box.pos();

    // A right press on the strip does not drag.
    QTest::mousePress(&box, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    // Built by hand so that it states the button held during the move. For a move event the button
    // argument is NoButton and the held one goes into the buttons argument.
    QMouseEvent moveRight(QEvent::MouseMove, QPoint(80, 40), box.mapToGlobal(QPoint(80, 40)), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &moveRight);
    QTest::mouseRelease(&box, Qt::RightButton, Qt::NoModifier, QPoint(80, 40));
    QCOMPARE(box.pos(), start);

    // A left press below the strip does not drag either.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    QMouseEvent moveBelow(QEvent::MouseMove, QPoint(90, 80), box.mapToGlobal(QPoint(90, 80)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &moveBelow);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(90, 80));
    QCOMPARE(box.pos(), start);

    // A left press on the strip moves the box with the pointer.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // With the box at 100, 100 the press point is 150, 110 on the screen and the target 180, 130,
    // so the box has to end at 130, 120. The target is fixed in screen coordinates before the move
    // because local ones shift along with the box.
    const QPoint target = box.mapToGlobal(QPoint(50, 10)) + QPoint(30, 20);
    QMouseEvent moveDrag(QEvent::MouseMove, box.mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &moveDrag);
    QCOMPARE(box.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
}

void TestMsgBox::captionsKeepTheirSize()
{
    MsgBox box;
    box.setFixedSize(562, 170);
    QPushButton *ok = button(&box, "pushButton_Ok");
    QPushButton *cancel = button(&box, "pushButton_Cancel");
    // The visible caption is a label inside the button and the button's own text stays empty, so
    // code that needs the caption has to read the label.
    QLabel *okCaption = ok->findChild<QLabel *>();
    QLabel *cancelCaption = cancel->findChild<QLabel *>();
    QVERIFY(okCaption && cancelCaption);
    QCOMPARE(okCaption->size(), QSize(90, 28));
    QCOMPARE(ok->text(), QString());
    box.SetOkText(QStringLiteral("关闭并停止处理，这是一段很长的文字"));
    QCOMPARE(ok->size(), QSize(90, 31)); // a long caption is cut, the button does not grow
    box.SetOkButtonSize(QSize(118, 31));
    box.SetCancelButtonSize(QSize(118, 31));
    // The caption follows the button's width but stays 3 pixels lower in height: a button of 118 x
    // 31 gives a label of 118 x 28, just as 90 x 31 gave 90 x 28.
    QCOMPARE(okCaption->geometry(), QRect(0, 0, 118, 28));
    QCOMPARE(cancelCaption->geometry(), QRect(0, 0, 118, 28));
    QCOMPARE(okCaption->alignment(), Qt::AlignCenter);
}

void TestMsgBox::buttonsLeftToRight()
{
    MsgBox box;
    box.setFixedSize(500, 160);
    // The third button has to be shown before the box is, so that the layout gives it a place and
    // its x can be compared.
    box.SetNoHidden(false);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const int no = button(&box, "pushButton_No")->x();
    const int ok = button(&box, "pushButton_Ok")->x();
    const int cancel = button(&box, "pushButton_Cancel")->x();
    QVERIFY(no < ok && ok < cancel);
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
}

ZELVO_TEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
