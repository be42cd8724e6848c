// The update check and the system tip: the version file's parse and
// comparison, the download from a web server on 127.0.0.1 (a newer version
// asks; a missing file, a refused connection or an HTML page ask nothing),
// what OK does (an updater that is missing is told; an open editor asks its
// questions first; the real program starts the updater with the address and
// ends), and the balloon with its setting and link.
#include "tests/support/testsupport.h"
#include "tests/shell/cannedhttpserver.h"

#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/updatecheck.h"
#include "shell/filedownloader.h"
#include "widgets/msgbox.h"
#include "shell/subtitleprojectpage.h"
#include "shell/systemtipwidget.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

namespace {

// While an instance lives, QDesktopServices hands it each http address the program opens, so no
// browser starts and the test can compare the addresses. The slot is found by its name, which is
// why this local class needs Q_OBJECT.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "onUrl"); }
    // Qt keeps a pointer to the handler object, so the registration has to end before the object
    // does.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
public slots:
    void onUrl(const QUrl &url) { urls << url; }
};

// Every MsgBox that appears within the time: its title and text, answered
// with OK or Cancel (or No for the texts in pNo).
struct MsgBoxLog {
    // One entry per answered box, in the form title|text, in the order the boxes came.
    QStringList seen;
    QStringList answerNo; // texts answered with No
    // The answer for texts not listed in answerNo: OK when true, Cancel when false.
    bool bOk = false;
    // The timer deletes itself once its time is up. The QPointer is then null, which makes the
    // delete in the destructor harmless.
    QPointer<QTimer> pTimer;
    ~MsgBoxLog() { delete pTimer; }
    // A modal box blocks the code that opened it but runs an event loop of its own, so a timer set
    // beforehand still fires and can press the button. Call this before the box can appear. One
    // call answers several boxes in a row.
    void ArmFor(int iMs)
    {
        auto *timer = new QTimer;
        pTimer = timer;
        // The clock outlives this call because the timer's handler reads it; it is freed when the
        // timer is destroyed, whether by the deadline or by the log's destructor.
        auto *clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::destroyed, [clock]() { delete clock; });
        QObject::connect(timer, &QTimer::timeout, [this, timer, clock, iMs]() {
            if (auto *box = qobject_cast<MsgBox *>(QApplication::activeModalWidget())) {
                if (box->isVisible()) {
                    const QString strTip = box->findChild<QLabel *>("label_tip")->text();
                    seen << box->findChild<QLabel *>("label_title")->text() + "|" + strTip;
                    // The match is on the whole text without the title, and it goes before bOk, so
                    // one box can be refused while the others are accepted.
                    if (answerNo.contains(strTip))
                        box->slot_clickNoButton();
                    else if (bOk)
                        box->slot_clickOkButton();
                    else
                        box->slot_clickCacelButton();
                }
            }
            // Looked at after the answer, so a box found on the last tick is still handled. A box
            // that opens after the deadline gets no answer.
            if (clock->elapsed() > iMs) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }
};

// A plain top-level window in place of the real editor, handed to SubtitleProjectPage as its
// factory. It deletes itself when closed, so hold it through a QPointer.
QWidget *MakeStandInEditor()
{
    auto *w = new QWidget(nullptr, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // for each row.
    void parse_data();
    void parse();
    void download_data();
    void download();
    void missingUpdaterIsTold();
    void hostThatIsNoPlainHostFetchesNothing_data();
    void hostThatIsNoPlainHostFetchesNothing();
    void openEditorAsksFirst();
    void programStartsUpdaterAndEnds();
    void updaterLeavesReasonAndStartsProgramAgain_data();
    void updaterLeavesReasonAndStartsProgramAgain();
    void refusedUpdateToldOnceAtNextStart();
    void tipSettingAndLink();
    void tipShownUnderTheLogo();

private:
    // Made anew by init() for every test function and every data row, so settings and files
    // written by one don't reach the next.
    std::unique_ptr<ZelvoTest::TempEnv> m_env;
};

void TestUpdateCheck::init()
{
    m_env = std::make_unique<ZelvoTest::TempEnv>();
    // Set before the folder is made and the first setting is written, so that both land in the
    // temporary environment.
    g_strAppDataDir = m_env->appData();
    QVERIFY(EnsureAppDataFolder());
    // The tip is application modal and would get in the way of the message boxes that MsgBoxLog
    // looks for. tipShownUnderTheLogo turns it on again for itself.
    WriteSetting("/BaseSet/ShowSystemTip", "0");
    g_strMediaFile.clear();
    SubtitleProjectPage::SetEditorFactory(&MakeStandInEditor);
}

// Runs after a failed test too, where QVERIFY has left the function early, so the host variable
// and the editor factory can't leak into the next test.
void TestUpdateCheck::cleanup()
{
    qunsetenv("ZELVO_PRODUCT_HOST");
    SubtitleProjectPage::SetEditorFactory(nullptr);
    m_env.reset();
}

void TestUpdateCheck::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("offered");
    QTest::newRow("210 with url") << QByteArray("version=210\nurl=http://h/p.tgz\n") << "210" << "http://h/p.tgz" << true;
    // Versions are ordered as text, character by character: "3" comes after "209" because '3' is
    // greater than '2'.
    QTest::newRow("3 orders after 209") << QByteArray("version=3\n") << "3" << "" << true;
    QTest::newRow("209 is not newer") << QByteArray("version=209\nurl=u") << "209" << "u" << false;
    // The same order by text: "20" is equal in both, then '1' is less than '9', so the longer
    // number counts as older.
    QTest::newRow("2010 orders before 209") << QByteArray("version=2010\n") << "2010" << "" << false;
    QTest::newRow("empty value") << QByteArray("version=\nurl=u\n") << "" << "u" << false;
    // The key has to stand directly before the equals sign; "version " with a blank is not
    // recognised, and nothing is offered.
    QTest::newRow("blanks around =") << QByteArray("version = 210\nurl = u\n") << "" << "" << false;
    QTest::newRow("CR LF") << QByteArray("version=210\r\nurl=http://h/p\r\n") << "210" << "http://h/p" << true;
    // The value ends at the next equals sign, so "=x" is dropped. The row also shows that url may
    // come before version.
    QTest::newRow("url with =") << QByteArray("url=http://h/get?file=x\nversion=211") << "211" << "http://h/get?file" << true;
    QTest::newRow("no url line") << QByteArray("version=210") << "210" << "" << true;
    QTest::newRow("later line wins") << QByteArray("version=210\nversion=208\n") << "208" << "" << false;
    QTest::newRow("HTML page") << QByteArray("<html><body><h1>404 Not Found</h1></body></html>") << "" << "" << false;
    QTest::newRow("nothing") << QByteArray() << "" << "" << false;
}

void TestUpdateCheck::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(bool, offered);
    const _VersionFile file = ParseVersionFile(text);
    QCOMPARE(file.version, version);
    QCOMPARE(file.url, url);
    QCOMPARE(IsNewerVersion(file.version, g_strVersion), offered);
}

void TestUpdateCheck::download_data()
{
    QTest::addColumn<QString>("answer"); // what the server does
    QTest::addColumn<bool>("asked");
    QTest::newRow("newer version") << "210" << true;
    QTest::newRow("same version") << "209" << false;
    QTest::newRow("404") << "404" << false;
    QTest::newRow("connection refused") << "refused" << false;
}

void TestUpdateCheck::download()
{
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    // Held by pointer so that the refused row can end the server early, after its host and port
    // have been read.
    auto server = std::make_unique<CannedHttpServer>();
    if (answer != "404" && answer != "refused")
        server->set("/zelvostudio/update/version2.0.ini", {200, "version=" + answer.toUtf8() + "\nurl=http://h/p\n", -1});
    qputenv("ZELVO_PRODUCT_HOST", server->host().toUtf8());
    if (answer == "refused")
        server.reset(); // nothing listens on the port any more
    // bOk stays false, so the question is answered with Cancel and no updater is started.
    MsgBoxLog log;
    log.ArmFor(10000);
    SubtitleProjectPage page;
    // The downloader exists only once the page has begun its check, and the spy below needs the
    // object to attach to.
    QVERIFY(ZelvoTest::waitFor([&]() { return page.UpdateDownloader() != nullptr; }, 2000));
    // The question, when there is one, is asked (and answered) inside the
    // handling of the finished download, before the spy hears of it.
    QSignalSpy finished(page.UpdateDownloader(), SIGNAL(downloaded()));
    QVERIFY(ZelvoTest::waitFor([&]() { return finished.count() > 0; }, 10000));
    QCOMPARE(log.seen, asked ? QStringList{"软件更新|软件有新版本，是否更新？"} : QStringList());
    // One check makes exactly one request, also when the answer is a 404. In the refused row there
    // is no server left to ask.
    if (server)
        QCOMPARE(server->requests, QStringList{"/zelvostudio/update/version2.0.ini"});
}

void TestUpdateCheck::hostThatIsNoPlainHostFetchesNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("scheme") << "file:///etc";
    QTest::newRow("path") << "127.0.0.1/other";
    QTest::newRow("user") << "me@127.0.0.1";
    QTest::newRow("blank") << "127.0.0.1 x";
}

void TestUpdateCheck::hostThatIsNoPlainHostFetchesNothing()
{
    QFETCH(QString, host);
    qputenv("ZELVO_PRODUCT_HOST", host.toUtf8());
    QVERIFY(!SubtitleProjectPage::VersionFileUrl().isValid());
    SubtitleProjectPage page;
    QTimer *pCheck = page.findChild<QTimer *>("updateTimer");
    // A missing downloader tells something only after the timer has fired, since there is none
    // before the check either.
    QVERIFY(ZelvoTest::waitFor([&]() { return !pCheck->isActive(); }, 5000)); // the check ran
    QVERIFY(!page.UpdateDownloader());
}

void TestUpdateCheck::missingUpdaterIsTold()
{
    CannedHttpServer server;
    server.set("/zelvostudio/update/version2.0.ini", {200, "version=210\nurl=http://h/p\n", -1});
    qputenv("ZELVO_PRODUCT_HOST", server.host().toUtf8());
    MsgBoxLog log;
    log.bOk = true;
    log.ArmFor(10000);
    SubtitleProjectPage page;
    page.show();
    // No updater beside this test program: the user is told and the window stays.
    QVERIFY(ZelvoTest::waitFor([&]() { return log.seen.size() >= 2; }, 10000));
    // The wait ends at two or more boxes; this makes sure that there was no third.
    QCOMPARE(log.seen.size(), 2);
    QCOMPARE(log.seen.at(0), QStringLiteral("软件更新|软件有新版本，是否更新？"));
    QVERIFY(log.seen.at(1).startsWith(QStringLiteral("提示|无法启动升级程序")));
    QVERIFY(page.isVisible());
}

void TestUpdateCheck::openEditorAsksFirst()
{
    // With the real editor and a media file, accepting the update asks the
    // editor's closing question; "取消" there keeps everything as it was.
    SubtitleProjectPage::SetEditorFactory(nullptr);
    CannedHttpServer server;
    server.set("/zelvostudio/update/version2.0.ini", {200, "version=210\nurl=http://h/p\n", -1});
    qputenv("ZELVO_PRODUCT_HOST", server.host().toUtf8());
    MsgBoxLog log;
    log.bOk = true;
    log.answerNo << QStringLiteral("您正在关闭当前工程，请确认在关闭前是否保存？");
    SubtitleProjectPage page;
    page.show();
    // Opens the editor through the same signal the program uses; the page then gives it out as
    // EditorWindow().
    emit g_pSignalProxy->signal_NoticeNewProject();
    QPointer<QWidget> editor = page.EditorWindow();
    QVERIFY(editor);
    g_strMediaFile = "/nowhere/talk.mp4";
    // Armed only when the editor and the media file are in place, so the ten seconds cover the
    // update question and the closing question that follows it.
    log.ArmFor(10000);
    QVERIFY(ZelvoTest::waitFor([&]() { return log.seen.size() >= 2; }, 10000));
    QCOMPARE(log.seen, QStringList({"软件更新|软件有新版本，是否更新？",
                                    "提示|您正在关闭当前工程，请确认在关闭前是否保存？"}));
    QVERIFY(editor && editor->isVisible());
    // Cleared before the close so that the editor doesn't ask again; the log may still be running
    // and would answer No.
    g_strMediaFile.clear();
    editor->close();
    // The test function doesn't return to an event loop before its locals go, so a deletion posted
    // by the close is carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestUpdateCheck::programStartsUpdaterAndEnds()
{
    // The real program in a folder of its own, with a stand-in updater beside
    // it that records its argument.
    QTemporaryDir folder;
    const QString strProgram = folder.path() + "/zelvostudio";
    QVERIFY(QFile::copy(ZelvoTest::binaryDir() + "/bin/zelvostudio", strProgram));
    QFile stand(folder.path() + "/softupdate");
    QVERIFY(stand.open(QIODevice::WriteOnly));
    // Writes the argument count and then each argument, each followed by '|'. The record is
    // written under another name and then renamed, so once updater-called exists it is complete.
    stand.write("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/updater-called.part\"\n"
                "mv \"$(dirname \"$0\")/updater-called.part\" \"$(dirname \"$0\")/updater-called\"\n");
    stand.close();
    QVERIFY(stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    CannedHttpServer server;
    server.set("/zelvostudio/update/version2.0.ini", {200, "version=210\r\nurl=http://h/get?file=zelvo-210.tgz\r\n", -1});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELVO_PRODUCT_HOST", server.host());
    // MsgBoxLog can't reach into another process. With this variable the program answers its boxes
    // itself, and their title and text are read from its error output below.
    env.insert("ZELVO_DIALOG_ANSWER", "ok");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(strProgram, QStringList());
    QVERIFY(program.waitForStarted());
    // Read while the program runs, because QProcess gives 0 once it has ended.
    const qint64 iPid = program.processId();
    QVERIFY(ZelvoTest::waitFor([&]() { return program.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("MsgBox: 软件更新 | 软件有新版本，是否更新？")));
    // The updater is a separate process and may write its record after the program has already
    // ended.
    QVERIFY(ZelvoTest::waitFor([&]() { return QFile::exists(folder.path() + "/updater-called"); }, 5000));
    QFile record(folder.path() + "/updater-called");
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The address, then what the updater needs to hand back: the program to
    // wait for and start again, and where to leave a refusal's reason.
    const QStringList args = QString::fromUtf8(record.readAll()).split('|');
    // Seven arguments: the address, then --after, --restart and --report with a value each. The
    // address is cut at its second equals sign, as in the parse row "url with =".
    QCOMPARE(args.mid(0, 3), QStringList({"7", "http://h/get?file", "--after"}));
    QCOMPARE(args.at(3).toLongLong(), iPid);
    QCOMPARE(args.mid(4, 3), QStringList({"--restart", strProgram, "--report"}));
    QCOMPARE(args.at(7), m_env->cache() + "/ZelvoStudio/update-refusal.txt");
}

void TestUpdateCheck::updaterLeavesReasonAndStartsProgramAgain_data()
{
    QTest::addColumn<QString>("path"); // of the address on the test server; "" for no address
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    QTest::newRow("no address") << "" << 2 << QStringLiteral("升级地址无效。");
    QTest::newRow("package not found") << "/missing.tgz" << 7 << QStringLiteral("无法下载升级包，请检查网络。");
    QTest::newRow("bad signature") << "/p.tgz" << 4 << QStringLiteral("升级包的签名无效，已拒绝安装。");
}

void TestUpdateCheck::updaterLeavesReasonAndStartsProgramAgain()
{
    // The real updater (with the test key) as the program starts it: it
    // waits for the program to end, refuses, leaves the code and reason in
    // the file and starts the program again; the folder it would install
    // into stays as it was.
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, told);
    QTemporaryDir folder;
    QFile kept(folder.path() + "/zelvostudio.txt");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("old");
    kept.close();
    QFile stand(folder.path() + "/program");
    QVERIFY(stand.open(QIODevice::WriteOnly));
    stand.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started-again\"\n");
    stand.close();
    QVERIFY(stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    CannedHttpServer server;
    server.set("/p.tgz", {200, QByteArray("not a package at all"), -1});
    server.set("/p.tgz.sig", {200, QByteArray(128, 'a'), -1});
    // The empty path becomes a text that is no address at all, which the updater refuses with code
    // 2. For /missing.tgz the server has nothing set, which leads to code 7.
    const QString strUrl = path.isEmpty() ? QStringLiteral("no address") : "http://" + server.host() + path;
    QProcess program; // stands for the program that is still ending
    // Half a second of life gives the updater a process it really has to wait for.
    program.start("sleep", {"0.5"});
    QVERIFY(program.waitForStarted());
    const QString strReport = folder.path() + "/update-refusal.txt";
    QProcess updater;
    updater.start(ZelvoTest::binaryDir() + "/tests/softupdate_testkey",
                  {strUrl, "--target", folder.path(), "--after", QString::number(program.processId()), "--restart",
                   folder.path() + "/program", "--report", strReport});
    QVERIFY(updater.waitForStarted());
    QVERIFY(ZelvoTest::waitFor([&]() { return updater.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(updater.exitCode(), code);
    QVERIFY(ZelvoTest::waitFor([&]() { return QFile::exists(folder.path() + "/started-again"); }, 10000));
    QCOMPARE(program.state(), QProcess::NotRunning); // started again only after the old one ended
    QFile report(strReport);
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The report has two lines: the code alone, then the reason in words.
    QCOMPARE(report.readLine().trimmed(), QByteArray::number(code));
    QVERIFY(report.readLine().startsWith(code == 7 ? "download failed" : "refused"));
    report.close();
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));

    // What the program makes of the file at its next start.
    g_strWorkDir = folder.path();
    // The path follows g_strWorkDir, so pointing that at the folder makes the program find the
    // updater's report.
    QCOMPARE(UpdateRefusalFilePath(), strReport);
    QCOMPARE(TakeUpdateRefusal(), QStringLiteral("软件更新未完成：%1程序未做任何改动。").arg(told));
    // Taking the refusal removes the file, which is why it is told only once.
    QVERIFY(!QFile::exists(strReport));
    g_strWorkDir.clear();
}

void TestUpdateCheck::refusedUpdateToldOnceAtNextStart()
{
    g_strWorkDir = m_env->cache() + "/ZelvoStudio";
    QVERIFY(QDir().mkpath(g_strWorkDir));
    QFile report(UpdateRefusalFilePath());
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write("4\nrefused: the signature does not match the package\n");
    report.close();
    MsgBoxLog log;
    log.bOk = true;
    log.ArmFor(10000);
    {
        // The page lives in a block of its own, so the next one counts as a new start.
        SubtitleProjectPage page;
        page.show();
        QVERIFY(ZelvoTest::waitFor([&]() { return !log.seen.isEmpty(); }, 5000));
    }
    QCOMPARE(log.seen, QStringList{QStringLiteral("软件更新|软件更新未完成：升级包的签名无效，已拒绝安装。程序未做任何改动。")});
    QVERIFY(!QFile::exists(UpdateRefusalFilePath()));
    // The start after that says nothing.
    {
        SubtitleProjectPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A few rounds of events give a second message the chance to appear; the log would record
        // it.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QCOMPARE(log.seen.size(), 1);
    g_strWorkDir.clear();
}

void TestUpdateCheck::tipSettingAndLink()
{
    UrlCatcher catcher;
    qputenv("ZELVO_EXCHANGE_HOST", "127.0.0.1:9080");
    SystemTipWidget tip;
    tip.show();
    QCOMPARE(tip.size(), QSize(470, 142));
    QVERIFY(tip.isModal() || tip.windowModality() == Qt::ApplicationModal);
    auto *box = tip.findChild<QCheckBox *>("checkBox_NoTip");
    QVERIFY(!box->isChecked());
    // The box means "no tip", so the setting is its opposite: checked stores "0", unchecked stores
    // "1".
    box->setChecked(true);
    QCOMPARE(ReadSetting("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
    box->setChecked(false);
    QCOMPARE(ReadSetting("/BaseSet/ShowSystemTip"), QStringLiteral("1"));
    // Left checked before the link is clicked, so the later check shows that closing through the
    // link keeps the choice.
    box->setChecked(true);
    QTest::mouseClick(tip.findChild<QToolButton *>("toolButton_More"), Qt::LeftButton);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl("http://127.0.0.1:9080/askQuestion.dovx")});
    QVERIFY(!tip.isVisible());
    QCOMPARE(ReadSetting("/BaseSet/ShowSystemTip"), QStringLiteral("0"));
    tip.show();
    QTest::mouseClick(tip.findChild<QPushButton *>("pushButton_Confirm"), Qt::LeftButton);
    QVERIFY(!tip.isVisible());
    qunsetenv("ZELVO_EXCHANGE_HOST");
    // The balloon: white inside, transparent outside the pointer.
    const QImage image = tip.grab().toImage();
    // The tip is 142 high: row 130 lies in the balloon's body, row 5 in the strip at the top that
    // only the pointer fills.
    QCOMPARE(image.pixelColor(200, 130).rgb(), QColor(Qt::white).rgb());
    QCOMPARE(image.pixelColor(200, 5).alpha(), 0);
}

void TestUpdateCheck::tipShownUnderTheLogo()
{
    // Replaces the "0" from init() before the page is made.
    WriteSetting("/BaseSet/ShowSystemTip", "1");
    SubtitleProjectPage page;
    page.move(100, 50);
    page.show();
    QVERIFY(!page.SystemTip()->isVisible());
    QVERIFY(ZelvoTest::waitFor([&]() { return page.SystemTip()->isVisible(); }, 2000));
    // The place goes with the window: 42 right of and 46 below the position (100, 50) set above.
    QCOMPARE(page.SystemTip()->pos(), QPoint(142, 96));
    page.SystemTip()->close();
}

ZELVO_TEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
