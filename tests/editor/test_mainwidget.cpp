// The editor window and its title bar, offscreen: the checks and questions
// before a job, saving the project, the close questions, maximise and
// restore, dragging, the account corner and the loading layer.
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/usersession.h"
#include "core/xmloperate.h"
#include "jobs/srtprogresswidget.h"
#include "jobs/srtthread.h"
#include "widgets/infotipwidget.h"
#include "editor/maincontentwidget.h"
#include "editor/mainstatuswidget.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "widgets/qlightboxwidget.h"
#include "shell/startup.h"
#include "tests/core/dacguard.h"
#include "video/videowidget.h"
#include "editor/audiowavewidget.h"
#include "editor/bottomtoolwidget.h"
#include "editor/srtlistwidget.h"
#include "tests/shell/editortestutil.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

using EditorTest::ModalScript;

namespace {

// Builds one subtitle row from times in seconds. Nothing checks that the end follows the start, so
// a test may pass any pair of times it needs.
_SrtItem Item(double dStart, double dEnd, const char *pszText = "line")
{
    _SrtItem item;
    item.stStart = SecondsToSrtTime(dStart);
    item.stEnd = SecondsToSrtTime(dEnd);
    item.strText = pszText;
    return item;
}

// An unreadable or missing file gives an empty array, the same as an empty file. A caller that
// compares two reads must first make sure the earlier one was not empty, or two failed reads would
// count as equal.
QByteArray ReadFile(const QString &strPath)
{
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The widgets under test talk to each other through these globals, so a value left by one test
// would change the next. g_strLastFolder, the stored settings and the project list on disk are not
// reset here; a test that looks at them has to produce the value itself first.
void ResetState()
{
    g_strMediaFile.clear();
    g_strTextFile.clear();
    g_strWavFile.clear();
    g_strProjectFile.clear();
    g_strExportSrtFile.clear();
    g_vecSrtList.clear();
    g_vecProjectList.clear();
    g_stProjectSetting = _ProjectSetting();
    g_bTaskRunning = false;
    g_bVoiceRecognition = false;
    g_iBatchState = 0;
    g_dZoom = 1.0;
    UserSession::Instance()->SetLogin(false);
    UserSession::Instance()->SetSignInText(QString());
    g_strUserName.clear();
}

// An editor window placed as the start window places it.
std::unique_ptr<MainWidget> MakeEditor()
{
    // The screen rectangle is filled before the window is built. construction() works out the
    // expected place of the floating tool bar from the same global, so both must start from the
    // same numbers.
    g_rectScreen = QGuiApplication::primaryScreen()->availableGeometry();
    std::unique_ptr<MainWidget> p(new MainWidget(nullptr));
    // The unique_ptr owns the window. With delete-on-close left on, a close() as in
    // windowManagerCloseAsks() would have Qt delete the object and the pointer would delete it a
    // second time.
    p->setAttribute(Qt::WA_DeleteOnClose, false);
    // The position is the centre of the available area, and may be negative: a window 1280 wide on
    // a screen 800 wide gets an offset of (800 - 1280) / 2 = -240.
    p->move(g_rectScreen.x() + (g_rectScreen.width() - p->width()) / 2,
            g_rectScreen.y() + (g_rectScreen.height() - p->height()) / 2);
    p->show();
    return p;
}

// Delivers the event straight to the widget and returns once it is handled, so the caller can
// check the result on the next line. The global position is worked out from where the widget is at
// the time of the call: once a drag has moved the window, the same local point maps to a new
// global one. For a move event, button is NoButton and buttons holds what is still pressed.
void SendMouse(QWidget *pWidget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, pWidget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot ending in
// _data fills the rows for the test of the same name, and init() and cleanup() run around every
// row, not just around every test function.
class TestMainWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void jobChecks_data();
    void jobChecks();
    void errorThenDismiss();
    void loadProjectLayer();
    void tableColumnsFitTheWindow_data();
    void tableColumnsFitTheWindow();
    void saveTwiceAndToast();
    void saveListsTimedSubtitles_data();
    void saveListsTimedSubtitles();
    void saveFailureKeepsOldFile();
    void closeQuestions_data();
    void closeQuestions();
    void windowManagerCloseAsks();
    void maximiseAndRestore();
    void dragging();
    void accountCorner();
    void batchButton();
    void openMediaNameCheck_data();
    void openMediaNameCheck();
    void exportNeedsTimes();

private:
    // One folder serves the whole run, so files of earlier tests and rows are still there later
    // on. The tests that write files use subfolders of their own, and the one that takes away
    // write permission gives it back so that the folder can be removed at the end.
    QTemporaryDir m_dir;
};

// If one of these checks fails, Qt Test runs none of the test functions, so the tests may rely on
// the temporary folder, the application data folder and the work folder being there.
void TestMainWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    QVERIFY(Startup::PrepareWorkFolder());
}

void TestMainWidget::init()
{
    ResetState();
}

void TestMainWidget::cleanup()
{
    // A job started by a test ends before the next one begins.
    QVERIFY(SrtThread::CancelRunningJobs(5000));
    // The globals are cleared after the jobs have ended, not while one may still use them. If the
    // check above fails it leaves this function early, and then init() does the clearing before
    // the next test.
    ResetState();
}

void TestMainWidget::construction()
{
    auto pEditor = MakeEditor();
    QCOMPARE(pEditor->size(), QSize(1280, 720));
    QVERIFY(pEditor->isWindow());
    QVERIFY(pEditor->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(pEditor->windowTitle(), QStringLiteral("泽沃"));
    QCOMPARE(pEditor->objectName(), QStringLiteral("MainWidget"));
    QVERIFY(QTest::qWaitForWindowExposed(pEditor.get()));
    // Title bar over the container; content area over the status bar.
    QCOMPARE(pEditor->TitleWidget()->height(), 54);
    QCOMPARE(pEditor->TitleWidget()->geometry().top(), 0);
    QCOMPARE(pEditor->ContentContainer()->geometry().top(), 54);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. The container is 720
    // - 54 = 666 high, which gives 54 + 666 - 1 = 719.
    QCOMPARE(pEditor->ContentContainer()->geometry().bottom(), 719);
    // The status bar's geometry is relative to the container, not to the window, so its last row
    // is the container's height less one: 665 for a height of 666.
    QCOMPARE(pEditor->StatusWidget()->geometry().bottom(), pEditor->ContentContainer()->height() - 1);
    QCOMPARE(pEditor->ContentWidget()->geometry().bottom() + 1, pEditor->StatusWidget()->geometry().top());
    // The panels' places keep the form's names; the waveform strip is 182 high.
    QWidget *pVideo = pEditor->ContentWidget()->findChild<QWidget *>(QStringLiteral("widget_video"));
    QWidget *pList = pEditor->ContentWidget()->findChild<QWidget *>(QStringLiteral("widget_srtlist"));
    QWidget *pWave = pEditor->ContentWidget()->findChild<QWidget *>(QStringLiteral("widget_audiowave"));
    QVERIFY(pVideo && pList && pWave);
    QVERIFY(qobject_cast<VideoWidget *>(pVideo));
    QCOMPARE(pWave->height(), 182);
    QCOMPARE(pVideo->width(), pList->width());
    QCOMPARE(pVideo->geometry().top(), 0);
    // The overlay is hidden, its close button shown, the bar of the progress
    // window shown.
    QVERIFY(!pEditor->LightBox()->isVisible());
    QCOMPARE(pEditor->LightBox()->parentWidget(), pEditor->ContentContainer());
    QVERIFY(!pEditor->LightBoxCloseButton()->isHidden());
    QCOMPARE(pEditor->LightBoxCloseButton()->size(), QSize(40, 49));
    QCOMPARE(pEditor->ProgressWidget()->parentWidget(), pEditor->LightBox());
    QVERIFY(!pEditor->ProgressWidget()->IsProgressBarHidden());
    QVERIFY(!pEditor->IsMaximised());
    // The floating zoom tool bar: shown at once in the lower right corner,
    // 20 px above the status bar.
    BottomToolWidget *pBar = pEditor->FloatingToolBar();
    QVERIFY(pBar && pBar->isVisible());
    QCOMPARE(pBar->parentWidget(), pEditor.get());
    // The expected place is in screen coordinates although the bar has the editor as its parent,
    // so the bar has to be moved along when the editor moves; dragging() checks that. Its right
    // edge meets the window's right edge, and its lower edge lies 38 + 20 = 58 px above the
    // window's lower edge.
    QCOMPARE(pBar->pos(), QPoint(int(g_rectScreen.x() + (g_rectScreen.width() - 1280) * 0.5 + 1280 - pBar->width()),
                                 int(g_rectScreen.y() + (g_rectScreen.height() - 720) * 0.5 + 720 - pBar->height() -
                                     38 - 20)));
    QVERIFY(qobject_cast<AudioWaveWidget *>(pWave));
    // A new window's status bar shows no path; a media file chosen shows one.
    QCOMPARE(pEditor->StatusWidget()->ShownPath(), QString());
    emit g_pSignalProxy->signal_SelectMediafile(QStringLiteral("/m/a.mp4"));
    QCOMPARE(pEditor->StatusWidget()->ShownPath(), QStringLiteral("/m/a.mp4"));
    QCOMPARE(pEditor->StatusWidget()->MediaPath(), QStringLiteral("/m/a.mp4"));
}

// A row that ends in a refusal breaks one condition and meets the others, so the dialog or login
// request it expects can be traced to that condition. Recognition is started without a transcript
// in some rows, since it does not need one; alignment without a transcript is refused.
void TestMainWidget::jobChecks_data()
{
    QTest::addColumn<bool>("bRecognise");
    QTest::addColumn<bool>("bLogin");
    QTest::addColumn<QString>("strMedia");
    QTest::addColumn<QString>("strText");
    QTest::addColumn<double>("dFirstStart"); // start of the one item, < 0: empty list
    QTest::addColumn<QString>("strAnswer");
    QTest::addColumn<bool>("bLoginAsked");
    QTest::addColumn<QString>("strDialog"); // the message of the one dialog shown, or ""
    QTest::addColumn<bool>("bStarted");

    const QString m = QStringLiteral("/nonexistent/a.mp4");
    const QString t = QStringLiteral("/nonexistent/a.txt");
    const QString strAlignAsk = QStringLiteral(
        "当前字幕已有时间轴信息，再次执行自动对齐，会清除现有时间轴数据，并应用服务器传回的新数据，是否继续?");
    const QString strRecogAsk = QStringLiteral("当前字幕已有字幕和时间轴信息，再次执行语音识别，会清除现有字幕稿和时间轴数据，"
                                               "并应用服务器传回的新数据，是否继续?");
    const QString strNoMedia = QStringLiteral("请先选择媒体文件！");
    const QString strNoText = QStringLiteral("请先选择文本文件！");

    QTest::newRow("align, not logged in") << false << false << m << t << -1.0 << "" << true << "" << false;
    QTest::newRow("align, no media") << false << true << "" << t << -1.0 << "ok" << false << strNoMedia << false;
    QTest::newRow("align, no transcript") << false << true << m << "" << -1.0 << "ok" << false << strNoText << false;
    // The second item runs from 0.99 s to 1.49 s. Its end is past 1 s and still no question is
    // expected: the start decides whether the list counts as timed for alignment. The next rows
    // start at exactly 1.0 s and do bring the question.
    QTest::newRow("align, items before 1 s") << false << true << m << t << 0.99 << "" << false << "" << true;
    QTest::newRow("align, timed, declined") << false << true << m << t << 1.0 << "cancel" << false << strAlignAsk
                                            << false;
    QTest::newRow("align, timed, closed") << false << true << m << t << 1.0 << "close" << false << strAlignAsk << false;
    QTest::newRow("align, timed, confirmed") << false << true << m << t << 1.0 << "ok" << false << strAlignAsk << true;
    QTest::newRow("recognise, not logged in") << true << false << m << "" << -1.0 << "" << true << "" << false;
    QTest::newRow("recognise, no media") << true << true << "" << "" << -1.0 << "ok" << false << strNoMedia << false;
    QTest::newRow("recognise, empty list") << true << true << m << "" << -1.0 << "" << false << "" << true;
    // Both items start at 0 here, so the list has no usable times, yet recognition asks. It
    // replaces the text as well as the times, so a list that is not empty is enough for the
    // question.
    QTest::newRow("recognise, untimed list, declined") << true << true << m << "" << 0.0 << "cancel" << false
                                                       << strRecogAsk << false;
    QTest::newRow("recognise, untimed list, confirmed") << true << true << m << t << 0.0 << "ok" << false
                                                        << strRecogAsk << true;
}

void TestMainWidget::jobChecks()
{
    QFETCH(bool, bRecognise);
    QFETCH(bool, bLogin);
    QFETCH(QString, strMedia);
    QFETCH(QString, strText);
    QFETCH(double, dFirstStart);
    QFETCH(QString, strAnswer);
    QFETCH(bool, bLoginAsked);
    QFETCH(QString, strDialog);
    QFETCH(bool, bStarted);

    auto pEditor = MakeEditor();
    UserSession::Instance()->SetLogin(bLogin);
    g_strMediaFile = strMedia;
    g_strTextFile = strText;
    // The first item starts at 0 in every row with a list and the second carries the start under
    // test. A check that looked at the first item alone would miss the timed rows.
    if (dFirstStart >= 0)
        g_vecSrtList = {Item(0.0, 0.5), Item(dFirstStart, dFirstStart + 0.5)};
    QSignalSpy login(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()));
    {
        // An empty answer makes an empty script, for the rows where no dialog may appear. The
        // dialogs are answered while the emit below is still running, so the counts can be read as
        // soon as it returns.
        ModalScript script(strAnswer.isEmpty() ? QStringList() : QStringList{strAnswer});
        if (bRecognise)
            emit g_pSignalProxy->signal_NoticeVoiceRecognition();
        else
            emit g_pSignalProxy->signal_NoticeAutoalignment();
        QCOMPARE(script.count(), strDialog.isEmpty() ? 0 : 1);
        if (!strDialog.isEmpty())
            QCOMPARE(script.seen().at(0).tip, strDialog);
        // Of the expected messages, the two questions about overwriting begin with these
        // characters and the notices about a missing file do not. Title and buttons are therefore
        // checked for the questions alone.
        if (strDialog.startsWith(QStringLiteral("当前"))) {
            QCOMPARE(script.seen().at(0).title, QStringLiteral("请确认操作"));
            QCOMPARE(script.seen().at(0).buttons, (QStringList{"确认", "取消"}));
        }
    }
    QCOMPARE(login.count(), bLoginAsked ? 1 : 0);
    QCOMPARE(g_bTaskRunning, bStarted);
    QCOMPARE(pEditor->LightBox()->isVisible(), bStarted);
    QCOMPARE(pEditor->FloatingToolBar()->isVisible(), !bStarted);
    // This has to be checked before events are processed again. The job started here soon fails,
    // and the failure brings the close button into view, as the wait further down expects.
    QCOMPARE(pEditor->LightBoxCloseButton()->isHidden(), bStarted);
    if (!bStarted) {
        // Nothing changed: the list is as it was.
        QCOMPARE(int(g_vecSrtList.size()), dFirstStart >= 0 ? 2 : 0);
        return;
    }
    QCOMPARE(g_bVoiceRecognition, bRecognise);
    QVERIFY(pEditor->ProgressWidget()->Job());
    // The media file does not exist: the job fails and offers the close button.
    QVERIFY(ZelvoTest::waitFor([&] { return !pEditor->LightBoxCloseButton()->isHidden(); }));
    QCOMPARE(pEditor->ProgressWidget()->TipText(), QStringLiteral("媒体文件无法打开"));
    // The failure by itself does not end the task: the flag stays set while the error is on show,
    // and closing the overlay clears it and brings the tool bar back.
    QVERIFY(g_bTaskRunning);
    pEditor->slot_closeLightBox();
    QVERIFY(!g_bTaskRunning);
    QVERIFY(pEditor->FloatingToolBar()->isVisible());
}

void TestMainWidget::errorThenDismiss()
{
    // While a job runs the title bar's commands do nothing; after the error
    // the close button dismisses the overlay and the commands work again.
    auto pEditor = MakeEditor();
    UserSession::Instance()->SetLogin(true);
    g_strMediaFile = QStringLiteral("/nonexistent/b.mp4");
    QSignalSpy align(g_pSignalProxy, SIGNAL(signal_NoticeAutoalignment()));
    QSignalSpy recog(g_pSignalProxy, SIGNAL(signal_NoticeVoiceRecognition()));
    emit g_pSignalProxy->signal_NoticeVoiceRecognition();
    // The spy also counts the signal sent by the test itself. The count of 1 is that one, and a
    // later count of 1 means that the title bar's button added none.
    QCOMPARE(recog.count(), 1);
    QVERIFY(g_bTaskRunning);
    pEditor->TitleWidget()->slot_clickAutoalignButton();
    pEditor->TitleWidget()->slot_clickVoiceRecogButton();
    QCOMPARE(align.count(), 0);
    QCOMPARE(recog.count(), 1);
    QVERIFY(ZelvoTest::waitFor([&] { return !pEditor->LightBoxCloseButton()->isHidden(); }));
    QVERIFY(pEditor->LightBox()->isVisible());
    QTest::mouseClick(pEditor->LightBoxCloseButton(), Qt::LeftButton);
    QVERIFY(!pEditor->LightBox()->isVisible());
    QVERIFY(!g_bTaskRunning);
    // The media file is set and the transcript is not, so the command passes the running-task
    // check and then stops at the missing transcript. That shows it works again without starting
    // another job.
    ModalScript script({"ok"});
    pEditor->TitleWidget()->slot_clickAutoalignButton();
    QCOMPARE(align.count(), 1);
    QCOMPARE(script.tips(), QStringLiteral("请先选择文本文件！"));
}

void TestMainWidget::loadProjectLayer()
{
    auto pEditor = MakeEditor();
    // The overlay that covers a running job is used here with a different message and without the
    // bar. No job is started and g_bTaskRunning stays false.
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(true);
    QVERIFY(pEditor->LightBox()->isVisible());
    QCOMPARE(pEditor->LightBox()->size(), pEditor->ContentContainer()->size());
    QCOMPARE(pEditor->ProgressWidget()->TipText(), QStringLiteral("正在打开工程..."));
    QVERIFY(pEditor->ProgressWidget()->IsProgressBarHidden());
    // Its close button is there to dismiss the notice early.
    QVERIFY(pEditor->LightBoxCloseButton()->isVisible());
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(false);
    QVERIFY(!pEditor->LightBox()->isVisible());
    // Hiding the layer also puts the shared progress window back: message emptied, bar shown.
    // Without that, the next job would start with the notice about opening a project and without
    // its bar.
    QCOMPARE(pEditor->ProgressWidget()->TipText(), QString());
    QVERIFY(!pEditor->ProgressWidget()->IsProgressBarHidden());
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(true);
    QTest::mouseClick(pEditor->LightBoxCloseButton(), Qt::LeftButton);
    QVERIFY(!pEditor->LightBox()->isVisible());
}

void TestMainWidget::tableColumnsFitTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("maximised on 1920 x 1080") << QSize(1920, 1040);
}

void TestMainWidget::tableColumnsFitTheWindow()
{
    QFETCH(QSize, window);
    // Forty rows are meant to overflow the table at both window sizes. The vertical scroll bar
    // then takes part of the width, which is the case where a text column sized without it would
    // be too wide. Item 39 runs from 78.0 s to 79.5 s.
    for (int i = 0; i < 40; ++i)
        g_vecSrtList.push_back(Item(i * 2.0, i * 2.0 + 1.5, "a subtitle line of a lecture"));
    auto pEditor = MakeEditor();
    pEditor->resize(window);
    auto *pTable = pEditor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(pTable);
    pEditor->findChild<SrtListWidget *>()->slot_loadSrtData();
    QVERIFY(QTest::qWaitForWindowExposed(pEditor.get()));
    QVERIFY(ZelvoTest::waitFor([&] { return pTable->isVisible() && pTable->verticalScrollBar()->isVisible(); }));
    // Handles the layout and resize events still waiting after the scroll bar has appeared, so
    // that the widths are measured in their final state.
    QCoreApplication::processEvents();
    // The fixed columns keep their widths; the text column ends at the
    // viewport's right edge, so nothing scrolls sideways and nothing is left.
    QCOMPARE(pTable->columnWidth(SrtColumnNumber), 68);
    QCOMPARE(pTable->columnWidth(SrtColumnStart), 100);
    QCOMPARE(pTable->columnWidth(SrtColumnEnd), 100);
    const int iViewport = pTable->viewport()->width();
    // The three fixed columns take 68 + 100 + 100 = 268 px, and the text column has to take
    // exactly the rest. One pixel more would give the horizontal scroll bar a range, which the
    // next check rules out.
    QCOMPARE(68 + 100 + 100 + pTable->columnWidth(SrtColumnText), iViewport);
    QCOMPARE(pTable->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!pTable->horizontalScrollBar()->isVisible());
    if (iViewport >= 68 + 100 + 100 + 370)
        QVERIFY(pTable->columnWidth(SrtColumnText) >= 370);
}

void TestMainWidget::saveTwiceAndToast()
{
    auto pEditor = MakeEditor();
    QVERIFY(QTest::qWaitForWindowExposed(pEditor.get()));
    const QString strFolder = m_dir.filePath("save");
    QVERIFY(QDir().mkpath(strFolder));
    g_strMediaFile = strFolder + "/lecture.part1.mp4";
    g_strWavFile = strFolder + "/lecture.wav";
    g_dZoom = 1.5;
    // This row goes into the saved record. g_vecSrtList stays empty throughout this test, which is
    // why the project list entry below has the state false although the record holds a timed row.
    g_stProjectSetting.SrtListData.push_back({"00:00:01,000", "00:00:02,500", "你好", QColor(102, 102, 102)});
    const QString strProject = strFolder + "/lecture.zvlx";
    MainTitleWidget *pTitle = pEditor->TitleWidget();

    {
        // The dialog opens on the default path; the name typed without its
        // suffix gets ".zvlx".
        ModalScript script({"file:" + strFolder + "/lecture"});
        QTest::keyClick(pEditor.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(script.count(), 1);
        QCOMPARE(script.seen().at(0).kind, QStringLiteral("QFileDialog"));
        QCOMPARE(script.seen().at(0).title, QStringLiteral("保存工程"));
    }
    QCOMPARE(g_strProjectFile, strProject);
    QCOMPARE(g_strLastFolder, strFolder);
    // The chosen folder is kept twice, in the global for this session and in the stored settings,
    // and a save through the dialog has to update both.
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), strFolder);
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].name, QStringLiteral("lecture"));
    QCOMPARE(g_vecProjectList[0].state, false);
    QCOMPARE(g_vecProjectList[0].path, strProject);

    // The toast is centred on the window, shows for about a second.
    InfoTipWidget *pToast = pTitle->Toast();
    QVERIFY(pToast->isVisible());
    QCOMPARE(pToast->TipText(), QStringLiteral("保存成功"));
    QCOMPARE(pToast->x(), int(pEditor->x() + (pEditor->width() - pToast->width()) * 0.5));
    QCOMPARE(pToast->y(), int(pEditor->y() + (pEditor->height() - pToast->height()) * 0.5));
    // The clock starts after the toast is already up and a few checks have run, so it measures
    // slightly less than the toast's full time. This is why the lower bound is 900 ms and not
    // 1000.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ZelvoTest::waitFor([&] { return !pToast->isVisible(); }, 5000));
    // Not before the second is up; a loaded machine may fire the timer late.
    QVERIFY2(clock.elapsed() > 900 && clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));

    // The record reads back.
    _ProjectSetting back;
    QVERIFY(XmlOperate().ReadProjectSetting(strProject, back));
    QCOMPARE(back.MultimediaFile, g_strMediaFile);
    QCOMPARE(back.WavFilePath, g_strWavFile);
    QCOMPARE(back.TimeScaleValue, 1.5);
    QCOMPARE(int(back.SrtListData.size()), 1);
    QCOMPARE(back.SrtListData[0].text, QStringLiteral("你好"));
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 1);

    // The second save asks nothing and adds no entry.
    g_dZoom = 2.0;
    {
        // The script has no answers and is there to count. g_strProjectFile was set by the first
        // save, so the second writes to the same file without a dialog.
        ModalScript script;
        pTitle->slot_clickSaveprojectButton();
        QCOMPARE(script.count(), 0);
    }
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QVERIFY(XmlOperate().ReadProjectSetting(strProject, back));
    QCOMPARE(back.TimeScaleValue, 2.0);
    QVERIFY(pToast->isVisible());
    // Runs the timer's slot by hand, so the toast of the second save is gone at once. Otherwise
    // the check below, that no toast appears during a job, could see the old one.
    pTitle->slot_tipTimerout();

    // While a job runs neither Ctrl+S nor the button saves or shows the toast.
    g_bTaskRunning = true;
    QTest::keyClick(pEditor.get(), Qt::Key_S, Qt::ControlModifier);
    pTitle->slot_clickSaveprojectButton();
    QVERIFY(!pToast->isVisible());
    QVERIFY(!pTitle->SaveProject());
    g_bTaskRunning = false;

    // A project already in the list keeps its entry as it is.
    g_vecProjectList = {{QStringLiteral("其他名字"), true, strProject}};
    // g_vecSrtList is empty, which for a new entry would mean the state false, but an entry
    // already marked true is not set back. The name is kept as well, although it does not match
    // the file name.
    QVERIFY(pTitle->SaveProject());
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].name, QStringLiteral("其他名字"));
    QCOMPARE(g_vecProjectList[0].state, true);

    // Without media nothing is saved.
    g_strMediaFile.clear();
    QVERIFY(!pTitle->SaveProject());
}

void TestMainWidget::saveListsTimedSubtitles_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("listedBefore");
    QTest::addColumn<bool>("stateAfter");
    // The state of an entry tells whether the subtitles have times. An untimed transcript leaves
    // it false, and the last row shows that saving raises an existing false to true once there are
    // times.
    QTest::newRow("new entry, timed") << 3.0 << 4.5 << false << true;
    QTest::newRow("new entry, untimed transcript") << 0.0 << 0.0 << false << false;
    QTest::newRow("listed untimed entry becomes timed") << 3.0 << 4.5 << true << true;
}

void TestMainWidget::saveListsTimedSubtitles()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, listedBefore);
    QFETCH(bool, stateAfter);
    auto pEditor = MakeEditor();
    const QString strFolder = m_dir.filePath("timed");
    QVERIFY(QDir().mkpath(strFolder));
    g_strMediaFile = strFolder + "/talk.mp4";
    // With a project path already set the save needs no dialog, so this test runs without a
    // script. The file itself need not exist beforehand.
    g_strProjectFile = strFolder + "/talk.zvlx";
    _SrtItem item;
    item.stStart = SecondsToSrtTime(start);
    item.stEnd = SecondsToSrtTime(end);
    item.strText = "hello";
    g_vecSrtList = {item, item};
    g_vecProjectList.clear();
    if (listedBefore)
        g_vecProjectList = {{QStringLiteral("talk"), false, g_strProjectFile}};
    QVERIFY(pEditor->TitleWidget()->SaveProject());
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].state, stateAfter);
    // The list on disk says the same, so the start window shows "字幕已生成".
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(list[0].state, stateAfter);
}

void TestMainWidget::saveFailureKeepsOldFile()
{
    auto pEditor = MakeEditor();
    MainTitleWidget *pTitle = pEditor->TitleWidget();
    const QString strFolder = m_dir.filePath("readonly");
    QVERIFY(QDir().mkpath(strFolder));
    g_strMediaFile = strFolder + "/talk.mp4";
    const QString strProject = strFolder + "/talk.zvlx";
    g_strProjectFile = strProject;
    {
        // Only while this save runs: two scripts alive at once race for the
        // same box.
        ModalScript first;
        QVERIFY(pTitle->SaveProject());
    }
    const QByteArray baOld = ReadFile(strProject);
    // Needed for the comparison at the end: ReadFile() returns an empty array on failure, and two
    // empty results would look like an unchanged file.
    QVERIFY(!baOld.isEmpty());
    const int iEntries = int(g_vecProjectList.size());
    // The folder alone loses its write permission, and talk.zvlx keeps its own. The failure
    // expected below comes from not being able to create or replace an entry in the folder, not
    // from a write-protected project file.
    QVERIFY(QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        DacGuard guard;
        QFile probe(strFolder + "/probe");
        // Permission bits do not stop a privileged user such as root, and then no failed save
        // could be produced. Trying to create a file settles whether the folder really refuses.
        // QSKIP leaves the function, so the permissions are given back before it.
        if (!guard.IsActive() || probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("a read-only folder stays writable here");
        }
        // Makes the new record differ from the one on disk. If the failed save did touch the old
        // file, the comparison at the end would show it.
        g_stProjectSetting.SrtListData.push_back({"00:00:01,000", "00:00:02,000", "新", QColor(102, 102, 102)});
        {
            // Saved before: no dialog, the failure is told, no toast.
            ModalScript script({"ok"});
            pTitle->slot_clickSaveprojectButton();
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.seen().at(0).tip.startsWith(QStringLiteral("保存失败")), qPrintable(script.tips()));
        }
        QVERIFY(!pTitle->Toast()->isVisible());
        QCOMPARE(g_strProjectFile, strProject);
        // A file chosen in the dialog that cannot be written is asked for
        // again at the next save.
        g_strProjectFile.clear();
        {
            // The first answer picks the file, the second closes the message about the failure, so
            // two dialogs are counted for one save.
            ModalScript script({"file:" + strFolder + "/other.zvlx", "ok"});
            QVERIFY(!pTitle->SaveProject());
            QCOMPARE(script.count(), 2);
        }
        // The path is not kept after the failure. The next save therefore opens the file dialog
        // again, which the single rejected dialog below confirms.
        QCOMPARE(g_strProjectFile, QString());
        {
            ModalScript script({"reject"});
            QVERIFY(!pTitle->SaveProject());
            QCOMPARE(script.count(), 1);
        }
    }
    QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(ReadFile(strProject), baOld);
    QCOMPARE(int(g_vecProjectList.size()), iEntries);
}

// The same answer word presses different buttons in the two questions. In the job question "ok" is
// 关闭并停止处理 and "cancel" is 继续处理; in the save question "ok" is 保存, "cancel" is 不保存 and "no" is 取消.
// "file" stands for the project path and is filled in by the test.
void TestMainWidget::closeQuestions_data()
{
    QTest::addColumn<bool>("bJob");
    QTest::addColumn<bool>("bMedia");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("iQuestions");
    QTest::addColumn<bool>("bReturned");
    QTest::addColumn<bool>("bSaved");

    QTest::newRow("no media: closes at once") << false << false << QStringList() << 0 << true << false;
    QTest::newRow("job, 继续处理") << true << false << QStringList{"cancel"} << 1 << false << false;
    QTest::newRow("job, close box") << true << true << QStringList{"close"} << 1 << false << false;
    QTest::newRow("job, 关闭, no media") << true << false << QStringList{"ok"} << 1 << true << false;
    // The job is still marked as running when the second question is answered with 保存, and
    // SaveProject() returns false in that state. So no file dialog follows, the window stays, and
    // the task flag stays set even though the first answer was to close.
    QTest::newRow("job, 关闭, 保存 keeps the window") << true << true << QStringList{"ok", "ok"} << 2 << false
                                                   << false;
    QTest::newRow("job, 关闭, 不保存") << true << true << QStringList{"ok", "cancel"} << 2 << true << false;
    QTest::newRow("media, 取消") << false << true << QStringList{"no"} << 1 << false << false;
    QTest::newRow("media, close box") << false << true << QStringList{"close"} << 1 << false << false;
    QTest::newRow("media, 不保存") << false << true << QStringList{"cancel"} << 1 << true << false;
    QTest::newRow("media, 保存") << false << true << QStringList{"ok", "file"} << 2 << true << true;
    QTest::newRow("media, 保存 cancelled") << false << true << QStringList{"ok", "reject"} << 2 << false << false;
}

void TestMainWidget::closeQuestions()
{
    QFETCH(bool, bJob);
    QFETCH(bool, bMedia);
    QFETCH(QStringList, answers);
    QFETCH(int, iQuestions);
    QFETCH(bool, bReturned);
    QFETCH(bool, bSaved);

    auto pEditor = MakeEditor();
    const QString strFolder = m_dir.filePath("close");
    QVERIFY(QDir().mkpath(strFolder));
    const QString strProject = strFolder + "/c.zvlx";
    // The rows share one folder. A file saved by an earlier row would make the existence check at
    // the end pass or fail for the wrong reason.
    QFile::remove(strProject);
    // Sets the flag without starting a job, which is enough for the questions and keeps the rows
    // free of timing.
    g_bTaskRunning = bJob;
    if (bMedia)
        g_strMediaFile = strFolder + "/c.mp4";
    QSignalSpy returned(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    // The anchors make the pattern match an answer that is exactly "file", so the other answers
    // pass through unchanged.
    answers.replaceInStrings(QRegularExpression("^file$"), "file:" + strProject);
    {
        ModalScript script(answers);
        pEditor->TitleWidget()->slot_clickCloseButton();
        QCOMPARE(script.count(), iQuestions);
        if (bJob) {
            const EditorTest::SeenDialog &d = script.seen().at(0);
            QCOMPARE(d.title, QStringLiteral("请确认操作"));
            QVERIFY(d.tip.startsWith(QStringLiteral("当前任务正在进行中，并已经扣费")));
            QCOMPARE(d.buttons, (QStringList{"关闭并停止处理", "继续处理"}));
        }
        // The save question comes second if the job question came first, else it is the first. For
        // the row with a job and the close box, iQuestions is 1 and 1 > 1 is false, so the block
        // is skipped: the save question was never reached.
        if (bMedia && iQuestions > (bJob ? 1 : 0)) {
            const EditorTest::SeenDialog &d = script.seen().at(bJob ? 1 : 0);
            QCOMPARE(d.title, QStringLiteral("提示"));
            QCOMPARE(d.tip, QStringLiteral("您正在关闭当前工程，请确认在关闭前是否保存？"));
            QCOMPARE(d.buttons, (QStringList{"取消", "保存", "不保存"}));
        }
    }
    QCOMPARE(returned.count(), bReturned ? 1 : 0);
    // Returning to the start window also clears the task flag. If the window stays, a running job
    // stays marked as running, whichever question stopped the close.
    QCOMPARE(g_bTaskRunning, bJob && !bReturned);
    QCOMPARE(QFile::exists(strProject), bSaved);
}

void TestMainWidget::windowManagerCloseAsks()
{
    auto pEditor = MakeEditor();
    g_strMediaFile = m_dir.filePath("wm.mp4");
    QSignalSpy returned(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()));
    {
        // Alt+F4: the same question as the close button; "取消" keeps the window.
        ModalScript script({"no"});
        QCloseEvent event;
        // Qt marks events from the window system as spontaneous, and this flag tells such a close
        // from a close() made in code. The event goes through notify() because sendEvent() would
        // clear the flag before delivery.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(pEditor.get(), &event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(script.count(), 1);
        QCOMPARE(script.seen().at(0).tip, QStringLiteral("您正在关闭当前工程，请确认在关闭前是否保存？"));
    }
    QVERIFY(pEditor->isVisible());
    QCOMPARE(returned.count(), 0);
    {
        ModalScript script({"cancel"});
        QCloseEvent event;
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(pEditor.get(), &event);
        QCOMPARE(script.count(), 1);
    }
    // 不保存 leads back to the start window with the media file still set. The close() below is made
    // in code and so is not spontaneous, and it has to go through even though there is a project
    // that could be asked about.
    QCOMPARE(returned.count(), 1);
    // The start window's own close goes through without a question.
    ModalScript script;
    QVERIFY(pEditor->close());
    QCOMPARE(script.count(), 0);
}

void TestMainWidget::maximiseAndRestore()
{
    auto pEditor = MakeEditor();
    const QRect a = QGuiApplication::screenAt(pEditor->geometry().center())->availableGeometry();
    // Puts the window away from the centre first. Restoring must centre it, and from a centred
    // start that could not be told apart from a return to the old place.
    pEditor->move(a.x() + 7, a.y() + 9);
    MainTitleWidget *pTitle = pEditor->TitleWidget();
    // The buttons are picked by their place among the title bar's children. The checks of the
    // "name" property just below catch a change in that order, for instance after a button is
    // added before these two.
    QToolButton *pMax = pTitle->findChildren<QToolButton *>().at(12);
    QToolButton *pRestore = pTitle->findChildren<QToolButton *>().at(11);
    QCOMPARE(pMax->property("name").toString(), QStringLiteral("max"));
    QCOMPARE(pRestore->property("name").toString(), QStringLiteral("normal"));
    QVERIFY(!pMax->isHidden());
    QVERIFY(pRestore->isHidden());

    QTest::mouseClick(pMax, Qt::LeftButton);
    QVERIFY(pEditor->IsMaximised());
    // (The offscreen screen is narrower than the title bar's least width;
    // the Xvfb test checks the width on a full-size screen.)
    QCOMPARE(pEditor->pos(), QPoint(a.x(), a.y() - 1));
    QCOMPARE(pEditor->height(), a.height());
    QVERIFY(pEditor->width() >= a.width());
    QVERIFY(pMax->isHidden());
    QVERIFY(!pRestore->isHidden());

    // Restored: 1280 x 720 centred on the screen, not at the earlier place.
    QTest::mouseClick(pRestore, Qt::LeftButton);
    QVERIFY(!pEditor->IsMaximised());
    QCOMPARE(pEditor->size(), QSize(1280, 720));
    QCOMPARE(pEditor->pos(), QPoint(a.x() + (a.width() - 1280) / 2, a.y() + (a.height() - 720) / 2));
    QVERIFY(!pMax->isHidden());
    QVERIFY(pRestore->isHidden());
    // The window ignores the argument: two requests toggle twice.
    pEditor->slot_Maxnormal(true);
    pEditor->slot_Maxnormal(true);
    QVERIFY(!pEditor->IsMaximised());
    QCOMPARE(pEditor->size(), QSize(1280, 720));
}

void TestMainWidget::dragging()
{
    auto pEditor = MakeEditor();
    MainTitleWidget *pTitle = pEditor->TitleWidget();
    BottomToolWidget *pBar = pEditor->FloatingToolBar();
    const QPoint start = pEditor->pos();
    const QPoint barStart = pBar->pos();

    // A press in the right-most 170 px (the window buttons) does not drag.
    const int xButtons = pTitle->width() - 170;
    SendMouse(pTitle, QEvent::MouseButtonPress, QPoint(xButtons, 20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(pTitle, QEvent::MouseMove, QPoint(xButtons + 30, 40), Qt::NoButton, Qt::LeftButton);
    SendMouse(pTitle, QEvent::MouseButtonRelease, QPoint(xButtons + 30, 40), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(pEditor->pos(), start);
    // A drag with the right button does not move it either.
    SendMouse(pTitle, QEvent::MouseButtonPress, QPoint(100, 20), Qt::RightButton, Qt::RightButton);
    SendMouse(pTitle, QEvent::MouseMove, QPoint(130, 40), Qt::NoButton, Qt::RightButton);
    SendMouse(pTitle, QEvent::MouseButtonRelease, QPoint(130, 40), Qt::RightButton, Qt::NoButton);
    QCOMPARE(pEditor->pos(), start);
    // The left button moves the window and the floating tool bar alike.
    SendMouse(pTitle, QEvent::MouseButtonPress, QPoint(xButtons - 1, 20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(pTitle, QEvent::MouseMove, QPoint(xButtons + 29, 45), Qt::NoButton, Qt::LeftButton);
    // From the press to the move the pointer goes 30 px right and 25 px down. The window has moved
    // by then, so this release maps to a global point another (30, 25) further on; it must end the
    // drag without moving the window again.
    SendMouse(pTitle, QEvent::MouseButtonRelease, QPoint(xButtons + 29, 45), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(pEditor->pos(), start + QPoint(30, 25));
    QCOMPARE(pBar->pos(), barStart + QPoint(30, 25));
    // After the release, moves do nothing.
    SendMouse(pTitle, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    // The move above still reports the left button as held, so it is the release that ended the
    // drag, not the state of the buttons.
    QCOMPARE(pEditor->pos(), start + QPoint(30, 25));
}

void TestMainWidget::accountCorner()
{
    // Login state and name are set before the title bar is built, because it has to show them from
    // the start, with no login signal sent.
    UserSession::Instance()->SetLogin(true);
    g_strUserName = QStringLiteral("a_very_long_user_name_that_cannot_fit@example");
    MainTitleWidget title;
    title.show();
    QLabel *pName = nullptr;
    // The labels and buttons are found by their "name" property, the same one maximiseAndRestore()
    // checks.
    for (QLabel *pLabel : title.findChildren<QLabel *>()) {
        if (pLabel->property("name").toString() == QLatin1String("username"))
            pName = pLabel;
    }
    QVERIFY(pName);
    QToolButton *pLogin = nullptr;
    QToolButton *pReg = nullptr;
    QToolButton *pPerson = nullptr;
    for (QToolButton *pButton : title.findChildren<QToolButton *>()) {
        const QString strName = pButton->property("name").toString();
        if (strName == QLatin1String("login"))
            pLogin = pButton;
        else if (strName == QLatin1String("reg"))
            pReg = pButton;
        else if (strName == QLatin1String("personcenter"))
            pPerson = pButton;
        QVERIFY(pButton->autoRaise());
    }
    QVERIFY(pLogin && pReg && pPerson);
    QVERIFY(pName->isVisible());
    QVERIFY(pLogin->isHidden() && pReg->isHidden());
    QCOMPARE(pName->toolTip(), g_strUserName);
    // U+2026 is the ellipsis character. The name is too long for the label and is cut for display,
    // while the tool tip keeps it in full.
    QVERIFY(pName->text().endsWith(QChar(0x2026)));

    QSignalSpy person(g_pSignalProxy, SIGNAL(signal_NoticeShowPersonCenterWidget(QPoint)));
    QSignalSpy login(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()));
    QTest::mouseClick(pPerson, Qt::LeftButton);
    QCOMPARE(person.count(), 1);
    // The signal carries the button's upper left corner in screen coordinates, so a receiver can
    // place a window next to it without knowing the title bar.
    QCOMPARE(person.at(0).at(0).toPoint(), pPerson->mapToGlobal(QPoint(0, 0)));

    // Logging out takes two steps here: the signal tells the title bar to change, and the
    // session's flag is set by hand. After that the button that opened the person centre asks for
    // the login window instead.
    emit g_pSignalProxy->signal_NoticeLogout();
    UserSession::Instance()->SetLogin(false);
    QVERIFY(pName->isHidden());
    QVERIFY(pLogin->isVisible() && pReg->isVisible());
    QTest::mouseClick(pPerson, Qt::LeftButton);
    QCOMPARE(login.count(), 1);
    QTest::mouseClick(pLogin, Qt::LeftButton);
    QCOMPARE(login.count(), 2);
    QSignalSpy reg(g_pSignalProxy, SIGNAL(signal_noticeShowRegWidget()));
    QTest::mouseClick(pReg, Qt::LeftButton);
    QCOMPARE(reg.count(), 1);

    emit g_pSignalProxy->signal_LoginSuccess(QStringLiteral("bob"));
    QCOMPARE(pName->text(), QStringLiteral("bob"));
    // The title bar has to store the name from the signal in the global, since nothing else in
    // this test sets it to "bob".
    QCOMPARE(g_strUserName, QStringLiteral("bob"));
    QVERIFY(pName->isVisible() && pLogin->isHidden() && pReg->isHidden());
}

void TestMainWidget::batchButton()
{
    // Set before the title bar is built, so the button must take its first picture from the
    // global. Later changes reach it through the signal.
    g_iBatchState = 1;
    MainTitleWidget title;
    QToolButton *pBatch = nullptr;
    for (QToolButton *pButton : title.findChildren<QToolButton *>()) {
        if (pButton->property("name").toString() == QLatin1String("backtask"))
            pBatch = pButton;
    }
    QVERIFY(pBatch);
    QVERIFY(pBatch->styleSheet().contains(":/image/batch/process_normal.png"));
    emit g_pSignalProxy->signal_noticeBatchState(2);
    QVERIFY(pBatch->styleSheet().contains(":/image/batch/finish_hover.png"));
    // The signal changed the picture, and the test sets the global itself, because the click looks
    // at the state: 2 becomes 3, which stands for a result already seen. A second click leaves 3
    // as it is and still asks for the window.
    g_iBatchState = 2;
    QSignalSpy shown(g_pSignalProxy, SIGNAL(signal_NoticeShowBatchWidget()));
    QTest::mouseClick(pBatch, Qt::LeftButton);
    // Seen: state 3, the button back to its usual look, the window shown.
    QCOMPARE(g_iBatchState, 3);
    QVERIFY(pBatch->styleSheet().contains(":/image/titlebar/backtask_normal.png"));
    QCOMPARE(shown.count(), 1);
    QTest::mouseClick(pBatch, Qt::LeftButton);
    QCOMPARE(g_iBatchState, 3);
    QCOMPARE(shown.count(), 2);
}

// The check covers the part of the name before the first dot. "talk.a:b.mp4" is accepted because
// "talk" is fine, while ".mp4" is refused because nothing stands before the dot. In some
// double-byte encodings the second byte of a character can equal the code of "|", so the check has
// to look at characters and not at bytes.
void TestMainWidget::openMediaNameCheck_data()
{
    QTest::addColumn<QString>("strName");
    QTest::addColumn<bool>("bAccepted");
    QTest::newRow("plain") << "talk.mp4" << true;
    QTest::newRow("chinese, upper-case suffix") << "讲座 第一课.MP4" << true;
    QTest::newRow("colon") << "a:b.mp4" << false;
    QTest::newRow("question mark") << "why?.mp4" << false;
    QTest::newRow("bar") << "a|b.mp4" << false;
    QTest::newRow("backslash") << "a\\b.mp4" << false;
    QTest::newRow("after the first dot") << "talk.a:b.mp4" << true;
    QTest::newRow("CJK whose local bytes hold a bar") << "億萬.mp4" << true;
    QTest::newRow("no base name") << ".mp4" << false;
}

void TestMainWidget::openMediaNameCheck()
{
    QFETCH(QString, strName);
    QFETCH(bool, bAccepted);
    auto pEditor = MakeEditor();
    const QString strFolder = m_dir.filePath("media");
    QVERIFY(QDir().mkpath(strFolder));
    const QString strPath = strFolder + "/" + strName;
    QFile f(strPath);
    // The file must exist to be chosen in the dialog. Names with ":", "?" or "|" can be created on
    // Linux file systems but not on Windows, so those rows need a system that allows them.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QSignalSpy selected(g_pSignalProxy, SIGNAL(signal_SelectMediafile(QString)));
    {
        ModalScript script({"file:" + strPath, "ok"});
        pEditor->TitleWidget()->slot_clickOpenMediafileButton();
        // The second answer is for the message about the name and stays unused if the name is
        // accepted, which makes one dialog instead of two.
        QCOMPARE(script.count(), bAccepted ? 1 : 2);
        QCOMPARE(script.seen().at(0).title, QStringLiteral("打开音视频文件"));
        if (!bAccepted)
            QCOMPARE(script.seen().at(1).tip, QStringLiteral("非法的文件名!"));
    }
    QCOMPARE(selected.count(), bAccepted ? 1 : 0);
    // The folder is remembered either way.
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), strFolder);
    QCOMPARE(pEditor->StatusWidget()->ShownPath(), bAccepted ? strPath : QString());
    // While a job runs the command opens nothing.
    g_bTaskRunning = true;
    {
        ModalScript none;
        pEditor->TitleWidget()->slot_clickOpenMediafileButton();
        pEditor->TitleWidget()->slot_clickOpenSrtfileButton();
        QCOMPARE(none.count(), 0);
    }
    g_bTaskRunning = false;
    QSignalSpy text(g_pSignalProxy, SIGNAL(signal_SelectTxtfile(QString)));
    // The media file reaches the subtitle table, which refuses its suffix.
    ModalScript script({"file:" + strPath, "ok"});
    pEditor->TitleWidget()->slot_clickOpenSrtfileButton();
    QCOMPARE(script.count(), 2);
    QCOMPARE(script.seen().at(0).title, QStringLiteral("打开文本文件"));
    QCOMPARE(script.seen().at(1).tip, QStringLiteral("文本格式不支持！"));
    // The signal is counted although the file was refused. The title bar passes on any chosen
    // path, and the check of the suffix happens at the receiver.
    QCOMPARE(text.count(), 1);
}

void TestMainWidget::exportNeedsTimes()
{
    auto pEditor = MakeEditor();
    // 0.99 s: 0.999 s would read as 1 s (times within 5 ms of a whole second round up).
    g_vecSrtList = {Item(0.0, 0.5), Item(0.5, 0.99)};
    // The latest time in the list is the end at 0.99 s, so neither the button nor Ctrl+E may open
    // a dialog or show a message.
    ModalScript script;
    pEditor->TitleWidget()->slot_clickExportsrtButton();
    QTest::keyClick(pEditor.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(script.count(), 0);
    QVERIFY(!pEditor->TitleWidget()->ExportDialog());
    // A time of 1 s opens the export dialog.
    g_vecSrtList.push_back(Item(0.99, 1.0));
    // The new item starts at 0.99 s and ends at 1.0 s, so here an end time is enough. The question
    // before an alignment differs: it goes by the start times.
    pEditor->TitleWidget()->slot_clickExportsrtButton();
    QWidget *pExport = pEditor->TitleWidget()->ExportDialog();
    QVERIFY(pExport);
    QCOMPARE(pExport->objectName(), QStringLiteral("SrtSaveWidget"));
    // The dialog is still open after the click has returned, so the export does not block the
    // caller. The test closes it itself.
    QVERIFY(pExport->isVisible());
    pExport->close();
}

// The test class is declared in a .cpp file and uses Q_OBJECT, so the code moc generates for it is
// included below, after the class definition it needs.
ZELVO_TEST_MAIN(TestMainWidget)
#include "test_mainwidget.moc"
