// The editor window under a real X server: shown as the start window shows
// it, with the floating zoom tool bar in its lower right corner; maximise and
// restore with the tool bar following. With ZELVO_EDITOR_SCREENSHOT set to a
// file name, a picture of the screen is saved there for a look by eye.
#include "core/globals.h"
#include "core/signalproxy.h"
#include "editor/bottomtoolwidget.h"
#include "jobs/customprogressindicator.h"
#include "jobs/srtprogresswidget.h"
#include "editor/mainstatuswidget.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "core/settings.h"
#include "tests/support/testsupport.h"

#include <QDesktopWidget>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

class TestMainWidgetX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shownInPlace();
    void maximiseAndRestore();
    void jobOverlay();
    void newProjectFromStartWindow();

private:
    void Screenshot(const QString &strSuffix);
    MainWidget *m_pEditor = nullptr;
};

void TestMainWidgetX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    // As the start window does it: the screen that holds its centre.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    g_rectScreen = QGuiApplication::screenAt(screen.center())->availableGeometry();
    m_pEditor = new MainWidget(QApplication::desktop());
    m_pEditor->setAttribute(Qt::WA_DeleteOnClose, false);
    m_pEditor->move(g_rectScreen.x() + (g_rectScreen.width() - m_pEditor->width()) / 2,
                    g_rectScreen.y() + (g_rectScreen.height() - m_pEditor->height()) / 2);
    m_pEditor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pEditor));
    emit g_pSignalProxy->signal_SelectMediafile(QStringLiteral("/home/user/视频/讲座 第一课.mp4"));
}

void TestMainWidgetX11::Screenshot(const QString &strSuffix)
{
    const QString strPath = QString::fromLocal8Bit(qgetenv("ZELVO_EDITOR_SCREENSHOT"));
    if (strPath.isEmpty())
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(strPath).replace(".png", strSuffix + ".png"));
}

void TestMainWidgetX11::shownInPlace()
{
    const QRect r = g_rectScreen;
    QCOMPARE(m_pEditor->geometry(),
             QRect(r.x() + (r.width() - 1280) / 2, r.y() + (r.height() - 720) / 2, 1280, 720));
    BottomToolWidget *pBar = m_pEditor->FloatingToolBar();
    QVERIFY(ZelvoTest::waitFor([&] { return pBar->isVisible(); }));
    QVERIFY(pBar->isWindow());
    // Its right edge on the window's, 20 px above the status bar (of the
    // height the window is designed with).
    QCOMPARE(pBar->geometry().right(), m_pEditor->geometry().right());
    QCOMPARE(pBar->y() + pBar->height(), m_pEditor->y() + 720 - 38 - 20);
    QVERIFY(pBar->geometry().bottom() < m_pEditor->StatusWidget()->mapToGlobal(QPoint(0, 0)).y());
    Screenshot(QString());
}

void TestMainWidgetX11::maximiseAndRestore()
{
    BottomToolWidget *pBar = m_pEditor->FloatingToolBar();
    const QRect a = QGuiApplication::screenAt(m_pEditor->geometry().center())->availableGeometry();
    m_pEditor->move(a.x() + 13, a.y() + 17);
    m_pEditor->TitleWidget()->showMaxNormal();
    QVERIFY(m_pEditor->IsMaximised());
    QCOMPARE(m_pEditor->geometry(), QRect(a.x(), a.y() - 1, a.width(), a.height()));
    const int s = m_pEditor->StatusWidget()->height();
    QCOMPARE(pBar->pos(), QPoint(m_pEditor->x() + m_pEditor->width() - pBar->width(),
                                 m_pEditor->y() + m_pEditor->height() - pBar->height() - s - 20));
    // The layouts follow the new size: the status bar at the bottom.
    QVERIFY(ZelvoTest::waitFor([&] {
        return m_pEditor->StatusWidget()->mapTo(m_pEditor, QPoint(0, 0)).y() + s == m_pEditor->height();
    }));
    Screenshot("-max");
    m_pEditor->TitleWidget()->showMaxNormal();
    QVERIFY(!m_pEditor->IsMaximised());
    QCOMPARE(m_pEditor->geometry(),
             QRect(a.x() + (a.width() - 1280) / 2, a.y() + (a.height() - 720) / 2, 1280, 720));
    QCOMPARE(pBar->pos(), QPoint(m_pEditor->x() + 1280 - pBar->width(),
                                 m_pEditor->y() + 720 - pBar->height() - m_pEditor->StatusWidget()->height() - 20));
}

void TestMainWidgetX11::jobOverlay()
{
    // The loading layer as an opened project shows it, for a look by eye.
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(true);
    QVERIFY(ZelvoTest::waitFor([&] { return m_pEditor->ProgressWidget()->isVisible(); }));
    Screenshot("-loading");
    // The overlay covers the content container, the player's own window too,
    // and leaves the title bar free.
    QWidget *pBox = m_pEditor->ProgressWidget()->parentWidget();
    QVERIFY(pBox->windowHandle());
    QCOMPARE(pBox->windowHandle()->geometry(),
             QRect(m_pEditor->ContentContainer()->mapTo(m_pEditor, QPoint(0, 0)), m_pEditor->ContentContainer()->size()));
    // A job's look: spinner, stage line and bar.
    SrtProgressWidget *pProgress = m_pEditor->ProgressWidget();
    pProgress->SetProgressBarHidden(false);
    pProgress->findChild<CustomProgressIndicator *>(QStringLiteral("label_Movie"))->startAnimation();
    pProgress->slot_noticeProgress(3, 10, QStringLiteral("正在生成字幕..."));
    Screenshot("-job");
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(false);
    QVERIFY(!m_pEditor->ProgressWidget()->isVisible());
    delete m_pEditor;
}

void TestMainWidgetX11::newProjectFromStartWindow()
{
    // New project in the start window: the editor in its place with the
    // floating tool bar; its close (nothing open) returns at once.
    WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
    SubtitleProjectPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    emit g_pSignalProxy->signal_NoticeNewProject();
    QPointer<MainWidget> editor(qobject_cast<MainWidget *>(page.EditorWindow()));
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor.data()));
    QVERIFY(!page.isVisible());
    const QRect r = g_rectScreen;
    QCOMPARE(editor->geometry(), QRect(r.x() + (r.width() - 1280) / 2, r.y() + (r.height() - 720) / 2, 1280, 720));
    BottomToolWidget *pBar = editor->FloatingToolBar();
    QVERIFY(ZelvoTest::waitFor([&] { return pBar->isVisible(); }));
    QCOMPARE(pBar->geometry().right(), editor->geometry().right());
    QCOMPARE(pBar->y() + pBar->height(), editor->y() + 720 - 38 - 20);
    Screenshot("-newproject");
    editor->TitleWidget()->slot_clickCloseButton();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    QVERIFY(page.isVisible());
}

ZELVO_TEST_MAIN(TestMainWidgetX11)
#include "test_mainwidgetx11.moc"
