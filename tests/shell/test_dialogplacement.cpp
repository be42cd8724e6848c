// Where the dialogs open under a real X server without a window manager: in
// the middle of the window that opened them (the editor or the start window),
// wherever that window stands on the screen.
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "editor/margintimeadjustwidget.h"
#include "editor/removeoverlaywidget.h"
#include "editor/splittimewidget.h"
#include "editor/srtlistwidget.h"
#include "editor/srtsavewidget.h"
#include "accounts/exchangeivcodewidget.h"
#include "accounts/loginwidget.h"
#include "accounts/updatepwdwidget.h"
#include "jobs/batchautoalignwidget.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "widgets/msgbox.h"
#include "shell/projectcontentwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "tests/support/testsupport.h"

#include <QFileDialog>
#include <functional>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// The visible top-level window of type T, or null.
template <class T> T *ShownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (T *t = qobject_cast<T *>(w))
            if (t->isVisible())
                return t;
    return nullptr;
}

// The distance between the centres of the two windows' frames once the X
// server has placed the first one.
int CentreDistance(QWidget *pDialog, QWidget *pOpener)
{
    if (!QTest::qWaitForWindowExposed(pDialog))
        return -1;
    QCoreApplication::processEvents();
    return (pDialog->frameGeometry().center() - pOpener->frameGeometry().center()).manhattanLength();
}

// Opens a file picker by calling open, measures how far its centre lies from
// the opener's and cancels it; -1 when none came.
int FilePickerDistance(const std::function<void()> &open, QWidget *pOpener)
{
    int iDistance = -1;
    QTimer::singleShot(0, [&]() {
        if (!ZelvoTest::waitFor([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }))
            return;
        auto *pFile = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        iDistance = CentreDistance(pFile, pOpener);
        pFile->reject();
    });
    open();
    return iDistance;
}

_SrtItem Item(double s, double e, const char *text)
{
    _SrtItem it;
    it.stStart = SecondsToSrtTime(s);
    it.stEnd = SecondsToSrtTime(e);
    it.strText = text;
    return it;
}

const int kNear = 4; // pixels

} // namespace

class TestDialogPlacement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void editorDialogs();
    void startWindowDialogs();
};

void TestDialogPlacement::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
}

void TestDialogPlacement::editorDialogs()
{
    g_vecSrtList = {Item(1, 2.5, "first line of the lecture"), Item(3, 4.5, "second line"),
                    Item(5, 6.5, "third line")};
    MainWidget editor;
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    // Away from the middle of the 1920 x 1080 screen.
    editor.move(60, 40);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.pos(), QPoint(60, 40));
    SrtListWidget *pTable = editor.findChild<SrtListWidget *>();
    QVERIFY(pTable);
    pTable->slot_loadSrtData();

    // Split (from the row pop-up's command).
    pTable->slot_noticeCommand(1, QStringLiteral("split"));
    QVERIFY(pTable->SplitWidget()->isVisible());
    QVERIFY2(CentreDistance(pTable->SplitWidget(), &editor) <= kNear, "split dialog");
    pTable->SplitWidget()->hide();

    // Overlap and margin-time (from the tool bar).
    emit g_pSignalProxy->signal_NoticeShowProcessOverlayWidget();
    RemoveOverlayWidget *pOverlap = ShownWindow<RemoveOverlayWidget>();
    QVERIFY(pOverlap);
    QVERIFY2(CentreDistance(pOverlap, &editor) <= kNear, "overlap dialog");
    pOverlap->close();
    emit g_pSignalProxy->signal_NoticeShowMargintimeAdjustWidget();
    MarginTimeAdjustWidget *pMargin = ShownWindow<MarginTimeAdjustWidget>();
    QVERIFY(pMargin);
    QVERIFY2(CentreDistance(pMargin, &editor) <= kNear, "margin-time dialog");
    pMargin->close();

    // Export, and the file dialog it opens to save the subtitles.
    editor.TitleWidget()->slot_clickExportsrtButton();
    QPointer<QWidget> pExport = editor.TitleWidget()->ExportDialog();
    QVERIFY(pExport && pExport->isVisible());
    QVERIFY2(CentreDistance(pExport, &editor) <= kNear, "export dialog");
    int iFileDistance = -1;
    QTimer::singleShot(0, [&]() {
        QVERIFY(ZelvoTest::waitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
        auto *pFile = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(pFile);
        iFileDistance = CentreDistance(pFile, pExport);
        pFile->reject();
    });
    QPushButton *pSave = pExport->findChild<QPushButton *>(QStringLiteral("pushButton_Save"));
    QVERIFY(pSave);
    pSave->click();
    QVERIFY2(iFileDistance >= 0 && iFileDistance <= kNear, QByteArray::number(iFileDistance));
    pExport->close();

    // A message box made without a parent, over the window in use.
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    int iBox = -1;
    QTimer::singleShot(0, [&]() {
        if (!ZelvoTest::waitFor([&] { return qobject_cast<MsgBox *>(QApplication::activeModalWidget()); }))
            return;
        auto *pBox = qobject_cast<MsgBox *>(QApplication::activeModalWidget());
        iBox = CentreDistance(pBox, &editor);
        pBox->slot_clickOkButton();
    });
    MsgBox::ShowNotice(QStringLiteral("工程文件无效！"));
    QVERIFY2(iBox >= 0 && iBox <= kNear, QByteArray::number(iBox));

    // "打开媒体文件" in the title bar.
    const int iMedia = FilePickerDistance([&] { editor.TitleWidget()->slot_clickOpenMediafileButton(); }, &editor);
    QVERIFY2(iMedia >= 0 && iMedia <= kNear, QByteArray::number(iMedia));
    g_vecSrtList.clear();
}

void TestDialogPlacement::startWindowDialogs()
{
    SubtitleProjectPage page;
    page.move(600, 330);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.pos(), QPoint(600, 330));

    emit g_pSignalProxy->signal_noticeShowLoginWidget();
    QVERIFY(page.LoginDialog()->isVisible());
    QVERIFY2(CentreDistance(page.LoginDialog(), &page) <= kNear, "login dialog");
    page.LoginDialog()->hide();

    emit g_pSignalProxy->signal_NoticeShowBatchWidget();
    QVERIFY(page.BatchWindow()->isVisible());
    QVERIFY2(CentreDistance(page.BatchWindow(), &page) <= kNear, "batch window");
    page.BatchWindow()->hide();

    page.slot_NoticeShowUpdatePwdWidget();
    QVERIFY(page.UpdatePwdDialog()->isVisible());
    QVERIFY2(CentreDistance(page.UpdatePwdDialog(), &page) <= kNear, "password dialog");
    page.UpdatePwdDialog()->hide();

    // "打开工程".
    const int iOpen = FilePickerDistance([&] { page.ProjectArea()->slot_clickOpenButton(); }, &page);
    QVERIFY2(iOpen >= 0 && iOpen <= kNear, QByteArray::number(iOpen));

    page.slot_NoticeShowExchangeIvCodeWidget();
    ExchangeIvCodeWidget *pExchange = ShownWindow<ExchangeIvCodeWidget>();
    QVERIFY(pExchange);
    QVERIFY2(CentreDistance(pExchange, &page) <= kNear, "invitation-code dialog");
    pExchange->close();
}

ZELVO_TEST_MAIN(TestDialogPlacement)
#include "test_dialogplacement.moc"
