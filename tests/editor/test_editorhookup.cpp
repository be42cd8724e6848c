// The subtitle table inside the editor window: it is the content area's
// table, files reach it through the hub, it and the waveform strip keep each
// other current (a cell edit re-lays its block, a dragged block rewrites its
// row), and the title bar's export command opens the export dialog.
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/usersession.h"
#include "editor/audiowavewidget.h"
#include "editor/bottomtoolwidget.h"
#include "editor/margintimeadjustwidget.h"
#include "editor/removeoverlaywidget.h"
#include "editor/graphicwidget.h"
#include "editor/myitem.h"
#include "editor/srtlistwidget.h"
#include "editor/srtsavewidget.h"
#include "editor/maincontentwidget.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "shell/startup.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Builds one left-button event and delivers it with sendEvent, so the view's handlers have
// finished by the time this returns and the caller can check results at once. Qt wants a move to
// name no causing button, while the held buttons are passed separately; a release therefore passes
// NoButton in buttons, because the state no longer includes the button just let go.
void SendMouse(QWidget *viewport, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &ev);
}

} // namespace

// Each test builds its own editor, but the subtitle list, media path, blocks and player flag are
// globals shared by both. A test therefore loads its own files first and switches the player flag
// off at its end.
class TestEditorHookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tableAndWaveformInTheEditor();
    void editingDialogsInTheEditor();

private:
    // Holds the WAV and subtitle files of both tests, hence their different names; the folder is
    // removed together with the test object.
    QTemporaryDir m_dir;
};

void TestEditorHookup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    QVERIFY(Startup::PrepareWorkFolder());
}

void TestEditorHookup::tableAndWaveformInTheEditor()
{
    const QString strMedia = m_dir.filePath(QStringLiteral("talk.wav"));
    QVERIFY(WaveTest::WriteWav(strMedia, 16000 * 20, WaveTest::Sample));
    const QString strSrt = m_dir.filePath(QStringLiteral("talk.srt"));
    {
        // The inner scope closes the file, which flushes the buffered text to disk before the
        // editor reads it.
        QFile file(strSrt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\r\n00:00:01,000 --> 00:00:03,000\r\none\r\n\r\n"
                   "2\r\n00:00:04,000 --> 00:00:06,500\r\ntwo\r\n\r\n"
                   "3\r\n00:00:08,000 --> 00:00:09,000\r\nthree\r\n\r\n");
    }
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    MainWidget editor(nullptr);
    // The editor lives on the stack, so a delete on close would free memory that was never
    // allocated with new.
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Looked up by name as a plain QWidget and then cast, so a widget of another type under that
    // name gives null and fails the next check.
    auto *pList = qobject_cast<SrtListWidget *>(
        editor.ContentWidget()->findChild<QWidget *>(QStringLiteral("widget_srtlist")));
    QVERIFY(pList);
    auto *pWave = editor.ContentWidget()->findChild<AudioWaveWidget *>(QStringLiteral("widget_audiowave"));
    QVERIFY(pWave);
    auto *pTable = pList->findChild<QTableWidget *>();

    // A subtitle file chosen anywhere (title bar, drop zone, start window).
    g_strMediaFile = strMedia;
    emit g_pSignalProxy->signal_SelectTxtfile(strSrt);
    // No event loop runs in between, so the table has to be filled within the emit itself.
    QCOMPARE(pTable->rowCount(), 3);
    QVERIFY(pTable->isVisible());
    // Playback starts: table and waveform are built from the list.
    emit g_pSignalProxy->signal_StartEditSrt();
    // The blocks exist before the sound is read, but the view takes no mouse input until then, so
    // the drag below depends on this wait.
    QVERIFY(ZelvoTest::waitFor([&] { return !pWave->IsPreparingWave(); }));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    SetPlayerRunning(true);

    // A cell edit re-lays its block.
    pTable->item(1, SrtColumnStart)->setText(QStringLiteral("00:00:04,500"));
    // One second is 100 px at zoom 1: a start of 4.5 s gives x 450, and the unchanged end of 6.5 s
    // leaves a width of 200.
    QVERIFY(qAbs(g_vecTimeBlocks[1]->pos().x() - 450.0 * g_dZoom) < 0.01);
    QVERIFY(qAbs(g_vecTimeBlocks[1]->GetRect().width() - 200.0 * g_dZoom) < 0.01);

    // A block dragged right by 30 px (0.3 s at this zoom) rewrites its row.
    QWidget *pViewport = pWave->View()->viewport();
    // The centre is 100 px from either edge at zoom 1, so the press moves the block instead of
    // resizing it. Mapping through the view also accounts for scrolling.
    const QPoint from = pWave->View()->mapFromScene(g_vecTimeBlocks[1]->sceneBoundingRect().center());
    const QPoint to = from + QPoint(30, 0);
    // The hover comes before the press because it decides whether an edge is armed.
    SendMouse(pViewport, QEvent::MouseMove, from - QPoint(1, 0), Qt::NoButton);
    SendMouse(pViewport, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(pViewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Five steps of 6 px, the last landing exactly on the target. The end moves to about 6.8 s,
    // short of the next block at 8 s, so nothing stops the drag.
    for (int i = 1; i <= 5; ++i)
        SendMouse(pViewport, QEvent::MouseMove, from + (to - from) * i / 5, Qt::LeftButton);
    SendMouse(pViewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
    const QString strStart = SrtTimeToString(g_vecSrtList[1].stStart);
    // The new time is derived from pixels, so no exact value is expected; what counts is that it
    // changed and that list, table and project record agree.
    QVERIFY2(strStart != QStringLiteral("00:00:04,500"), qPrintable(strStart));
    QCOMPARE(pTable->item(1, SrtColumnStart)->text(), strStart);
    QCOMPARE(pTable->item(1, SrtColumnEnd)->text(), SrtTimeToString(g_vecSrtList[1].stEnd));
    QCOMPARE(g_stProjectSetting.SrtListData[1].begintime, strStart);

    // Export from the title bar: a dialog of its own, without a parent.
    QTest::keyClick(&editor, Qt::Key_E, Qt::ControlModifier);
    auto *pExport = qobject_cast<SrtSaveWidget *>(editor.TitleWidget()->ExportDialog());
    QVERIFY(pExport);
    QVERIFY(pExport->isVisible());
    QVERIFY(!pExport->parentWidget());
    pExport->close();
    // Deferred deletes are not reliably handled by ordinary event processing here, so they are
    // sent explicitly. Afterwards the title bar must report no dialog instead of a stale pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor.TitleWidget()->ExportDialog());
    SetPlayerRunning(false);
}

// Finds a visible top-level window of type T, or null if there is none. The dialogs have no
// parent, so findChild on the editor would not reach them.
template <class T>
T *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<T *>(w); p && p->isVisible())
            return p;
    }
    return nullptr;
}

// The steps build on each other: the first end goes from 3 s to 5 s and is cut to 4 s, the second
// start moves from 4 s to 3.5 s, then that second row is deleted.
void TestEditorHookup::editingDialogsInTheEditor()
{
    const QString strMedia = m_dir.filePath(QStringLiteral("talk2.wav"));
    QVERIFY(WaveTest::WriteWav(strMedia, 16000 * 20, WaveTest::Sample));
    const QString strSrt = m_dir.filePath(QStringLiteral("talk2.srt"));
    {
        QFile file(strSrt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\r\n00:00:01,000 --> 00:00:03,000\r\none\r\n\r\n"
                   "2\r\n00:00:04,000 --> 00:00:06,500\r\ntwo\r\n\r\n"
                   "3\r\n00:00:08,000 --> 00:00:09,000\r\nthree\r\n\r\n");
    }
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    MainWidget editor(nullptr);
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *pList = qobject_cast<SrtListWidget *>(
        editor.ContentWidget()->findChild<QWidget *>(QStringLiteral("widget_srtlist")));
    QVERIFY(pList);
    auto *pWave = editor.ContentWidget()->findChild<AudioWaveWidget *>(QStringLiteral("widget_audiowave"));
    auto *pTable = pList->findChild<QTableWidget *>();
    g_strMediaFile = strMedia;
    emit g_pSignalProxy->signal_SelectTxtfile(strSrt);
    emit g_pSignalProxy->signal_StartEditSrt();
    QVERIFY(ZelvoTest::waitFor([&] { return !pWave->IsPreparingWave(); }));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    SetPlayerRunning(true);

    // An edit makes an overlap; the table's button opens the overlap dialog.
    pTable->item(0, SrtColumnEnd)->setText(QStringLiteral("00:00:05,000"));
    // The first subtitle now ends at 5 s while the second starts at 4 s, which counts as one
    // conflict.
    QCOMPARE(pList->findChild<QLabel *>(QStringLiteral("label_ConflitNum"))->text(), QStringLiteral("1"));
    pList->findChild<QToolButton *>(QStringLiteral("toolButton_Process"))->click();
    auto *pOverlay = OpenDialog<RemoveOverlayWidget>();
    QVERIFY(pOverlay);
    QVERIFY(!pOverlay->parentWidget());
    pOverlay->findChild<QToolButton *>(QStringLiteral("pushButton_Apply"))->click();
    QCOMPARE(SrtTimeToString(g_vecSrtList[0].stEnd), QStringLiteral("00:00:04,000"));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(3));
    // From 1 s to the trimmed end at 4 s is 300 px at zoom 1.
    QVERIFY(qAbs(g_vecTimeBlocks[0]->GetRect().width() - 300.0 * g_dZoom) < 0.01);

    // The zoom tool bar's first button opens the margin-time dialog.
    editor.FloatingToolBar()->findChild<QToolButton *>(QStringLiteral("toolButton_margin"))->click();
    auto *pMargin = OpenDialog<MarginTimeAdjustWidget>();
    QVERIFY(pMargin);
    // The guard turns null when the dialog is destroyed; the raw pointer would dangle and must not
    // be used after the deferred delete.
    QPointer<MarginTimeAdjustWidget> pGuard = pMargin;
    // The slider counts milliseconds: -500 takes the second start from 4.0 s to 3.5 s, hence x 350
    // below.
    pMargin->findChild<QSlider *>(QStringLiteral("horizontalSlider_StartTime"))->setValue(-500);
    pMargin->findChild<QToolButton *>(QStringLiteral("pushButton_Confirm"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pGuard);
    QCOMPARE(pTable->item(1, SrtColumnStart)->text(), QStringLiteral("00:00:03,500"));
    QVERIFY(qAbs(g_vecTimeBlocks[1]->pos().x() - 350.0 * g_dZoom) < 0.01);

    // A delete from the row commands: table, record and blocks follow.
    pList->slot_noticeCommand(1, QStringLiteral("delete"));
    // All three stores must shrink together, since blocks and rows are matched by index.
    QCOMPARE(pTable->rowCount(), 2);
    QCOMPARE(g_stProjectSetting.SrtListData.size(), size_t(2));
    QCOMPARE(g_vecTimeBlocks.size(), size_t(2));
    SetPlayerRunning(false);
}

ZELVO_TEST_MAIN(TestEditorHookup)
#include "test_editorhookup.moc"
