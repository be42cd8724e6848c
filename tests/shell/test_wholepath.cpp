// The whole path through the program's real windows under an X server: log
// in from the start window, choose a task card, pick a generated speech video
// (and its transcript), start; the job window shows progress; the editor
// shows the subtitles beside the waveform and the playing video; Ctrl+E
// exports an SRT. Once through alignment (cues within 0.3 s of the known
// speech) and once through recognition (the English words come back).
// With ZELVO_SCREENSHOT_DIR set, a screenshot of each step is saved there.
#include "accounts/loginwidget.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtfile.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "editor/myitem.h"
#include "shell/fileselectwidget.h"
#include "jobs/srtprogresswidget.h"
#include "shell/srttasktypeitem.h"
#include "jobs/srtthread.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "shell/projectcontentwidget.h"
#include "widgets/qlightboxwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "video/playerengine.h"
#include "video/playerrefresh.h"
#include "tests/engine/fixture.h"
#include "tests/engine/sentences.h"
#include "tests/service/servicefixture.h"
#include "tests/support/modalscript.h"
#include "tests/support/testsupport.h"
#include "tests/support/wordrecall.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

using ZelvoTest::ModalScript;

namespace {

// This pair is used three times: initTestCase creates the account, logIn types it into the dialog,
// and logIn then compares the shown name and the stored password with it.
const QString kUser = QStringLiteral("viewer_1");
const QString kPassword = QStringLiteral("pw_view_42");

// Speech of the lines as a video: a moving test picture with the speech as
// its sound track in the given codec.
bool makeSpeechVideo(const QString &path, const QStringList &lines, uint32_t seed, const QString &audioCodec,
                     std::vector<_LineTruth> &truth)
{
    // Each sentence becomes an entry of its own, so truth can be read by the index of the line.
    // The seed comes from the caller, and the two videos use different ones (21 and 22).
    _FixtureSpec spec;
    spec.voice = "en-us";
    for (const QString &s : lines)
        spec.lines.append(QStringList{s});
    spec.pauseMin = 0.7;
    spec.pauseMax = 1.2;
    spec.seed = seed;
    std::vector<int16_t> audio;
    SpeechFixture maker;
    // A failed build ends here, before anything is written to disk; the reason goes to the log,
    // since the caller only gets false.
    if (!maker.build(spec, audio, truth)) {
        qWarning() << maker.error();
        return false;
    }
    // The sound file's name is derived from the video's, so lecture.mkv gets
    // lecture.mkv.source.wav and two videos never share one.
    const QString wav = path + ".source.wav";
    if (!ServiceFixture::writeSamplesWav(wav, audio))
        return false;
    // The call blocks until ffmpeg ends. The test picture has no end of its own, so -shortest is
    // what stops the output when the speech is over. -nostdin keeps ffmpeg off the terminal and -y
    // replaces a leftover file without asking. A program that cannot be started or that crashes
    // gives a negative code, so the comparison with 0 below covers a missing ffmpeg too.
    const int code = QProcess::execute(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-i",
                   wav, "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", audioCodec,
                   path});
    QFile::remove(wav);
    return code == 0;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and these two tests depend on it:
// alignment logs in, and recognition carries on with the same session, start window and dialog
// script. Both follow one path of helpers: chooseCard, startAndWait, play, exportSrt, closeEditor.
// Each test has to close its editor at the end, because that brings back the start window the next
// one clicks in.
class TestWholePath : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void alignment();
    void recognition();

private:
    // A positive settleMs runs the event loop before the grab, so pending painting gets done; 0
    // grabs at once.
    void shot(const QString &name, int settleMs = 300);
    void logIn();
    void chooseCard(const char *card, int page);
    // Returns null after recording a failure with QTest::qFail, because QVERIFY and QCOMPARE
    // contain a plain return and so do not compile in a function with a result. The caller must
    // check the pointer. exportSrt reports in the same way for the same reason.
    MainWidget *startAndWait(const char *page, bool recognition);
    SrtList exportSrt(MainWidget *editor, const QString &path);
    void closeEditor(MainWidget *editor);
    void play(MainWidget *editor, double seconds);

    QString m_dir;
    QString m_video;
    QString m_text;
    QStringList m_lines;
    // Holds one entry for each of m_lines, in the same order; alignment compares the exported cues
    // with it by index.
    std::vector<_LineTruth> m_truth;
    QString m_speech;
    QString m_said;
    std::unique_ptr<SubtitleProjectPage> m_page;
    // Null until the end of initTestCase, so the delete in cleanupTestCase does no harm when the
    // setup stops early.
    ModalScript *m_script = nullptr;
    // Counts on through both tests, so the file names sort in the order of the steps.
    int m_shot = 0;
};

void TestWholePath::shot(const QString &name, int settleMs)
{
    // Without the variable the method returns before the wait, so a plain run spends no time on
    // settling.
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    if (settleMs > 0)
        QTest::qWait(settleMs);
    // The number is padded to two digits: the first call, shot("start"), gives
    // wholepath-01-start.png.
    const QString file = QStringLiteral("%1/wholepath-%2-%3.png").arg(dir).arg(++m_shot, 2, 10, QChar('0')).arg(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

void TestWholePath::initTestCase()
{
    // Stops the run on another platform plugin, such as offscreen, where there would be no X
    // windows to play into or to grab.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The picture goes into the player panel's window on this X server.
    qunsetenv("SDL_VIDEODRIVER");
    // This comes first because the media folder and the account store below are placed under
    // g_strAppDataDir.
    Startup::ReadAppDataFolder();
    QVERIFY(EnsureAppDataFolder());
    QVERIFY(Startup::PrepareWorkFolder());
    Startup::ApplyFontsAndStyle();
    m_dir = g_strAppDataDir + "/media";
    QVERIFY(QDir().mkpath(m_dir));
    ServiceFixture::useFreshStore(g_strAppDataDir + "/store");
    QVERIFY(ServiceFixture::addUser(kUser, kPassword));
    WriteSetting("/BaseSet/ShowSystemTip", "0");
    LoadBaseSettings();

    // The lecture keeps its sound as PCM; the recognised talk has AAC sound.
    m_lines = Sentences::english().mid(0, 3);
    m_video = m_dir + "/lecture.mkv";
    QVERIFY(makeSpeechVideo(m_video, m_lines, 21, "pcm_s16le", m_truth));
    m_text = m_dir + "/lecture.txt";
    QFile f(m_text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One sentence per line, the same text that is spoken; alignment later expects one table row
    // and one cue for each of these lines.
    f.write((m_lines.join('\n') + '\n').toUtf8());
    f.close();

    m_said = "please call me tomorrow morning after ten o'clock";
    m_speech = m_dir + "/call.mp4";
    // The times of this talk are dropped: recognition is judged by its words alone.
    std::vector<_LineTruth> truth;
    QVERIFY(makeSpeechVideo(m_speech, {m_said}, 22, "aac", truth));

    m_page.reset(new SubtitleProjectPage);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centres the window on the primary screen. On a 1920x1080 screen at 0,0 a window of 800x600
    // lands at 560,240; adding screen.x() and screen.y() keeps this right where the screen does
    // not begin at 0,0.
    m_page->move(screen.x() + (screen.width() - m_page->width()) / 2,
                 screen.y() + (screen.height() - m_page->height()) / 2);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_script = new ModalScript;
    shot("start");
}

void TestWholePath::cleanupTestCase()
{
    delete m_script;
    m_page.reset();
}

// Picks a card first, since the login is reached through a task page's Start button. At the end it
// goes back to the cards, because chooseCard insists on stack index 0.
void TestWholePath::logIn()
{
    // Start asks for the login while nobody is logged in.
    QVERIFY(!UserSession::Instance()->IsLogin());
    chooseCard("widget_Type1", 1);
    QWidget *page = m_page->ProjectArea()->PageStack()->currentWidget();
    QTest::mouseClick(page->findChild<QPushButton *>("pushButton_Start"), Qt::LeftButton);
    LoginWidget *login = m_page->LoginDialog();
    QVERIFY(ZelvoTest::waitFor([login]() { return login->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowExposed(login));
    // A message box here would mean that Start complained instead of just asking for the login;
    // the script would have answered it unseen.
    QVERIFY(m_script->messages.isEmpty());

    auto *name = login->findChild<QLineEdit *>("lineEdit_UserName");
    auto *password = login->findChild<QLineEdit *>("lineEdit_UserPwd");
    login->activateWindow();
    name->setFocus();
    QTest::keyClicks(name, kUser);
    password->setFocus();
    QTest::keyClicks(password, kPassword);
    // Ticks the box so that the password is kept; the check of /BaseSet/UserPwd below depends on
    // it.
    QTest::mouseClick(login->findChild<QCheckBox *>("checkBox_RememberPwd"), Qt::LeftButton);
    shot("login");
    QTest::mouseClick(login->findChild<QPushButton *>("pushButton_Login"), Qt::LeftButton);
    QVERIFY(ZelvoTest::waitFor([login]() { return !login->isVisible(); }));
    QVERIFY2(m_script->messages.isEmpty(), qPrintable(m_script->messages.join('|')));
    QVERIFY(UserSession::Instance()->IsLogin());
    auto *shown = m_page->findChild<QLabel *>("label_UserName");
    QVERIFY(shown && shown->isVisible());
    // A tool tip, where there is one, is compared in place of the text, so a label that shows a
    // shortened name still passes.
    QCOMPARE(shown->toolTip().isEmpty() ? shown->text() : shown->toolTip(), kUser);
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), kPassword);
    shot("logged-in");
    QTest::mouseClick(m_page->ProjectArea()->findChild<QToolButton *>("toolButton_Return"), Qt::LeftButton);
}

// The stack must show the cards (index 0) beforehand. The new index is checked right after the
// click, with no waiting, so the page has to change within the click itself.
void TestWholePath::chooseCard(const char *card, int page)
{
    QStackedWidget *stack = m_page->ProjectArea()->PageStack();
    QCOMPARE(stack->currentIndex(), 0);
    auto *item = stack->currentWidget()->findChild<SrtTasktypeITem *>(card);
    QVERIFY(item && item->isVisible());
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(stack->currentIndex(), page);
}

// Expects the task page to be open already and compares its class name first, so that a wrong card
// is reported as such and not as a missing child widget.
MainWidget *TestWholePath::startAndWait(const char *pageName, bool recognition)
{
    QWidget *page = m_page->ProjectArea()->PageStack()->currentWidget();
    if (QString(page->metaObject()->className()) != pageName) {
        QTest::qFail(qPrintable(QStringLiteral("page %1 expected").arg(pageName)), __FILE__, __LINE__);
        return nullptr;
    }
    auto *media = page->findChild<FileSelectWidget *>("widget_VideoSelect");
    // The path is queued before the click: the script cancels a file dialog that finds its queue
    // empty, and a click that runs a modal dialog does not return until the dialog is answered.
    m_script->planFiles({recognition ? m_speech : m_video});
    QTest::mouseClick(media, Qt::LeftButton);
    if (!recognition) {
        auto *text = page->findChild<FileSelectWidget *>("widget_TxtSelect");
        m_script->planFiles({m_text});
        QTest::mouseClick(text, Qt::LeftButton);
        if (text->GetFilePath() != m_text) {
            QTest::qFail("the transcript was not taken", __FILE__, __LINE__);
            return nullptr;
        }
    }
    if (media->GetFilePath() != (recognition ? m_speech : m_video)) {
        QTest::qFail("the media file was not taken", __FILE__, __LINE__);
        return nullptr;
    }
    shot(recognition ? "recognition-page" : "alignment-page");

    // The job window's completion shows the zoom tool bar (the player's start
    // also announces the editing, so that signal tells nothing here).
    QSignalSpy edit(g_pSignalProxy, SIGNAL(signal_noticeShowBottomtoolWidget()));
    // Both spies exist before Start is clicked, so a signal sent early is counted too. The wait
    // below ends on either one, so a failed job does not have to run into the time limit.
    QSignalSpy error(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()));
    // The script's list grows over the whole run, so only the boxes after this mark belong to this
    // job.
    const int boxesBefore = m_script->messages.size();
    QTest::mouseClick(page->findChild<QPushButton *>("pushButton_Start"), Qt::LeftButton);
    auto *editor = qobject_cast<MainWidget *>(m_page->EditorWindow());
    if (!editor || !QTest::qWaitForWindowExposed(editor)) {
        QTest::qFail("no editor window", __FILE__, __LINE__);
        return nullptr;
    }
    if (m_page->isVisible()) {
        QTest::qFail("the start window stayed", __FILE__, __LINE__);
        return nullptr;
    }

    // The job window shows its progress while the job runs: each report is
    // looked at just after the window has shown it.
    SrtProgressWidget *progress = editor->ProgressWidget();
    SrtThread *job = progress->Job();
    // The job must be under way at this point, as the progress check below needs reports that are
    // still to come.
    if (!job || !g_bTaskRunning) {
        QTest::qFail("no job started", __FILE__, __LINE__);
        return nullptr;
    }
    bool sawProgress = false;
    // With the progress window as context the lambda runs in that window's thread, which it must,
    // since it repaints widgets. Only the first report that finds the overlay, the window and a
    // tip text all visible counts; later ones return at once.
    connect(job, &SrtThread::signal_noticeProgress, progress, [&, editor, progress, recognition](int, int, QString) {
        if (sawProgress || !editor->LightBox()->isVisible() || !progress->isVisible() || progress->TipText().isEmpty())
            return;
        sawProgress = true;
        // repaint() draws at once, and the shot is taken with no settling, since a wait here would
        // run the event loop inside the handler and let further reports in.
        editor->repaint();
        shot(recognition ? "recognition-job" : "alignment-job", 0);
    });
    const bool done = ZelvoTest::waitFor([&]() { return edit.count() > 0 || error.count() > 0; }, 120000);
    const QStringList boxes = m_script->messages.mid(boxesBefore);
    // A message box fails the job even when the job finishes, because the script has already
    // pressed OK on it and nothing else would show it.
    if (!done || error.count() || !sawProgress || !boxes.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("job: done %1, error %2, progress seen %3, boxes %4")
                                    .arg(done).arg(error.count()).arg(sawProgress).arg(boxes.join('|'))),
                     __FILE__, __LINE__);
        return nullptr;
    }
    if (g_bVoiceRecognition || g_bTaskRunning || editor->LightBox()->isVisible()) {
        QTest::qFail("the job's end left its flags or its overlay", __FILE__, __LINE__);
        return nullptr;
    }
    return editor;
}

SrtList TestWholePath::exportSrt(MainWidget *editor, const QString &path)
{
    SrtList list;
    // Without a window manager the editor is made the active window by hand,
    // as a click into it would make it.
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    if (!QTest::qWaitForWindowActive(editor))
        QTest::qFail("the editor is not the active window", __FILE__, __LINE__);
    QTest::keyClick(editor->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    QWidget *dialog = nullptr;
    // The shortcut hands back no pointer, so the dialog is looked up by object name among the
    // top-level windows; the visibility test passes over a hidden one.
    ZelvoTest::waitFor([&dialog]() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("SrtSaveWidget") && w->isVisible())
                dialog = w;
        }
        return dialog != nullptr;
    });
    if (!dialog) {
        QTest::qFail("Ctrl+E opened no export dialog", __FILE__, __LINE__);
        return list;
    }
    if (!QTest::qWaitForWindowExposed(dialog))
        QTest::qFail("the export dialog was not shown", __FILE__, __LINE__);
    shot("export");
    // Turns null when the dialog is deleted. The loop below delivers deferred deletions itself, as
    // plain event processing may leave them waiting, and the file is read only after that wait.
    QPointer<QWidget> alive(dialog);
    m_script->planFiles({path});
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_Save"), Qt::LeftButton);
    ZelvoTest::waitFor([&alive]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    });
    QString error;
    if (!ReadSrtFile(path, list, &error))
        QTest::qFail(qPrintable("the export cannot be read: " + error), __FILE__, __LINE__);
    return list;
}

// The media plays once the user presses the player's play button.
// Starts the player and waits until it has shown the pictures of the first
// `seconds` of the media.
void TestWholePath::play(MainWidget *editor, double seconds)
{
    auto *button = editor->findChild<QToolButton *>("toolButton_PlaySwitch");
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ZelvoTest::waitFor([]() { return IsPlayerRunning(); }, 10000));
    QVERIFY(ZelvoTest::waitFor([]() { return g_dDuration > 0; }, 10000));
    // The counters below belong to this player once it has opened the media.
    double start = 0, duration = 0;
    QVERIFY(ZelvoTest::waitFor([&]() { return PlayerOpenedTimes(&start, &duration) == 0; }, 10000));
    _PlayerStats stats;
    const bool shown = ZelvoTest::waitFor(
        [&]() {
            // The figures live outside the lambda so that the failure text can give the last ones
            // read. With seconds at 1.5 a position of 1.48 keeps waiting and 1.52 ends it; the
            // picture count must be above zero as well.
            PlayerGetStats(&stats);
            return stats.iPicturesShown > 0 && stats.dPosition >= seconds;
        },
        20000);
    QVERIFY2(shown, qPrintable(QStringLiteral("%1 pictures shown, the last at %2 s")
                                   .arg(stats.iPicturesShown).arg(stats.dPosition)));
}

void TestWholePath::closeEditor(MainWidget *editor)
{
    QPointer<MainWidget> alive(editor);
    // Closing asks whether to save; "不保存" is the box's Cancel button.
    m_script->planAnswers({"cancel"});
    // The button is searched for by its "name" property or its object name; if neither matches,
    // the title bar's close slot is called directly, so the closing goes on either way.
    auto *title = editor->TitleWidget();
    QToolButton *close = nullptr;
    for (QToolButton *b : title->findChildren<QToolButton *>()) {
        if (b->property("name").toString() == QLatin1String("close") || b->objectName().contains("Close"))
            close = b;
    }
    if (close)
        QTest::mouseClick(close, Qt::LeftButton);
    else
        title->slot_clickCloseButton();
    QVERIFY(ZelvoTest::waitFor([&alive]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }, 10000));
    // The start window must be back before the next test, which clicks in it again.
    QVERIFY(ZelvoTest::waitFor([this]() { return m_page->isVisible(); }));
}

void TestWholePath::alignment()
{
    logIn();
    chooseCard("widget_Type1", 1);
    MainWidget *editor = startAndWait("VideoSrtWidget", false);
    QVERIFY(editor);

    // The editor: the aligned subtitles in the table, a time block each on
    // the waveform, and the video playing.
    QCOMPARE(int(g_vecSrtList.size()), m_lines.size());
    auto *table = editor->findChild<QTableWidget *>();
    QVERIFY(table);
    QVERIFY(ZelvoTest::waitFor([table, this]() { return table->isVisible() && table->rowCount() == m_lines.size(); }));
    for (int i = 0; i < m_lines.size(); ++i)
        QCOMPARE(table->item(i, 3)->text(), m_lines[i]);
    // The waveform's blocks are waited for separately, with a longer limit than the table, as a
    // filled table does not mean that they are there.
    QVERIFY(ZelvoTest::waitFor([this]() { return int(g_vecTimeBlocks.size()) == m_lines.size(); }, 20000));
    play(editor, 1.5);
    shot("alignment-editor");

    const SrtList cues = exportSrt(editor, m_dir + "/lecture-out.srt");
    QCOMPARE(int(cues.size()), m_lines.size());
    // All times are logged before the first check, so a failing cue still leaves the full set of
    // numbers in the output.
    for (int i = 0; i < m_lines.size(); ++i)
        qInfo("cue %d: %lld-%lld ms, speech %lld-%lld ms", i + 1, SrtTimeToMilliseconds(cues[size_t(i)].stStart),
              SrtTimeToMilliseconds(cues[size_t(i)].stEnd), qint64(m_truth[size_t(i)].start_ms),
              qint64(m_truth[size_t(i)].end_ms));
    for (int i = 0; i < m_lines.size(); ++i) {
        const _SrtItem &cue = cues[size_t(i)];
        QCOMPARE(AnsiToUnicode(cue.strText), m_lines[i]);
        const qint64 start = SrtTimeToMilliseconds(cue.stStart);
        const qint64 end = SrtTimeToMilliseconds(cue.stEnd);
        // Start and end are judged separately, 300 ms either way. For speech at 1000-3200 ms a cue
        // of 1290-2950 passes (290 and 250 off), while one starting at 1310 fails whatever its
        // end.
        QVERIFY2(qAbs(start - m_truth[size_t(i)].start_ms) <= 300 && qAbs(end - m_truth[size_t(i)].end_ms) <= 300,
                 qPrintable(QStringLiteral("cue %1 lies off its speech").arg(i + 1)));
    }
    closeEditor(editor);
}

void TestWholePath::recognition()
{
    // The login comes from alignment, so this test cannot be run by itself.
    QVERIFY(UserSession::Instance()->IsLogin());
    QStackedWidget *stack = m_page->ProjectArea()->PageStack();
    // The project area may still show the page of the last task; chooseCard needs the cards.
    if (stack->currentIndex() != 0)
        QTest::mouseClick(m_page->ProjectArea()->findChild<QToolButton *>("toolButton_Return"), Qt::LeftButton);
    chooseCard("widget_Type2", 2);
    MainWidget *editor = startAndWait("VideoOnlyWidget", true);
    QVERIFY(editor);
    QVERIFY(!g_vecSrtList.empty());
    play(editor, 1.0);
    shot("recognition-editor");

    const SrtList cues = exportSrt(editor, m_dir + "/call-out.srt");
    QVERIFY(!cues.empty());
    // The cues are joined with a blank after each, so that the last word of one and the first of
    // the next do not run together.
    QString heard;
    for (const _SrtItem &cue : cues)
        heard += AnsiToUnicode(cue.strText) + " ";
    // Most of the words spoken come back, not just some of them.
    const double recall = ZelvoTest::wordRecall(m_said, heard);
    qInfo("heard: %s (%.0f%% of the words)", qPrintable(heard), recall * 100);
    // The sentence has eight words if "o'clock" counts as one: seven found give 0.875 and pass,
    // six give 0.75 and fail.
    QVERIFY2(recall >= 0.8, qPrintable(heard));
    closeEditor(editor);
}

ZELVO_TEST_MAIN(TestWholePath)
#include "test_wholepath.moc"
