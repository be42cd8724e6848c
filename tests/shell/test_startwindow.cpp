// The start window offscreen: its state reset, the job request, opening
// projects (valid, invalid, missing, moved, without a WAV), the project list
// and its rows, the title bar, the system-tip setting and the web buttons.
#include "tests/support/testsupport.h"

#include "audio/wavfile.h"
#include "core/dialogseam.h"
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "core/weburl.h"
#include "core/workfolder.h"
#include "core/xmloperate.h"
#include "jobs/batchautoalignwidget.h"
#include "jobs/tablemodel.h"
#include "accounts/loginwidget.h"
#include "widgets/msgbox.h"
#include "shell/projectcontentwidget.h"
#include "shell/projectlistitem.h"
#include "shell/projecttitlewidget.h"
#include "shell/subtitleprojectpage.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// An unreadable file gives the text "<missing>" and an empty file gives no bytes, so a comparison
// with expected content can tell the two apart; the "empty" list row depends on that.
QByteArray ReadAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records the hub signals of a job request in the order they come.
class HubRecorder : public QObject
{
    Q_OBJECT
public:
    // Holds one entry per signal, with the argument after a colon where it is kept. Tests compare
    // the whole list, so an extra or reordered signal fails them too.
    QStringList events;
    HubRecorder()
    {
        // Qt calls slots in the order they were connected. A recorder made after the page hears a
        // signal only after the page's own direct slots have run, so signals emitted inside those
        // slots are logged first. The string form of connect is checked at run time only, so a
        // changed signature shows up as missing events.
        connect(g_pSignalProxy, SIGNAL(signal_SelectTxtfile(QString)), this, SLOT(onSelectTxt(QString)));
        connect(g_pSignalProxy, SIGNAL(signal_NoticeAutoalignment()), this, SLOT(onAlign()));
        connect(g_pSignalProxy, SIGNAL(signal_NoticeVoiceRecognition()), this, SLOT(onRecognise()));
        connect(g_pSignalProxy, SIGNAL(signal_OpenNewProject()), this, SLOT(onOpen()));
        connect(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)), this, SLOT(onLayer(bool)));
        connect(g_pSignalProxy, SIGNAL(signal_loadProject()), this, SLOT(onLoad()));
        connect(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()), this, SLOT(onLogin()));
        connect(g_pSignalProxy, SIGNAL(signal_NoticeShowBatchWidget()), this, SLOT(onBatch()));
        connect(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)), this, SLOT(onBatchState(int)));
        connect(g_pSignalProxy, SIGNAL(signal_NoticeShowPersonCenterWidget(QPoint)), this, SLOT(onPerson(QPoint)));
    }
public slots:
    void onSelectTxt(QString s) { events << "select:" + s; }
    void onAlign() { events << "align"; }
    void onRecognise() { events << "recognise"; }
    void onOpen() { events << "open"; }
    // The bool is formatted as a number, so showing the layer is logged as "layer:1" and hiding it
    // as "layer:0".
    void onLayer(bool b) { events << QStringLiteral("layer:%1").arg(b); }
    void onLoad() { events << "load"; }
    void onLogin() { events << "login"; }
    void onBatch() { events << "batch"; }
    void onBatchState(int i) { events << QStringLiteral("batchstate:%1").arg(i); }
    void onPerson(QPoint) { events << "person"; }
};

// Catches every page the program hands to the system's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    UrlCatcher()
    {
        // Handlers belong to the whole process and are looked up by scheme. "file" is caught as
        // well because the manual is opened as a local file. The slot is named by a string and
        // must stay a public slot called onUrl.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "onUrl");
    }
    ~UrlCatcher() override
    {
        // The registration outlives a single test, so it is taken back here and later tests do not
        // send pages to a catcher that is gone.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
public slots:
    void onUrl(const QUrl &url) { urls << url; }
};

// Answers the next MsgBox with OK (or Cancel) and keeps its title and text.
void AnswerMsgBox(QStringList *pSeen, bool bOk, std::function<void()> then = nullptr)
{
    // Must be armed before the call that opens the box, because a modal box holds that call until
    // it is answered. The list behind pSeen is written from inside that wait and has to live until
    // then.
    ZelvoTest::answerNextModal([pSeen, bOk, then](QWidget *w) {
        auto *box = qobject_cast<MsgBox *>(w);
        if (!box) {
            // Another kind of dialog is noted and closed, so the test fails on the text comparison
            // instead of waiting for an answer.
            pSeen->append("<not a MsgBox: " + QString::fromLatin1(w->metaObject()->className()) + ">");
            w->close();
            return;
        }
        // Title and text are joined with "|", the form used in the message columns of the data
        // tables. They are read before the button is pressed, while the box is certainly still
        // there.
        pSeen->append(box->findChild<QLabel *>("label_title")->text() + "|" +
                      box->findChild<QLabel *>("label_tip")->text());
        if (then)
            then();
        if (bOk)
            box->slot_clickOkButton();
        else
            box->slot_clickCacelButton();
    });
}

// The editor window stands in as a plain window here: the start window's own
// work is tested, the editor has tests of its own.
QWidget *MakeStandInEditor()
{
    auto *w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // cleanup() finds editors left open by this name.
    w->setObjectName("standInEditor");
    // Closing only queues the deletion, so tests that need the editor gone must deliver the
    // DeferredDelete events themselves.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(1280, 720);
    return w;
}

// Gives the live rows in list order. A deleted row can still be a child of the page until its
// deferred deletion is delivered, so rows marked zelvoDeleted are left out. The rest are sorted by
// Index() because the order of findChildren need not be the order on screen.
QList<ProjectListItem *> Rows(SubtitleProjectPage &page)
{
    QList<ProjectListItem *> rows;
    for (ProjectListItem *row : page.findChildren<ProjectListItem *>())
        if (!row->property("zelvoDeleted").toBool())
            rows << row;
    std::sort(rows.begin(), rows.end(), [](ProjectListItem *a, ProjectListItem *b) { return a->Index() < b->Index(); });
    return rows;
}

// Lets a reader that waits in open() on the named pipe go after a few
// seconds, so that a hang fails the test instead of holding it.
class PipeWatchdog
{
public:
    // The path is encoded up front because the thread works with plain POSIX calls. Create it just
    // before the call that might block, as the time starts to run here.
    explicit PipeWatchdog(const QString &strPipe) : m_baPipe(QFile::encodeName(strPipe))
    {
        // Started in the constructor body, when the flags the thread reads have already been
        // initialised.
        m_thread = std::thread([this]() {
            // 300 waits of 10 ms make about three seconds. Sleeping in short steps lets Stop()
            // return within about one step when nothing hangs.
            for (int i = 0; i < 300 && !m_bDone.load(); ++i)
                ::usleep(10000);
            if (m_bDone.load())
                return;
            // Set as soon as the time is up, before it is known whether a reader waits. A call
            // that is merely slower than three seconds therefore counts as a hang as well.
            m_bFired = true;
            // Opening the write end releases a reader blocked in open(), and closing it again
            // gives that reader end of file. With O_NONBLOCK the call fails at once if nobody
            // reads, so the watchdog cannot hang itself. Without O_CREAT or O_TRUNC a missing file
            // stays missing and an ordinary file keeps its content.
            const int fd = ::open(m_baPipe.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~PipeWatchdog() { Stop(); }
    // True when the reader had to be let go.
    bool Stop()
    {
        // The flag must be set before the join, or the join would wait out the full three seconds.
        m_bDone = true;
        // After the first join the thread is no longer joinable, so the destructor can call Stop()
        // again after a test has done so.
        if (m_thread.joinable())
            m_thread.join();
        return m_bFired.load();
    }

private:
    QByteArray m_baPipe;
    // Written by the test's thread and read by the watchdog; m_bFired goes the other way. Both are
    // atomic because the two threads run at the same time.
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bFired{false};
    std::thread m_thread;
};

} // namespace

// Qt Test calls the private slots in the order of declaration and runs init() and cleanup() around
// each data row. A function ending in _data fills the table for the test of the same name. The
// page reads the project list when it is made, so tests write the list file first and construct
// the page afterwards.
class TestStartWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void resetClearsOnlyTheProjectState();
    void jobRequest_data();
    void jobRequest();
    void openProjectFromDialog_data();
    void openProjectFromDialog();
    void openFromRowMissingOrInvalidRemovesEntry_data();
    void openFromRowMissingOrInvalidRemovesEntry();
    void unreadableListIsKeptAside_data();
    void unreadableListIsKeptAside();
    void movedMediaIsRelocated_data();
    void movedMediaIsRelocated();
    void missingWavIsConverted();
    void listIsKeyedByPath();
    void deleteAndClearKeepFiles();
    void rowDoubleClickAndDeleteButton();
    void doubleClickOnDeleteRemovesOneEntry();
    void failedListWriteIsReported();
    void titleBarDrag();
    void maximiseAndRestore();
    void loginNameElided();
    void batchStateStyleSheet_data();
    void batchStateStyleSheet();
    void backTaskAndPersonCentre();
    void systemTipSetting_data();
    void systemTipSetting();
    void webButtons();
    void webPageUrl_data();
    void webPageUrl();
    void openedProjectEmitsLoadAfterShown();
    void editorOpensCentredOnTheScreen();
    void batchWindowPlacement_data();
    void batchWindowPlacement();
    void loginDialogAndPages();
    void realEditorOpensAndReturns();

private:
    // Made anew for each data row and released in cleanup(); the paths set in init() point into
    // it.
    std::unique_ptr<ZelvoTest::TempEnv> m_env;
    QString m_strDir; // where the test's project and media files go
    // Returns the full path of the written project, or an empty string when writing fails.
    QString WriteProject(const QString &strName, const QString &strMedia, int iItems, const QString &strWav = QString());
    QString MakeClip(const QString &strName);
};

// The program keeps its state in globals, so each row must start from known values. Paths come
// first, because the folders and the list file are derived from them.
void TestStartWindow::init()
{
    m_env = std::make_unique<ZelvoTest::TempEnv>();
    // The factory is static and outlives a page. Setting it here also undoes the null factory that
    // the real editor test installs.
    SubtitleProjectPage::SetEditorFactory(&MakeStandInEditor);
    g_strAppDataDir = m_env->appData();
    QVERIFY(EnsureAppDataFolder());
    g_strWorkDir = m_env->cache() + "/ZelvoStudio";
    QVERIFY(QDir().mkpath(g_strWorkDir));
    m_strDir = m_env->root() + "/projects";
    QVERIFY(QDir().mkpath(m_strDir));
    g_vecProjectList.clear();
    g_stProjectSetting = _ProjectSetting();
    g_vecSrtList.clear();
    // Clears the project's globals by the same reset that the first test checks. That reset leaves
    // g_dZoom alone, which is why tests that change the zoom put it back themselves.
    SubtitleProjectPage::ResetProjectState();
    g_strLastFolder = m_strDir;
    g_iBatchState = 0;
    UserSession::Instance()->SetLogin(false);
    // An answer queued by an earlier row but never asked for would otherwise be handed to the next
    // file dialog.
    DialogSeam::ClearFileAnswers();
}

// Runs after a failed check too, since a failing QVERIFY or QCOMPARE only returns from the test
// function.
void TestStartWindow::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "standInEditor")
            w->close();
    // No event loop runs here to delete the closed editors. Delivering the deletions now gets them
    // destroyed before the environment goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

// Writes a project through the program's own XML writer, so the fixtures have the format the
// reader expects. Without a media path and without items it produces the file that counts as
// invalid.
QString TestStartWindow::WriteProject(const QString &strName, const QString &strMedia, int iItems, const QString &strWav)
{
    _ProjectSetting st;
    st.MultimediaFile = strMedia;
    st.WavFilePath = strWav;
    // A value other than the usual 1.0, so that a test can see it arrive in g_dZoom when the
    // project is opened.
    st.TimeScaleValue = 1.5;
    st.TotalTime = 12.0;
    for (int i = 0; i < iItems; ++i) {
        _ProjectSrtItem item;
        // The zero before %1 is fixed, so iItems may be at most 10. Item 1 runs from 00:00:01,000
        // to 00:00:01,500 and has the text 第2句, as the text counts from one.
        item.begintime = QStringLiteral("00:00:0%1,000").arg(i);
        item.endtime = QStringLiteral("00:00:0%1,500").arg(i);
        item.text = QStringLiteral("第%1句").arg(i + 1);
        item.tagcolor = QColor(102, 102, 102);
        st.SrtListData.push_back(item);
    }
    const QString strPath = m_strDir + "/" + strName;
    if (!XmlOperate().WriteProjectSetting(strPath, st))
        return QString();
    return strPath;
}

// Makes a real one-second MP3 for the conversion test. It needs ffmpeg with the libmp3lame encoder
// on the path and returns an empty string if that fails.
QString TestStartWindow::MakeClip(const QString &strName)
{
    const QString strPath = m_strDir + "/" + strName;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                            "libmp3lame", strPath});
    // waitForFinished() is also false when the program could not be started or took over 30
    // seconds; the exit code covers runs that ended with an error.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return QString();
    return strPath;
}

// Fills the globals with values that differ from the reset state, sends the return signal, and
// checks what was cleared and what was kept. A page has to exist, as it is the page that listens
// to the signal.
void TestStartWindow::resetClearsOnlyTheProjectState()
{
    SubtitleProjectPage page;
    g_strProjectFile = "p.zvlx";
    g_strMediaFile = "m.mp4";
    g_strTextFile = "t.txt";
    g_strWavFile = "m.mp4.wav";
    g_strExportSrtFile = "e.srt";
    g_dDuration = 42.0;
    SetPlayerRunning(true);
    SetPaused(true);
    // The content of the items does not matter, only that the list is not empty before the reset.
    g_vecSrtList.resize(3);
    g_stProjectSetting.MultimediaFile = "m.mp4";
    g_stProjectSetting.CurrentPlayPos = 5.0;
    g_stProjectSetting.PlaySpeed = 1.0;
    g_stProjectSetting.WavFilePath = "w";
    g_stProjectSetting.ExportSrtFilePath = "x";
    g_stProjectSetting.TotalTime = 60.0;
    g_stProjectSetting.TimeScaleValue = 2.0;
    g_stProjectSetting.Volume = 30.0;
    g_stProjectSetting.SrtListData.resize(2);
    g_dZoom = 1.75;
    g_bVoiceRecognition = true;
    g_bTaskRunning = false;
    g_strLastFolder = "/some/folder";
    UserSession::Instance()->SetLogin(true);

    // The page's slot runs inside this emit, so the results can be checked on the next line
    // without waiting.
    emit g_pSignalProxy->signal_ReturnFirstpage();

    QVERIFY(g_strProjectFile.isEmpty() && g_strMediaFile.isEmpty() && g_strTextFile.isEmpty());
    QVERIFY(g_strWavFile.isEmpty() && g_strExportSrtFile.isEmpty());
    QCOMPARE(g_dDuration, 0.0);
    QVERIFY(!IsPlayerRunning() && !IsPaused());
    QVERIFY(g_vecSrtList.empty());
    QVERIFY(g_stProjectSetting.MultimediaFile.isEmpty() && g_stProjectSetting.WavFilePath.isEmpty());
    QVERIFY(g_stProjectSetting.ExportSrtFilePath.isEmpty());
    QCOMPARE(g_stProjectSetting.CurrentPlayPos, 0.0);
    // The reset speed is 0.0, not the normal speed 1.0 that was set above.
    QCOMPARE(g_stProjectSetting.PlaySpeed, 0.0);
    // What the reset leaves alone.
    QCOMPARE(g_stProjectSetting.TotalTime, 60.0);
    QCOMPARE(g_stProjectSetting.TimeScaleValue, 2.0);
    QCOMPARE(g_stProjectSetting.Volume, 30.0);
    // The project's own subtitle list keeps its two entries, while the working list g_vecSrtList
    // is emptied.
    QCOMPARE(int(g_stProjectSetting.SrtListData.size()), 2);
    QCOMPARE(g_dZoom, 1.75);
    QVERIFY(g_bVoiceRecognition);
    QCOMPARE(g_strLastFolder, QStringLiteral("/some/folder"));
    QVERIFY(UserSession::Instance()->IsLogin());
    // The page was never shown by the test, so being visible proves that the return signal shows
    // it.
    QVERIFY(page.isVisible());
    // init() sets neither of these two, so the test returns them to the values other tests start
    // from.
    g_dZoom = 1.0;
    g_bVoiceRecognition = false;
}

// With a transcript the text file is announced first and alignment follows; with none, recognition
// is asked for and no text file is selected.
void TestStartWindow::jobRequest_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("with transcript") << "/x/talk.txt" << QStringList{"select:/x/talk.txt", "align"};
    QTest::newRow("without transcript") << "" << QStringList{"recognise"};
}

void TestStartWindow::jobRequest()
{
    QFETCH(QString, transcript);
    QFETCH(QStringList, expected);
    SubtitleProjectPage page;
    page.show();
    g_strProjectFile = "kept.zvlx"; // a job request resets nothing
    // Connected after the page, and only once the setup is done, so the list holds just what the
    // request causes.
    HubRecorder recorder;
    emit g_pSignalProxy->signal_RequestAutoalignment("/x/talk.mp4", transcript);
    QCOMPARE(recorder.events, expected);
    QCOMPARE(g_strMediaFile, QStringLiteral("/x/talk.mp4"));
    QCOMPARE(g_strTextFile, transcript);
    QCOMPARE(g_strProjectFile, QStringLiteral("kept.zvlx"));
    // The request hands over to a job, so the start window goes out of sight.
    QVERIFY(!page.isVisible());
}

void TestStartWindow::openProjectFromDialog_data()
{
    // The content column names the kind of file the test writes. The message column holds
    // "title|text" of the expected box, or is empty when no box may come.
    QTest::addColumn<QString>("content"); // "valid", "items-only", "empty", "garbage"
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << "valid" << "";
    // A project with subtitles but no media is still worth opening: the user is asked to look for
    // the media, and the project opens even when that is declined.
    QTest::newRow("subtitles without media") << "items-only" << "找不到媒体文件|无法定位当前工程指定的媒体文件，是否手动查找?";
    QTest::newRow("no media, no subtitles") << "empty" << "提示|工程文件无效！";
    QTest::newRow("not XML") << "garbage" << "提示|工程文件无效！";
}

void TestStartWindow::openProjectFromDialog()
{
    QFETCH(QString, content);
    QFETCH(QString, message);
    const QString strMedia = m_strDir + "/talk.wav";
    // The temporary QFile creates an empty file and closes it at the end of the statement. Only
    // its existence matters here, since nothing decodes it.
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    // The WAV path names a file that exists, so the valid project opens without a conversion and
    // "open" can be checked right after the click.
    const QString strWav = m_strDir + "/talk.wav";
    QString strProject;
    if (content == "valid")
        strProject = WriteProject("a.b.zvlx", strMedia, 2, strWav);
    else if (content == "items-only")
        strProject = WriteProject("a.b.zvlx", QString(), 2);
    else if (content == "empty")
        strProject = WriteProject("a.b.zvlx", QString(), 0);
    else {
        strProject = m_strDir + "/a.b.zvlx";
        QFile file(strProject);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The tags are never closed, so the text starts like a project but is not well-formed XML.
        file.write("<Project><BaseSetting>");
    }
    QVERIFY(!strProject.isEmpty());

    SubtitleProjectPage page;
    page.show();
    HubRecorder recorder;
    QStringList seen;
    // Both the file answer and the box answer must be in place before the click, as the whole
    // opening runs inside that one call.
    DialogSeam::QueueFileAnswer(strProject);
    if (!message.isEmpty())
        AnswerMsgBox(&seen, false);
    page.ProjectArea()->slot_clickOpenButton();
    QCOMPARE(DialogSeam::AnsweredFileCaptions(), QStringList{"打开工程文件"});
    // The chosen folder is remembered even when the project in it turns out to be invalid.
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), m_strDir);

    const bool bOpens = content == "valid" || content == "items-only";
    if (!message.isEmpty())
        QCOMPARE(seen, QStringList{message});
    QCOMPARE(recorder.events.contains("open"), bOpens);
    // A project is listed only if it opens; an invalid file chosen in the dialog leaves the list
    // empty.
    QCOMPARE(int(g_vecProjectList.size()), bOpens ? 1 : 0);
    if (bOpens) {
        QCOMPARE(g_strProjectFile, strProject);
        // The listed name ends at the first dot: a.b.zvlx becomes "a", not "a.b".
        QCOMPARE(g_vecProjectList[0].name, QStringLiteral("a"));
        QVERIFY(g_vecProjectList[0].state);
        ProjectList listed;
        // Reads the list back from disk, which shows that the new entry was saved and not only
        // kept in memory.
        QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), listed));
        QCOMPARE(int(listed.size()), 1);
        QCOMPARE(Rows(page).size(), 1);
        QCOMPARE(g_strMediaFile, g_stProjectSetting.MultimediaFile);
        // The zoom comes from the TimeScaleValue of 1.5 that WriteProject stored.
        QCOMPARE(g_dZoom, 1.5);
        QCOMPARE(int(g_vecSrtList.size()), 2);
        // The working list holds its text in the ANSI encoding, so it is converted back before the
        // comparison. Item 1 is the second subtitle.
        QCOMPARE(AnsiToUnicode(g_vecSrtList[1].strText), QStringLiteral("第2句"));
    } else {
        QVERIFY(g_strProjectFile.isEmpty());
    }
    g_dZoom = 1.0;
}

// The exists column serves twice: it decides whether a file is made, and it is the expected answer
// to whether the file is still there afterwards.
void TestStartWindow::openFromRowMissingOrInvalidRemovesEntry_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("pipe");
    QTest::newRow("file deleted outside") << false << "提示|工程文件不存在！" << false;
    QTest::newRow("file damaged") << true << "提示|工程文件无效！" << false;
    QTest::newRow("a named pipe") << true << "提示|工程文件无效！" << true;
}

void TestStartWindow::openFromRowMissingOrInvalidRemovesEntry()
{
    QFETCH(bool, exists);
    QFETCH(QString, message);
    QFETCH(bool, pipe);
    const QString strBad = m_strDir + "/bad.zvlx";
    if (pipe) {
        // A reader that simply opens a named pipe waits until somebody writes to it. The program
        // has to notice that this is no ordinary file before it opens it.
        QCOMPARE(::mkfifo(QFile::encodeName(strBad).constData(), 0600), 0);
    } else if (exists) {
        QFile file(strBad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a project");
    }
    // Its media file does not exist, which does no harm because this row is never opened.
    const QString strGood = WriteProject("good.zvlx", m_strDir + "/gone.mp4", 1);
    // The fields are name, state and path. The bad entry stands first, so its removal forces the
    // good one to take over index 0.
    ProjectList list = {{"bad", true, strBad}, {"good", false, strGood}};
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));

    SubtitleProjectPage page;
    page.show();
    QCOMPARE(Rows(page).size(), 2);
    HubRecorder recorder;
    QStringList seen;
    AnswerMsgBox(&seen, true);
    // Made after the page and directly before the opening, so its three seconds cover only the
    // call under test.
    PipeWatchdog watchdog(strBad);
    page.ProjectArea()->slot_EnterProject(0);
    QVERIFY2(!watchdog.Stop(), "opening the row waited on the named pipe");
    QCOMPARE(seen, QStringList{message});
    // No hub signal at all may come: neither the editor nor the loading layer is touched by a
    // failed opening.
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].name, QStringLiteral("good"));
    ProjectList listed;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), listed));
    QCOMPARE(int(listed.size()), 1);
    QCOMPARE(QFile::exists(strBad), exists); // the file itself is never removed
    // The removed row is deleted later by Qt, so the deletion is delivered before the rows are
    // counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Rows(page).size(), 1);
    // Rows report their index when clicked, so the good row must have been renumbered from 1 to 0,
    // or its next click would name the wrong entry.
    QCOMPARE(Rows(page)[0]->Index(), 0);
}

void TestStartWindow::unreadableListIsKeptAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    // One good entry in front of the damage. It shows that a partly readable list is put aside as
    // a whole rather than shown with the entries that could be read.
    const QByteArray baEntry = "<projectitem><name>讲座</name><state>1</state><path>/p/a.zvlx</path></projectitem>";
    QTest::newRow("a name with an invalid UTF-8 byte")
        << "file" << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProList>" + baEntry
                               + "<projectitem><name>\xff</name><state>0</state><path>/p/b.zvlx</path></projectitem></ProList>");
    QTest::newRow("cut off") << "file" << QByteArray("<ProList>" + baEntry + "<projectitem><na");
    // The length is given because the data starts with a zero byte; without it the constructor
    // would stop there and the row would be the same as the empty one.
    QTest::newRow("binary") << "file" << QByteArray("\x00\x01\x02\xfe\x89PNG\r\n", 10);
    QTest::newRow("empty") << "file" << QByteArray();
    QTest::newRow("60,000 deep") << "file"
                                 << QByteArray("<a>").repeated(60000) + QByteArray("</a>").repeated(60000);
    // Builds a small file that grows when parsed. Each entity holds ten references to the one
    // before, so l1 stands for 10 copies of "ha" and l9 for 10 to the power of 9 copies, about two
    // billion characters.
    QByteArray baBomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i)
        baBomb += "<!ENTITY l" + QByteArray::number(i) + " \""
                  + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
    baBomb += "]><ProList><projectitem><name>&l9;</name></projectitem></ProList>";
    QTest::newRow("entity bomb") << "file" << baBomb;
    // Pipe and folder rows carry no content; for them the test only checks that the object itself
    // survives under the new name.
    QTest::newRow("a named pipe") << "pipe" << QByteArray();
    QTest::newRow("a folder") << "folder" << QByteArray();
}

// A list that is there but cannot be read is put aside and said once; the
// first project listed afterwards starts a new list beside the old file.
void TestStartWindow::unreadableListIsKeptAside()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    const QString strList = ProjectListFilePath();
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(strList).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(strList));
    } else {
        QFile file(strList);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    QStringList seen;
    // Armed before the page is made, so it does not matter whether the message comes during
    // construction or later from the event loop.
    AnswerMsgBox(&seen, true);
    // Held by pointer so that the page can be made inside the watchdog's scope, outlive it, and be
    // destroyed before the second start.
    std::unique_ptr<SubtitleProjectPage> page;
    {
        PipeWatchdog watchdog(strList);
        page = std::make_unique<SubtitleProjectPage>();
        QVERIFY2(!watchdog.Stop(), "the start window waited on the named pipe");
    }
    page->show();
    // Waits with a running event loop for up to five seconds, as the message need not appear
    // before the constructor returns.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 5000);
    // QDir::System is needed because Qt lists a named pipe only with that flag; AllEntries covers
    // the plain files and the folder.
    const QStringList asides = QDir(QFileInfo(strList).absolutePath()).entryList({"Prolist.xml.unreadable-*"},
                                                                                  QDir::AllEntries | QDir::System);
    QCOMPARE(asides.size(), 1);
    const QString strAside = QFileInfo(strList).absolutePath() + "/" + asides[0];
    // The message must contain the full new path, so the user can find the old list again.
    QVERIFY2(seen[0].startsWith("提示|工程列表无法读取") && seen[0].contains(strAside), qPrintable(seen[0]));
    // The old name has to be free, since the next list is written there.
    QVERIFY(!QFileInfo::exists(strList));
    QVERIFY(Rows(*page).isEmpty());
    // Only ordinary files are read back; reading the pipe here would block the test itself.
    if (kind == "file")
        QCOMPARE(ReadAll(strAside), content);

    // Listing a project writes a new list and leaves the old file alone.
    const QString strMedia = m_strDir + "/m.wav";
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    // Media and WAV are the same existing file, so the opening needs neither a search nor a
    // conversion.
    const QString strProject = WriteProject("new.zvlx", strMedia, 1, strMedia);
    page->ProjectArea()->OpenChosenProject(strProject);
    ProjectList listed;
    QVERIFY(XmlOperate().ReadProjectList(strList, listed));
    QCOMPARE(int(listed.size()), 1);
    // The new list holds just the new project. Entries that could be recovered from the old file
    // are not carried over.
    QCOMPARE(listed[0].path, strProject);
    if (kind == "file")
        QCOMPARE(ReadAll(strAside), content);
    else
        QVERIFY(QFileInfo::exists(strAside));
    // A second start finds a good list and says nothing.
    // A second start reads the new list: nothing more is put aside.
    page.reset();
    // Stands for the next start of the program. The count below is still one because the aside
    // file from the first start stays.
    SubtitleProjectPage again;
    QCOMPARE(Rows(again).size(), 1);
    QCOMPARE(QDir(QFileInfo(strList).absolutePath())
                 .entryList({"Prolist.xml.unreadable-*"}, QDir::AllEntries | QDir::System)
                 .size(),
             1);
}

void TestStartWindow::movedMediaIsRelocated_data()
{
    // "find" accepts the search and picks the new file, "find-cancel" accepts the search but
    // leaves the file dialog without a choice, and "ignore" declines the search.
    QTest::addColumn<QString>("answer"); // "find", "find-cancel", "ignore"
    QTest::newRow("found again") << "find";
    QTest::newRow("search cancelled") << "find-cancel";
    QTest::newRow("ignored") << "ignore";
}

void TestStartWindow::movedMediaIsRelocated()
{
    QFETCH(QString, answer);
    // The old folder is never created, so both the stored media path and the stored WAV path lead
    // nowhere.
    const QString strOld = m_strDir + "/old/talk.wav";
    const QString strNew = m_strDir + "/new/talk.wav";
    QVERIFY(QDir().mkpath(m_strDir + "/new"));
    QVERIFY(QFile(strNew).open(QIODevice::WriteOnly));
    const QString strProject = WriteProject("moved.zvlx", strOld, 1, m_strDir + "/old/talk.wav");
    // Kept to compare the project file byte by byte, which also notices a rewrite with equal
    // values.
    const QByteArray before = ReadAll(strProject);
    ProjectList list = {{"moved", true, strProject}};
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));

    SubtitleProjectPage page;
    page.show();
    HubRecorder recorder;
    QStringList seen;
    // An empty answer stands for a cancelled file dialog. For "ignore" nothing is queued, as no
    // dialog may be asked for.
    if (answer != "ignore")
        DialogSeam::QueueFileAnswer(answer == "find" ? strNew : QString());
    AnswerMsgBox(&seen, answer != "ignore");
    page.ProjectArea()->slot_EnterProject(0);
    // The stored WAV does not exist, so "open" need not come within the call; the wait leaves up
    // to five seconds for it.
    QVERIFY(ZelvoTest::waitFor([&]() { return recorder.events.contains("open"); }, 5000));
    QCOMPARE(seen, QStringList{"找不到媒体文件|无法定位当前工程指定的媒体文件，是否手动查找?"});
    QCOMPARE(DialogSeam::AnsweredFileCaptions(),
             answer == "ignore" ? QStringList() : QStringList{"打开音视频文件"});

    _ProjectSetting onDisk;
    QVERIFY(XmlOperate().ReadProjectSetting(strProject, onDisk));
    if (answer == "find") {
        QCOMPARE(onDisk.MultimediaFile, strNew);
        // The WAV path belonged to the old media file, so it is emptied when the media path is
        // replaced and not left pointing to the old place.
        QVERIFY(onDisk.WavFilePath.isEmpty());
        QCOMPARE(g_strMediaFile, strNew);
        QCOMPARE(g_strLastFolder, m_strDir + "/new");
    } else {
        // Without a new file the project still opens, but it keeps the old path and nothing is
        // written to disk.
        QCOMPARE(ReadAll(strProject), before);
        QCOMPARE(g_strMediaFile, strOld);
    }
    QCOMPARE(g_strProjectFile, strProject);
    QCOMPARE(int(g_vecProjectList.size()), 1); // a row's opening changes no entry
}

// Follows a project whose media exists but whose WAV does not: opening starts a conversion, a
// second opening is refused during it, and the editor opens once when the WAV is ready.
void TestStartWindow::missingWavIsConverted()
{
    // The space and the non-ASCII character check that the name passes unchanged through the
    // conversion and into the name of the WAV.
    const QString strClip = MakeClip("tone 一.mp3");
    QVERIFY2(!strClip.isEmpty(), "ffmpeg could not make the clip");
    const QString strProject = WriteProject("tone.zvlx", strClip, 1, m_strDir + "/nowhere.wav");
    ProjectList list = {{"tone", true, strProject}};
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));

    SubtitleProjectPage page;
    page.show();
    HubRecorder recorder;
    page.ProjectArea()->slot_EnterProject(0);
    // The conversion runs off the GUI thread: the window keeps running and
    // shows that it is busy until the WAV is there.
    QVERIFY(page.ProjectArea()->IsOpening());
    // Looked up by object name. The pointer is used again after the wait, so the box has to be
    // hidden and not deleted when the work is done.
    auto *busy = page.findChild<QWidget *>("lightBox_PreparingWav");
    QVERIFY(busy && busy->isVisible());
    page.ProjectArea()->slot_EnterProject(0); // ignored meanwhile
    QVERIFY(ZelvoTest::waitFor([&]() { return recorder.events.contains("open"); }, 30000));
    // A count of one proves that the second call was dropped and not queued until the first had
    // finished.
    QCOMPARE(recorder.events.count("open"), 1);
    QVERIFY(!busy->isVisible());
    // The path is derived from the media path, so test and program arrive at the same file. The
    // media's own extension is kept: "tone 一.mp3" gives "tone 一.mp3.wav" in a folder below the
    // work folder.
    const QString strWav = WorkWavFilePath(strClip);
    QVERIFY(strWav.startsWith(g_strWorkDir + "/") && strWav.endsWith("/tone 一.mp3.wav"));
    QCOMPARE(g_strWavFile, strWav);
    QVERIFY(IsServiceWav(strWav));
    _ProjectSetting onDisk;
    QVERIFY(XmlOperate().ReadProjectSetting(strProject, onDisk));
    QCOMPARE(onDisk.WavFilePath, m_strDir + "/nowhere.wav"); // not rewritten
}

void TestStartWindow::listIsKeyedByPath()
{
    const QString strMedia = m_strDir + "/m.wav";
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    // The two names differ only in case, so the test expects a file system that tells them apart.
    const QString strLower = WriteProject("case.zvlx", strMedia, 1, strMedia);
    const QString strUpper = WriteProject("CASE.zvlx", strMedia, 1, strMedia);
    SubtitleProjectPage page;
    page.show();
    DialogSeam::QueueFileAnswer(strLower);
    page.ProjectArea()->slot_clickOpenButton();
    page.ProjectArea()->OpenChosenProject(strLower);
    page.ProjectArea()->OpenChosenProject(strUpper);
    // Three openings give two entries: opening the same path again adds nothing, and a path that
    // differs in case counts as another project. New entries go to the end of the list.
    QCOMPARE(int(g_vecProjectList.size()), 2);
    QCOMPARE(g_vecProjectList[0].path, strLower);
    QCOMPARE(g_vecProjectList[1].path, strUpper);
}

void TestStartWindow::deleteAndClearKeepFiles()
{
    const QString strMedia = m_strDir + "/m.wav";
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    ProjectList list;
    // The state is true for even numbers, so p0 and p2 have subtitles and p1 has none.
    for (int i = 0; i < 3; ++i)
        list.push_back({QStringLiteral("p%1").arg(i), i % 2 == 0, WriteProject(QStringLiteral("p%1.zvlx").arg(i), strMedia, 1)});
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));

    SubtitleProjectPage page;
    page.show();
    QList<ProjectListItem *> rows = Rows(page);
    QCOMPARE(rows.size(), 3);
    // The state text follows the stored flag: row 1 has false and shows 字幕未生成, row 2 has true and
    // shows 字幕已生成.
    QCOMPARE(rows[1]->findChild<QLabel *>("label_State")->text(), QStringLiteral("字幕未生成"));
    QCOMPARE(rows[2]->findChild<QLabel *>("label_State")->text(), QStringLiteral("字幕已生成"));
    page.ProjectArea()->slot_deleteProjectItem(1);
    QCOMPARE(int(g_vecProjectList.size()), 2);
    // Deleting index 1 moves p2 up from index 2 to index 1.
    QCOMPARE(g_vecProjectList[1].name, QStringLiteral("p2"));
    page.ProjectArea()->slot_clickClearallButton();
    QVERIFY(g_vecProjectList.empty());
    // Starts with a dummy entry, so an empty result proves that reading replaces what was in the
    // list.
    ProjectList listed = {{"x", false, "y"}};
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), listed));
    QVERIFY(listed.empty());
    // Walks the test's own copy of the list, as the global one has been emptied by now.
    for (const _ProjectItem &item : list)
        QVERIFY(QFile::exists(item.path));
    QVERIFY(QFile::exists(strMedia));
}

void TestStartWindow::rowDoubleClickAndDeleteButton()
{
    ProjectListItem row;
    row.SetIndex(4);
    // Sixty wide characters make a name that is too long for the label, so the tool tip has to
    // carry it in full.
    const QString strLong = QString(60, QChar(0x5B57));
    row.SetData(strLong, QStringLiteral("字幕已生成"), "/p/x.zvlx");
    row.show();
    QCOMPARE(row.findChild<QLabel *>("label_State")->toolTip(), strLong);
    QCOMPARE(row.findChild<QLabel *>("label_Title")->toolTip(), strLong);
    QCOMPARE(row.findChild<QLabel *>("label_Path")->toolTip(), QStringLiteral("/p/x.zvlx"));
    QSignalSpy deleted(&row, SIGNAL(signal_DeleteItem(int)));
    QSignalSpy entered(&row, SIGNAL(signal_EnterProject(int)));
    auto *button = row.findChild<QToolButton *>("toolButton_Delete");
    // The double click must stay with the button; if it reached the row, the project would open
    // while it is being deleted.
    QTest::mouseDClick(button, Qt::LeftButton);
    QCOMPARE(entered.count(), 0);
    // The double click may have sent delete signals of its own, which are dropped so that the next
    // check counts one single click.
    deleted.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toInt(), 4);
    // The right button is used on purpose: the row opens on a double click of this button as well.
    QTest::mouseDClick(&row, Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.at(0).at(0).toInt(), 4);
    // The tile paints its own background.
    const QImage image = row.grab().toImage();
    // grab() renders the widget into an image without a real screen, so the colour can be read
    // offscreen.
    QCOMPARE(image.pixelColor(200, 90), QColor(42, 42, 42));
}

// A double click on a row's delete button, as the window system delivers it
// (press, release, double-click, release): the first click removes the entry
// and rebuilds the list; the rest lands on the row that moved up and removes
// nothing.
void TestStartWindow::doubleClickOnDeleteRemovesOneEntry()
{
    // The project files named here do not exist. That is enough, because deleting a row changes
    // only the list.
    ProjectList list;
    for (int i = 0; i < 3; ++i)
        list.push_back({QStringLiteral("p%1").arg(i), true, QStringLiteral("%1/p%2.zvlx").arg(m_strDir).arg(i)});
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));
    SubtitleProjectPage page;
    page.show();
    // Positions are compared below, so the window has to be exposed before the first one is taken.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Looks the button up afresh on each call, since the list is rebuilt after a deletion and the
    // earlier button is destroyed.
    auto deleteButton = [&page]() { return Rows(page)[0]->findChild<QToolButton *>("toolButton_Delete"); };
    QToolButton *first = deleteButton();
    // Taken in page coordinates, as these can be compared between rows; button coordinates would
    // be the same for every row.
    const QPoint at = first->mapTo(&page, first->rect().center());
    QTest::mouseClick(first, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Rows(page).size(), 2);
    QToolButton *second = deleteButton();
    // The layout moves the rows later from the event loop, so the position is polled until the
    // next row has taken the place of the first.
    QTRY_COMPARE(second->mapTo(&page, second->rect().center()), at); // the next row in its place
    const QPoint local = second->rect().center();
    // The event is built by hand because QTest::mouseDClick would send a complete first click to
    // this button too, and that would rightly delete a second entry.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, local, second->mapToGlobal(local), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(second, &doubleClick);
    QMouseEvent release(QEvent::MouseButtonRelease, local, second->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(second, &release);
    // Three entries less the one from the first click leaves two, with p1 now in front.
    QCOMPARE(int(g_vecProjectList.size()), 2);
    QCOMPARE(g_vecProjectList[0].name, QStringLiteral("p1"));
    ProjectList onDisk;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), onDisk));
    QCOMPARE(int(onDisk.size()), 2);
    // A later single click deletes as before.
    QTest::mouseClick(second, Qt::LeftButton);
    // The ignored double click must leave nothing behind that blocks the button: the next plain
    // click takes the list from two entries to one.
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].name, QStringLiteral("p2"));
}

void TestStartWindow::failedListWriteIsReported()
{
    ProjectList list = {{"a", true, m_strDir + "/a.zvlx"}, {"b", true, m_strDir + "/b.zvlx"}};
    QVERIFY(XmlOperate().WriteProjectList(ProjectListFilePath(), list));
    SubtitleProjectPage page;
    page.show();
    // The list file can no longer be written: its folder is taken by a file.
    const QString strOld = g_strAppDataDir;
    // The path of the list file follows this global, so the redirection affects the next write but
    // not the list already loaded.
    g_strAppDataDir = m_env->root() + "/blocked";
    QVERIFY(QFile(g_strAppDataDir).open(QIODevice::WriteOnly));
    QStringList seen;
    AnswerMsgBox(&seen, true);
    page.ProjectArea()->slot_deleteProjectItem(0);
    // The box is the only sign of the failure, as the row disappears in either case.
    QCOMPARE(seen, QStringList{"提示|工程列表保存失败！"});
    QCOMPARE(int(g_vecProjectList.size()), 1); // the list in memory stays as changed
    // Has to be put back before the read below, which would otherwise look for the list under the
    // blocked path.
    g_strAppDataDir = strOld;
    ProjectList onDisk;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), onDisk));
    // The earlier file still holds both entries, so memory and disk differ after a failed write.
    QCOMPARE(int(onDisk.size()), 2);
}

void TestStartWindow::titleBarDrag()
{
    SubtitleProjectPage page;
    page.move(100, 100);
    page.show();
    ProjectTitleWidget *bar = page.TitleBar();
    // Sends events straight to the bar. The global position is worked out at the moment of each
    // event, because the window, and the bar with it, moves during a drag. A move event names no
    // changed button; the held ones are in the buttons argument.
    auto send = [bar](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, bar->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(300, 20), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(350, 40), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(350, 40), Qt::NoButton);
    // The pointer went 50 right and 20 down, so the window goes from (100, 100) to (150, 120).
    QCOMPARE(page.pos(), QPoint(150, 120));
    // Moves without the left button, and presses in the right 170 pixels, never drag.
    send(QEvent::MouseButtonPress, QPoint(300, 20), Qt::LeftButton);
    // The press was with the left button but only the right one is held during the move, so the
    // state in the move event is what counts.
    send(QEvent::MouseMove, QPoint(320, 20), Qt::RightButton);
    send(QEvent::MouseButtonRelease, QPoint(320, 20), Qt::NoButton);
    send(QEvent::MouseButtonPress, QPoint(bar->width() - 170, 20), Qt::LeftButton);
    // This move has the left button held, so it would drag if the press at (300, 20) had not been
    // forgotten on its release.
    send(QEvent::MouseMove, QPoint(bar->width() - 100, 40), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(bar->width() - 100, 40), Qt::NoButton);
    QCOMPARE(page.pos(), QPoint(150, 120));
    // One pixel left of the excluded strip a press drags again, and a move of 10 pixels takes the
    // window from x 150 to x 160.
    send(QEvent::MouseButtonPress, QPoint(bar->width() - 171, 20), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(bar->width() - 161, 20), Qt::LeftButton);
    QCOMPARE(page.pos(), QPoint(160, 120));
}

void TestStartWindow::maximiseAndRestore()
{
    SubtitleProjectPage page;
    page.show();
    QSignalSpy spy(page.TitleBar(), SIGNAL(signal_Maxnormal(bool)));
    auto *max = page.TitleBar()->findChild<QToolButton *>("toolButton_Max");
    auto *restore = page.TitleBar()->findChild<QToolButton *>("toolButton_Restore");
    // The available area leaves out system panels, so the maximised window does not cover them.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::mouseClick(max, Qt::LeftButton);
    QCOMPARE(page.geometry(), available);
    QVERIFY(restore->isVisible() && !max->isVisible());
    QTest::mouseClick(restore, Qt::LeftButton);
    QCOMPARE(page.size(), QSize(1280, 720));
    // Restoring always centres the window at 1280 by 720 and does not bring back an earlier
    // position. On an area of 1920 by 1080 at the origin that is (320, 180).
    QCOMPARE(page.pos(), QPoint(available.x() + (available.width() - 1280) / 2,
                                available.y() + (available.height() - 720) / 2));
    QVERIFY(max->isVisible() && !restore->isVisible());
    QCOMPARE(spy.count(), 2);
    // The maximise button sends false and the restore button sends true.
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    // The window keeps its own state: the argument does not matter.
    page.slot_Maxnormal(true);
    // Two calls with the same argument first maximise and then restore, so each call toggles the
    // window's own state.
    QVERIFY(page.IsMaximised());
    page.slot_Maxnormal(true);
    QVERIFY(!page.IsMaximised());
}

void TestStartWindow::loginNameElided()
{
    SubtitleProjectPage page;
    page.show();
    auto *label = page.TitleBar()->findChild<QLabel *>("label_UserName");
    auto *login = page.TitleBar()->findChild<QToolButton *>("toolButton_Login");
    auto *reg = page.TitleBar()->findChild<QToolButton *>("toolButton_Reg");
    QVERIFY(!label->isVisible() && login->isVisible() && reg->isVisible());
    const QString strLong = QStringLiteral("a_rather_long_user_name@example");
    emit g_pSignalProxy->signal_LoginSuccess(strLong);
    QVERIFY(label->isVisible() && !login->isVisible() && !reg->isVisible());
    // U+2026 is the ellipsis, here put at the end of the shortened name.
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    // The shortened text must fit into 74 pixels, measured with the label's own font.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= 74);
    QCOMPARE(label->toolTip(), strLong);
    // Only the label is shortened; the global and the tool tip keep the full name.
    QCOMPARE(g_strUserName, strLong);
    emit g_pSignalProxy->signal_LoginSuccess("bob");
    // A name that fits is shown as it is, without an ellipsis.
    QCOMPARE(label->text(), QStringLiteral("bob"));
    emit g_pSignalProxy->signal_NoticeLogout();
    QVERIFY(!label->isVisible() && login->isVisible() && reg->isVisible());
}

// Only 1 and 2 have pictures of their own. The row with 7 checks that an unknown state falls back
// to the normal ones.
void TestStartWindow::batchStateStyleSheet_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("hover");
    QTest::newRow("0") << 0 << ":/image/titlebar/backtask_normal.png" << ":/image/titlebar/backtask_hover.png";
    QTest::newRow("1 running") << 1 << ":/image/batch/process_normal.png" << ":/image/batch/process_hover.png";
    QTest::newRow("2 finished") << 2 << ":/image/batch/finish_normal.png" << ":/image/batch/finish_hover.png";
    QTest::newRow("3 seen") << 3 << ":/image/titlebar/backtask_normal.png" << ":/image/titlebar/backtask_hover.png";
    QTest::newRow("7 other") << 7 << ":/image/titlebar/backtask_normal.png" << ":/image/titlebar/backtask_hover.png";
}

void TestStartWindow::batchStateStyleSheet()
{
    QFETCH(int, state);
    QFETCH(QString, normal);
    QFETCH(QString, hover);
    // The bar alone is enough, as it listens to the hub itself and needs no page around it.
    ProjectTitleWidget bar;
    emit g_pSignalProxy->signal_noticeBatchState(state);
    const QString strExpected =
        QStringLiteral("QToolButton{border-image:url(%1);}QToolButton:hover{border-image:url(%2);}"
                       "QToolButton:pressed{border-image:url(%1);}").arg(normal, hover);
    QCOMPARE(bar.findChild<QToolButton *>("toolButton_Backtask")->styleSheet(), strExpected);
    // A wrong resource path in a style sheet gives no error, only a missing picture, so the files
    // are loaded here as well.
    QVERIFY(!QImage(normal).isNull() && !QImage(hover).isNull());
}

void TestStartWindow::backTaskAndPersonCentre()
{
    ProjectTitleWidget bar;
    bar.show();
    HubRecorder recorder;
    auto *backtask = bar.findChild<QToolButton *>("toolButton_Backtask");
    // In these states a click only asks for the batch window and leaves the state as it is.
    for (int state : {0, 1, 3}) {
        g_iBatchState = state;
        QTest::mouseClick(backtask, Qt::LeftButton);
        QCOMPARE(g_iBatchState, state);
    }
    QCOMPARE(recorder.events, QStringList({"batch", "batch", "batch"}));
    recorder.events.clear();
    g_iBatchState = 2;
    QTest::mouseClick(backtask, Qt::LeftButton);
    QCOMPARE(g_iBatchState, 3);
    // A click on a finished batch marks it as seen, from 2 to 3. The new state is announced before
    // the window is asked for, so the button can change its picture first.
    QCOMPARE(recorder.events, QStringList({"batchstate:3", "batch"}));

    recorder.events.clear();
    auto *person = bar.findChild<QToolButton *>("toolButton_PersonCenter");
    QTest::mouseClick(person, Qt::LeftButton);
    UserSession::Instance()->SetLogin(true);
    QTest::mouseClick(person, Qt::LeftButton);
    // The same button leads to the login while nobody is logged in and to the person centre
    // afterwards; the session is checked at each click.
    QCOMPARE(recorder.events, QStringList({"login", "person"}));
    g_iBatchState = 0;
}

// Only a missing value and "1" switch the tip on. A missing value is then stored as "1", while
// other values stay as they were written.
void TestStartWindow::systemTipSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("after");
    QTest::newRow("missing") << "" << true << "1";
    QTest::newRow("0") << "0" << false << "0";
    QTest::newRow("1") << "1" << true << "1";
    QTest::newRow("2") << "2" << false << "2";
    QTest::newRow("x") << "x" << false << "x";
}

void TestStartWindow::systemTipSetting()
{
    QFETCH(QString, value);
    QFETCH(bool, shown);
    QFETCH(QString, after);
    // An empty value stands for a setting that is not there, so nothing is written for it.
    if (!value.isEmpty())
        WriteSetting("/BaseSet/ShowSystemTip", value);
    SubtitleProjectPage page;
    auto *tipTimer = page.findChild<QTimer *>("systemTipTimer");
    // With the tip switched off, the timer is not created at all rather than created and left
    // stopped.
    QCOMPARE(tipTimer != nullptr, shown);
    if (tipTimer) {
        QVERIFY(tipTimer->isActive() && tipTimer->isSingleShot());
        QCOMPARE(tipTimer->interval(), 500);
    }
    QCOMPARE(ReadSetting("/BaseSet/ShowSystemTip"), after);
    auto *updateTimer = page.findChild<QTimer *>("updateTimer");
    QVERIFY(updateTimer && updateTimer->isActive());
    QCOMPARE(updateTimer->interval(), 666);
    // The timer turns inactive after its first shot, so the wait ends shortly after 666 ms; a
    // repeating timer would run into the limit.
    QVERIFY(ZelvoTest::waitFor([&]() { return !updateTimer->isActive(); }, 3000)); // fires once
}

void TestStartWindow::webButtons()
{
    // Must be made before the first click, or the pages would go to the real browser.
    UrlCatcher catcher;
    // The variable is read when a page is opened and not when the window is made, as the change
    // further down takes effect on the same page.
    qputenv("ZELVO_PRODUCT_HOST", "127.0.0.1:8088");
    SubtitleProjectPage page;
    page.ProjectArea()->slot_clickAccessWebButton();
    page.ProjectArea()->slot_clickHelpButton();
    // Registration has no call on the project area here; it is asked for over the hub.
    emit g_pSignalProxy->signal_noticeShowRegWidget();
    page.ProjectArea()->slot_clickOperateManualButton();
    QCOMPARE(catcher.urls.size(), 4);
    QCOMPARE(catcher.urls[0].toString(), QStringLiteral("http://127.0.0.1:8088/"));
    QCOMPARE(catcher.urls[1].toString(), QStringLiteral("http://127.0.0.1:8088/faq.html"));
    QCOMPARE(catcher.urls[2].toString(), QStringLiteral("http://127.0.0.1:8088/toRegister.dovx"));
    QVERIFY(catcher.urls[3].isLocalFile());
    // Only the end of the path is checked, because the folder in front of it depends on where the
    // program runs.
    QVERIFY(catcher.urls[3].toLocalFile().endsWith(QStringLiteral("/泽沃V2.0使用手册.pdf")));

    // A host setting that would change the address opens nothing.
    catcher.urls.clear();
    // Contains a path, a query and an @, so it is more than a host and the whole address is
    // refused instead of being shortened.
    qputenv("ZELVO_PRODUCT_HOST", "evil.example/x?a=@");
    page.ProjectArea()->slot_clickHelpButton();
    QVERIFY(catcher.urls.isEmpty());
    // The environment belongs to the process and would otherwise reach the tests that follow.
    qunsetenv("ZELVO_PRODUCT_HOST");
}

// A host may be a name or an address with an optional port. Anything that brings in another part
// of a URL has to be refused.
void TestStartWindow::webPageUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("plain") << "127.0.0.1" << "http://127.0.0.1/p";
    QTest::newRow("port") << "www.example.com:9080" << "http://www.example.com:9080/p";
    // An IPv6 address needs its brackets, as the colons inside it could not be told from the one
    // before the port.
    QTest::newRow("ipv6") << "[::1]:80" << "http://[::1]:80/p";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("scheme") << "https://x.example" << "";
    QTest::newRow("path") << "x.example/evil" << "";
    QTest::newRow("user info") << "me@x.example" << "";
    QTest::newRow("blank") << "x .example" << "";
    // Port numbers end at 65535, so 99999 makes the address invalid.
    QTest::newRow("bad port") << "x.example:99999" << "";
}

void TestStartWindow::webPageUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    const QUrl url = WebPageUrl(host, "/p");
    // A refused host gives an invalid URL, which is turned into an empty string to match the
    // expected column.
    QCOMPARE(url.isValid() ? url.toString() : QString(), expected);
    QCOMPARE(IsOpenableWebUrl(url), !expected.isEmpty());
    // These two do not depend on the row: an address can be well formed and still be refused for
    // its scheme.
    QVERIFY(!IsOpenableWebUrl(QUrl("file:///etc/passwd")));
    QVERIFY(!IsOpenableWebUrl(QUrl("javascript:alert(1)")));
}

void TestStartWindow::openedProjectEmitsLoadAfterShown()
{
    const QString strMedia = m_strDir + "/m.wav";
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    // No subtitles but an existing media file: that is a valid project, unlike the one with
    // neither.
    const QString strProject = WriteProject("noitems.zvlx", strMedia, 0, strMedia);
    SubtitleProjectPage page;
    page.show();
    HubRecorder recorder;
    DialogSeam::QueueFileAnswer(strProject);
    page.ProjectArea()->slot_clickOpenButton();
    // The start window opens the editor, covers it with the loading layer,
    // and asks for the load once the event loop has run.
    QCOMPARE(recorder.events, QStringList({"layer:1", "open"}));
    // The editor opens with an empty subtitle list, and this is no reason to hold back the load
    // signal.
    QVERIFY(g_vecSrtList.empty());
    QVERIFY(ZelvoTest::waitFor([&]() { return recorder.events.contains("load"); }, 2000));
    // Keeps the event loop running a little longer, so that a second load signal would be seen by
    // the count below.
    QTest::qWait(50);
    QCOMPARE(recorder.events.count("load"), 1);
    g_dZoom = 1.0;
}

void TestStartWindow::editorOpensCentredOnTheScreen()
{
    SubtitleProjectPage page;
    page.show();
    // Emptied first, so the comparison below proves that opening the editor fills it.
    g_rectScreen = QRect();
    emit g_pSignalProxy->signal_NoticeNewProject();
    QWidget *editor = page.EditorWindow();
    QVERIFY(editor && editor->isVisible() && !page.isVisible());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(g_rectScreen, available);
    QCOMPARE(editor->pos(), QPoint(available.x() + (available.width() - editor->width()) / 2,
                                   available.y() + (available.height() - editor->height()) / 2));
    // A second report after the editor is gone closes nothing and shows the window.
    emit g_pSignalProxy->signal_ReturnFirstpage();
    // The return signal closes the editor, which only queues its deletion; after delivery the page
    // must no longer hold a pointer to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page.EditorWindow() && page.isVisible());
    emit g_pSignalProxy->signal_ReturnFirstpage();
    QVERIFY(page.isVisible());
}

// State 0 means that no batch was started, and then the list is emptied when the window is shown;
// states 1 and 3 keep the row. Whether the editor is open decides only which window the batch
// window is centred on.
void TestStartWindow::batchWindowPlacement_data()
{
    QTest::addColumn<bool>("editorOpen");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("start window, never started: emptied") << false << 0 << 0;
    QTest::newRow("editor open, never started: emptied") << true << 0 << 0;
    QTest::newRow("editor open, batch started: kept") << true << 1 << 1;
    QTest::newRow("start window, batch done: kept") << false << 3 << 1;
}

void TestStartWindow::batchWindowPlacement()
{
    QFETCH(bool, editorOpen);
    QFETCH(int, state);
    QFETCH(int, rowsAfter);
    SubtitleProjectPage page;
    page.move(10, 20);
    page.show();
    const QString strMedia = m_strDir + "/lecture.mp4";
    QVERIFY(QFile(strMedia).open(QIODevice::WriteOnly));
    page.BatchWindow()->AddMediaFiles({strMedia});
    QCOMPARE(page.BatchWindow()->Model()->rowCount(), 1);
    if (editorOpen) {
        emit g_pSignalProxy->signal_NoticeNewProject();
        // Moved away from where it opened, so that centring on the screen or on the start window
        // would give another position.
        page.EditorWindow()->move(200, 100);
    }
    // Set after the row was added and just before the window is shown, which is when the state is
    // looked at.
    g_iBatchState = state;
    emit g_pSignalProxy->signal_NoticeShowBatchWidget();
    QWidget *batch = page.BatchWindow();
    QVERIFY(batch->isVisible());
    QCOMPARE(page.BatchWindow()->Model()->rowCount(), rowsAfter);
    const QRect ref = editorOpen ? page.EditorWindow()->geometry() : page.geometry();
    // Multiplies first and cuts the whole sum to an integer, in the same order as the expected
    // placement. With x 10 and 379 pixels left over, 10 + 189.5 gives 199.
    QCOMPARE(batch->pos(), QPoint(int(ref.x() + (ref.width() - batch->width()) * 0.5),
                                  int(ref.y() + (ref.height() - batch->height()) * 0.5)));
    batch->hide();
    g_iBatchState = 0;
}

void TestStartWindow::loginDialogAndPages()
{
    SubtitleProjectPage page;
    page.show();
    // The login window exists from the start but stays hidden until the hub asks for it.
    QVERIFY(page.LoginDialog() && !page.LoginDialog()->isVisible());
    emit g_pSignalProxy->signal_noticeShowLoginWidget();
    QVERIFY(page.LoginDialog()->isVisible());
    page.LoginDialog()->hide();

    QStackedWidget *stack = page.ProjectArea()->PageStack();
    auto *quickstart = page.ProjectArea()->findChild<QLabel *>("label_Quickstart");
    auto *back = page.ProjectArea()->findChild<QToolButton *>("toolButton_Return");
    // Page 0 is the start page, and pages 1 and 2 are reached from it.
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->currentIndex(), 0);
    QVERIFY(quickstart->isVisible() && !back->isVisible());
    for (int iType : {1, 2}) {
        // Emits the start page's own signal by name, so the connection to the project area is
        // tested without needing the page's class.
        QMetaObject::invokeMethod(stack->widget(0), "signal_SwitchSrtPage", Q_ARG(int, iType));
        QCOMPARE(stack->currentIndex(), iType);
        QVERIFY(!quickstart->isVisible() && back->isVisible());
        // Going back shows page 0 again and swaps the heading and the return button, whichever
        // page was open.
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 0);
        QVERIFY(quickstart->isVisible() && !back->isVisible());
    }
    page.ProjectArea()->slot_SwitchSrtPage(3); // only 1 and 2 are pages
    QCOMPARE(stack->currentIndex(), 0);
}

void TestStartWindow::realEditorOpensAndReturns()
{
    SubtitleProjectPage::SetEditorFactory(nullptr);
    SubtitleProjectPage page;
    page.show();
    // Three rounds show that the editor can be opened again after it was closed, with nothing left
    // over from the round before.
    for (int round = 0; round < 3; ++round) {
        emit g_pSignalProxy->signal_NoticeNewProject();
        // A QPointer turns null by itself when the editor is destroyed, so the wait below never
        // touches a deleted window.
        QPointer<QWidget> editor = page.EditorWindow();
        QVERIFY(editor && editor->isVisible());
        // Compares the class name as text, so the test need not include the editor's header.
        QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), QStringLiteral("MainWidget"));
        emit g_pSignalProxy->signal_ReturnFirstpage();
        QVERIFY(ZelvoTest::waitFor([&]() {
            // The deletion may be queued while the wait is already running, so it is delivered
            // again on each try.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return editor.isNull();
        }, 3000));
        QVERIFY(page.isVisible());
    }
}

// The moc file included below belongs to the Q_OBJECT classes defined in this source; without it
// their signals and slots would not link.
ZELVO_TEST_MAIN(TestStartWindow)
#include "test_startwindow.moc"
