// The batch window and its thread against the local service, with a speech
// engine the test holds: adding media and transcripts, the start question,
// pause, delete and clear cache during runs, progress by job, results in
// project files and the project list, the batch state on the hub, and
// closing during a run.
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/xmloperate.h"
#include "jobs/batchautoalignwidget.h"
#include "jobs/batchthread.h"
#include "jobs/tablemodel.h"
#include "widgets/infotipwidget.h"
#include "editor/maintitlewidget.h"
#include "shell/subtitleprojectpage.h"
#include "tests/jobs/batchtestutil.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <memory>

using namespace BatchTest;

namespace {

// Status texts as column 4 of the table shows them. The tests compare them letter by letter, so a
// changed text in the window must be changed here too.
const QString kNew = QStringLiteral("未开始");
const QString kWaiting = QStringLiteral("等待中...");
const QString kPaused = QStringLiteral("已暂停");
const QString kDone = QStringLiteral("字幕已生成");
const QString kGenerating = QStringLiteral("正在生成字幕...");

// Short names for the column types that startQuestion_data declares and startQuestion fetches;
// both must use the same type, or QFETCH ends the test.
typedef QList<bool> BoolList;
typedef QList<int> IntList;

} // namespace

// Stands after the unnamed namespace is closed, because the macro specialises a Qt template, which
// C++ does not allow from inside an unrelated namespace.
Q_DECLARE_METATYPE(BoolList)
Q_DECLARE_METATYPE(IntList)

class TestBatchWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, but init and cleanup around every test function and every
    // row of its data, so each row starts with an empty queue and a new window.
    void initTestCase();
    void init();
    void cleanup();

    void threadTexts_data();
    void threadTexts();
    void addMedia_data();
    void addMedia();
    void addThroughDialogs();
    void startNeedsLoginAndFiles();
    void startQuestion_data();
    void startQuestion();
    void scriptedAnswers_data();
    void scriptedAnswers();
    void pauseDuringRun();
    void addingDuringRunKeepsStatuses();
    void deleteRows();
    void deleteDuringRunKeepsReportsOnTheirJob();
    void doneStaysDone();
    void failedJobThenStart();
    void progressPercent_data();
    void progressPercent();
    void projectAndList();
    void saveFailures_data();
    void saveFailures();
    void modeIgnoresEditorFlag_data();
    void modeIgnoresEditorFlag();
    void batchStateOnHub();
    void clearCache_data();
    void clearCache();
    void placement();
    void closeDuringRunCancels();
    void closeAfterSaveStillLists();
    void titleBarsShowTheBatch();

private:
    QString mediaDir() const { return m_dir.path() + "/media"; }
    // A one-second service WAV (name ending in .wav), or a few bytes.
    QString media(const QString &name);
    // The default gives two lines, from which the held engine makes two cues;
    // modeIgnoresEditorFlag counts on that number.
    QString text(const QString &name, const QByteArray &bytes = "first line\nsecond line\n");
    QStringList column(int c) const;
    void selectRows(const QList<int> &rows);
    bool waitIdle(int ms = 20000);
    bool waitStatus(int row, const QString &status, int ms = 10000);
    QToolButton *button(const char *name) { return m_w->findChild<QToolButton *>(name); }

    QTemporaryDir m_dir;
    // Built anew by init. Tests that destroy it themselves leave it null, which cleanup allows
    // for.
    std::unique_ptr<BatchAutoalignWidget> m_w;
};

// The store, the login and the engine hold for the whole run of the class; init only puts back
// what a test may have changed.
void TestBatchWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(setUpService(m_dir.path()));
    zelvo_service::SetEngineForTesting(fakeEngine);
}

// Puts back the globals that outlive the window, then builds the window last, so that it starts
// from clean values.
void TestBatchWindow::init()
{
    QDir(mediaDir()).removeRecursively();
    QVERIFY(QDir().mkpath(mediaDir()));
    // The list on disk would otherwise bring entries of an earlier test into the counts of this
    // one.
    QFile::remove(ProjectListFilePath());
    // saveFailures points this at a folder where the list cannot be written.
    g_strAppDataDir = QString::fromLocal8Bit(qgetenv("APPDATA"));
    g_vecProjectList.clear();
    g_iBatchState = 0;
    g_bVoiceRecognition = false;
    g_bTaskRunning = false;
    g_dZoom = 1.0;
    UserSession::Instance()->SetLogin(true);
    engineHeld() = false;
    engineRuns() = 0;
    m_w.reset(new BatchAutoalignWidget);
}

// The engine is let go first: a job still held would keep waitIdle waiting for its full 20 seconds
// and then fail. Tests may therefore end with jobs queued or running.
void TestBatchWindow::cleanup()
{
    engineHeld() = false;
    if (m_w)
        QVERIFY(waitIdle());
    // If the wait above fails, this line is not reached and init replaces the window instead.
    m_w.reset();
}

// Makes a file in the media folder and returns its path. Names ending in ".wav" (lower case) can
// run through the service; the others hold a few bytes that are good enough to be queued but not
// to be run.
QString TestBatchWindow::media(const QString &name)
{
    const QString path = mediaDir() + "/" + name;
    if (name.endsWith(".wav"))
        ServiceFixture::writeWav(path, 1.0);
    else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not really media");
    }
    return path;
}

// Writes a transcript or other text file. f is closed on return, so the text is on disk before the
// caller adds the media it belongs to.
QString TestBatchWindow::text(const QString &name, const QByteArray &bytes)
{
    const QString path = mediaDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// One column of the table, top to bottom: 0 number, 1 media, 2 transcript, 3 percent, 4 status.
// Paths are cut to their file names, so expected values do not depend on the temporary folder; a
// row without a transcript gives an empty string.
QStringList TestBatchWindow::column(int c) const
{
    QStringList out;
    for (int r = 0; r < m_w->Model()->rowCount(); ++r) {
        const QVariant v = m_w->Model()->index(r, c).data();
        out << (c == 1 || c == 2 ? QFileInfo(v.toString()).fileName() : v.toString());
    }
    return out;
}

// Replaces the selection with these rows; an empty list just clears it.
void TestBatchWindow::selectRows(const QList<int> &rows)
{
    QTableView *view = m_w->findChild<QTableView *>("tableView");
    view->clearSelection();
    // Select adds to what is already selected. With ClearAndSelect only the last row of the list
    // would stay selected.
    for (int r : rows)
        view->selectionModel()->select(m_w->Model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Waits until the window and its thread are both at rest. The thread alone would not do: it can
// have ended while its result still waits in the event queue, the moment closeAfterSaveStillLists
// makes use of.
bool TestBatchWindow::waitIdle(int ms)
{
    return ZelvoTest::waitFor([this]() { return !m_w->IsRunning() && !m_w->Thread()->isRunning(); }, ms);
}

// The row count is looked at first, so a row that does not exist yet, or is gone, counts as not
// there yet instead of being read.
bool TestBatchWindow::waitStatus(int row, const QString &status, int ms)
{
    return ZelvoTest::waitFor(
        [&]() { return m_w->Model()->rowCount() > row && m_w->Model()->index(row, 4).data().toString() == status; },
        ms);
}

// The kind picks the function under test. All inputs are strings, and threadTexts turns them into
// numbers for stages and errors.
void TestBatchWindow::threadTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("project of talk.mp4") << "project" << "/m/talk.mp4" << "/m/talk.mp4.zvlx";
    QTest::newRow("wav beside talk.mp4") << "wav" << "/m/talk.mp4" << "/m/talk.mp4.wav";
    // The suffix is compared without regard to case, and a WAV is used in place rather than given
    // a second ".wav".
    QTest::newRow("talk.WAV is its own") << "wav" << "/m/talk.WAV" << "/m/talk.WAV";
    QTest::newRow("ends in wav without a dot") << "wav" << "/m/tokwav" << "/m/tokwav";
    QTest::newRow("stage 1") << "stage" << "1" << "正在上传音频...";
    QTest::newRow("stage 2") << "stage" << "2" << "正在上传文本...";
    QTest::newRow("stage 3") << "stage" << "3" << "正在生成字幕...";
    // Stage numbers past the uploads share one text: 3 and 7 both read as generating.
    QTest::newRow("stage 7") << "stage" << "7" << "正在生成字幕...";
    QTest::newRow("error 8") << "failure" << "8" << "处理失败：媒体文件无法打开";
    QTest::newRow("error 5") << "failure" << "5" << "处理失败：剩余时长不足";
    // A number outside the known errors falls back to a general text, so the row still says that
    // the job failed.
    QTest::newRow("no number") << "failure" << "-2" << "处理失败：数据格式错误！";
}

void TestBatchWindow::threadTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString got;
    if (kind == "project")
        got = BatchThread::ProjectPathOf(input);
    else if (kind == "wav")
        got = BatchThread::WavPathOf(input);
    else if (kind == "stage")
        got = BatchThread::StageText(input.toInt());
    else
        got = BatchThread::FailureText(input.toInt());
    QCOMPARE(got, expected);
}

// What may enter the queue and which transcript comes with it. The notice is expected in the rows
// where the choice adds nothing; when at least one file is added, the rest are dropped without a
// word.
void TestBatchWindow::addMedia_data()
{
    QTest::addColumn<QStringList>("before");   // added one by one first
    QTest::addColumn<QStringList>("files");    // then chosen together
    QTest::addColumn<bool>("autoText");
    QTest::addColumn<QStringList>("texts");    // transcripts lying beside
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("queueTexts");
    QTest::addColumn<bool>("refused");         // "already queued" notice
    const QStringList none;
    QTest::newRow("one file") << none << QStringList{"talk.mp4"} << false << none << QStringList{"talk.mp4"}
                              << QStringList{""} << false;
    QTest::newRow("same file again") << QStringList{"talk.mp4"} << QStringList{"talk.mp4"} << false << none
                                     << QStringList{"talk.mp4"} << QStringList{""} << true;
    // talk.mp4.wav is the name of the WAV that belongs to talk.mp4, so it counts as the same job
    // and not as a second one.
    QTest::newRow("converted copy alone") << QStringList{"talk.mp4"} << QStringList{"talk.mp4.wav"} << false << none
                                          << QStringList{"talk.mp4"} << QStringList{""} << true;
    // The same rule within one choice: both files are new to the queue, yet one row results and no
    // notice appears.
    QTest::newRow("media with its copy") << none << QStringList{"talk.mp4", "talk.mp4.wav"} << false << none
                                         << QStringList{"talk.mp4"} << QStringList{""} << false;
    QTest::newRow("several, one queued") << QStringList{"a.mp4"} << QStringList{"a.mp4", "b.mkv"} << false << none
                                         << QStringList{"a.mp4", "b.mkv"} << QStringList{"", ""} << false;
    QTest::newRow("upper-case suffix") << none << QStringList{"LOUD.MP4"} << false << none
                                       << QStringList{"LOUD.MP4"} << QStringList{""} << false;
    QTest::newRow("not a media suffix") << none << QStringList{"notes.doc", "c.mp3"} << false << none
                                        << QStringList{"c.mp3"} << QStringList{""} << false;
    // The transcript's name is the media's name up to its first dot: a.b.mp4 takes a.txt, not
    // a.b.txt.
    QTest::newRow("same-named transcript") << none << QStringList{"a.b.mp4"} << true << QStringList{"a.txt"}
                                           << QStringList{"a.b.mp4"} << QStringList{"a.txt"} << false;
    QTest::newRow("option off") << none << QStringList{"a.b.mp4"} << false << QStringList{"a.txt"}
                                << QStringList{"a.b.mp4"} << QStringList{""} << false;
    // The search is made for each file on its own: a.mp4 finds nothing and stays without, b.mp4
    // still gets b.txt.
    QTest::newRow("option on, no transcript") << none << QStringList{"a.mp4", "b.mp4"} << true
                                              << QStringList{"b.txt"} << QStringList{"a.mp4", "b.mp4"}
                                              << QStringList{"", "b.txt"} << false;
}

// Adds files in two steps and compares the table, the job list and the buttons, which must stay
// the same length.
void TestBatchWindow::addMedia()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, files);
    QFETCH(bool, autoText);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, queueTexts);
    QFETCH(bool, refused);
    for (const QString &t : texts)
        text(t);
    // The window must be on screen, since isVisible() of the buttons is false as long as their
    // window is hidden.
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(autoText);
    // Added before the Answerer exists: these files are new to the queue, so no notice is expected
    // for them.
    for (const QString &f : before)
        m_w->AddMediaFiles({media(f)});
    Answerer answers;
    if (refused)
        answers.clickBox("OK");
    QStringList paths;
    for (const QString &f : files)
        paths << media(f);
    m_w->AddMediaFiles(paths);
    QCOMPARE(answers.unexpected(), 0);
    QVERIFY(answers.allUsed());
    // An Answerer records a dialog as "title|text", so the wording of the notice is checked too.
    QCOMPARE(answers.seen(), refused ? QStringList{"提示|音视频文件已经存在，不能重复添加!"} : QStringList());

    QCOMPARE(column(1), queue);
    QCOMPARE(column(2), queueTexts);
    QCOMPARE(int(g_vecBatchJobs.size()), queue.size());
    QCOMPARE(int(m_w->AddTextButtons().size()), queue.size());
    // Called directly instead of waiting for the timer. It places the buttons and shows or hides
    // them.
    m_w->slot_timeout();
    for (int r = 0; r < queue.size(); ++r) {
        QCOMPARE(m_w->Model()->index(r, 0).data().toInt(), r + 1);
        QCOMPARE(m_w->Model()->index(r, 4).data().toString(), kNew);
        QCOMPARE(m_w->Model()->index(r, 3).data().toInt(), 0);
        // The button that asks for a transcript is there just as long as its row has none.
        QCOMPARE(m_w->AddTextButtons()[size_t(r)]->isVisible(), queueTexts[r].isEmpty());
    }
}

// Adds media and then a transcript by way of the real buttons and file dialogs, and follows the
// folder the dialogs remember.
void TestBatchWindow::addThroughDialogs()
{
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    const QString a = media("a.mp4"), b = media("b.wav");
    Answerer answers;
    QString caption;
    // An answer of its own instead of chooseFiles, because it also looks at the caption and at
    // whether several files may be chosen.
    answers.add([&](QWidget *w) {
        caption = w->windowTitle();
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        QVERIFY(dialog->fileMode() == QFileDialog::ExistingFiles);
        dialog->setDirectory(mediaDir());
        // Several names go into the one input field in quotes, parted by spaces, the form
        // QFileDialog reads.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("\"a.mp4\" \"b.wav\"");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(m_w->AddMediaButton(), Qt::LeftButton);
    // The Answerer takes an answer off its list before it runs it, so allUsed() alone could be
    // true before the files are in the table.
    QVERIFY(ZelvoTest::waitFor([&]() { return answers.allUsed() && m_w->Model()->rowCount() == 2; }));
    QCOMPARE(caption, QString("打开音视频文件"));
    QCOMPARE(column(1), (QStringList{"a.mp4", "b.wav"}));

    // The transcript of row 2 through its own button, from the last folder.
    const QString textDir = m_dir.path() + "/texts";
    QDir().mkpath(textDir);
    QFile srt(textDir + "/b.srt");
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    srt.close();
    g_strLastFolder = textDir;
    m_w->slot_timeout();
    // Buttons are indexed like rows: 1 is b.wav, the second row.
    QToolButton *txt = m_w->AddTextButtons()[1];
    QVERIFY(txt->isVisible());
    QString startDir;
    answers.add([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        // Taken before anything is typed, so it is the folder in which the dialog opened.
        startDir = dialog->directory().absolutePath();
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("b.srt");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    g_strLastFolder = textDir;
    QTest::mouseClick(txt, Qt::LeftButton);
    QVERIFY(ZelvoTest::waitFor([&]() { return !g_vecBatchJobs[1].textPath.isEmpty(); }));
    QCOMPARE(startDir, textDir);
    QCOMPARE(column(2), (QStringList{"", "b.srt"}));
    QCOMPARE(g_strLastFolder, textDir);
    // The folder is also written to the settings, not just kept in the global.
    QCOMPARE(ReadSetting("/BaseSet/FolderPath"), textDir);
    m_w->slot_timeout();
    QVERIFY(!txt->isVisible());
    QVERIFY(m_w->AddTextButtons()[0]->isVisible());

    // A cancelled dialog changes nothing.
    answers.chooseFiles({});
    QTest::mouseClick(m_w->AddTextButtons()[0], Qt::LeftButton);
    QVERIFY(ZelvoTest::waitFor([&]() { return answers.allUsed(); }));
    QCOMPARE(column(2), (QStringList{"", "b.srt"}));
    QCOMPARE(answers.unexpected(), 0);
}

// The two things that stop a start before any job is touched: no login, and nothing to run.
void TestBatchWindow::startNeedsLoginAndFiles()
{
    QSignalSpy login(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()));
    // Logged out: the window gives way to the login dialog.
    m_w->AddMediaFiles({media("a.wav")});
    // Shown first, or the check below that it is hidden would hold without the start having done
    // anything.
    m_w->show();
    UserSession::Instance()->SetLogin(false);
    m_w->slot_clickAllStartButton();
    QCOMPARE(login.count(), 1);
    QVERIFY(!m_w->isVisible());
    QCOMPARE(column(4), QStringList{kNew});
    QVERIFY(!m_w->IsRunning());

    // An empty queue is refused with a notice.
    UserSession::Instance()->SetLogin(true);
    // Empties the table together with the buttons of its rows.
    m_w->ResetJobs();
    QCOMPARE(m_w->Model()->rowCount(), 0);
    QVERIFY(m_w->AddTextButtons().empty());
    Answerer answers;
    // Two answers, one for each of the start buttons tried below.
    answers.clickBox("OK");
    answers.clickBox("OK");
    m_w->slot_clickStartButton();
    m_w->slot_clickAllStartButton();
    QCOMPARE(answers.seen(), (QStringList{"提示|请先添加文件", "提示|请先添加文件"}));
    // A refused start must not report a running batch.
    QCOMPARE(g_iBatchState, 0);
}

// The question asked when the queue holds a job without a transcript. Job i is named job<i>.wav;
// queued is read before the thread's reports are handled, final after the batch has ended.
void TestBatchWindow::startQuestion_data()
{
    QTest::addColumn<BoolList>("withText");
    QTest::addColumn<IntList>("selected"); // empty: All start
    QTest::addColumn<QString>("answer");    // empty: no question
    QTest::addColumn<QStringList>("queued"); // statuses right after the click
    QTest::addColumn<QStringList>("final");
    // Job 0 is not selected and stays as it was; both have transcripts, so nothing is asked.
    QTest::newRow("all with transcripts") << BoolList{true, true} << IntList{1} << "" << QStringList{kNew, kWaiting}
                                          << QStringList{kNew, kDone};
    // The question looks at the whole queue: only job 0 is to start and it has its transcript, yet
    // job 1 brings up the question.
    QTest::newRow("unselected job without transcript asks")
        << BoolList{true, false} << IntList{0} << "暂不处理" << QStringList{kWaiting, kNew} << QStringList{kDone, kNew};
    // Jobs without a transcript are passed over and the others run, the third one as well, so a
    // skipped row does not end the batch.
    QTest::newRow("later queues those with transcripts")
        << BoolList{true, false, true} << IntList{} << "暂不处理" << QStringList{kWaiting, kNew, kWaiting}
        << QStringList{kDone, kNew, kDone};
    QTest::newRow("generate queues all") << BoolList{false, true} << IntList{} << "自动生成"
                                         << QStringList{kWaiting, kWaiting} << QStringList{kDone, kDone};
    // Cancel stops the whole start, for jobs with a transcript too.
    QTest::newRow("cancel changes nothing") << BoolList{true, false} << IntList{} << "取消" << QStringList{kNew, kNew}
                                            << QStringList{kNew, kNew};
    // Closing the box with the Escape key counts as "暂不处理", not as "取消".
    QTest::newRow("escape is later") << BoolList{false, true} << IntList{} << "escape" << QStringList{kNew, kWaiting}
                                     << QStringList{kNew, kDone};
}

// Queues the jobs, presses the start button that the row calls for, and compares the statuses
// twice: at once and at the end.
void TestBatchWindow::startQuestion()
{
    QFETCH(BoolList, withText);
    QFETCH(IntList, selected);
    QFETCH(QString, answer);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, final);
    for (int i = 0; i < withText.size(); ++i) {
        const QString name = QString("job%1").arg(i);
        if (withText[i])
            text(name + ".txt");
    }
    // Ticked before the media are added; the transcripts above already lie beside them by then.
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    for (int i = 0; i < withText.size(); ++i)
        m_w->AddMediaFiles({media(QString("job%1.wav").arg(i))});
    selectRows(selected);
    Answerer answers;
    QString question;
    // Escape is sent as a key, since no button of the box stands for it by its text.
    if (answer == "escape")
        answers.add([&](QWidget *w) {
            question = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
    else if (!answer.isEmpty())
        answers.clickBox(answer);
    const bool all = selected.isEmpty();
    all ? m_w->slot_clickAllStartButton() : m_w->slot_clickStartButton();
    QCOMPARE(answers.unexpected(), 0);
    QVERIFY(answers.allUsed());
    if (!answer.isEmpty() && answer != "escape")
        QCOMPARE(answers.seen().value(0).section('|', 0, 0), QString("选择操作"));
    QCOMPARE(answers.seen().size(), answer.isEmpty() ? 0 : 1);
    // init does not reset this flag, so the cancel row, which follows the generate row, also shows
    // that it is not left set from the start before.
    QCOMPARE(g_bAutoGenerate, answer == "自动生成");
    // The thread may be at work already, but its reports wait in the event queue, so the first job
    // still reads as waiting here.
    QCOMPARE(column(4), queued);
    QVERIFY(waitIdle());
    QCOMPARE(column(4), final);
    // A run that did at least one job ends in state 2; when nothing was started the state stays 0.
    QCOMPARE(g_iBatchState, final.contains(kDone) ? 2 : 0);
}

// What each scripted answer means to the question. a.wav has no transcript and b.wav has one, so
// "no" and "close" queue the second row alone.
void TestBatchWindow::scriptedAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("ok generates") << "ok" << QStringList{kWaiting, kWaiting};
    QTest::newRow("cancel stops") << "cancel" << QStringList{kNew, kNew};
    QTest::newRow("no is later") << "no" << QStringList{kNew, kWaiting};
    QTest::newRow("close is later") << "close" << QStringList{kNew, kWaiting};
}

// With a scripted answer (a run of the whole program without a person) the
// question takes it at once; file dialogs choose nothing.
void TestBatchWindow::scriptedAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, queued);
    text("b.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    qputenv("ZELVO_DIALOG_ANSWER", answer.toLatin1());
    Answerer answers;
    // Neither call may open a dialog. The Answerer has no answers, so one that did open would be
    // closed and show up in seen().
    m_w->slot_clickAllStartButton();
    m_w->slot_ClickaddMediaButton();
    // Unset before the first check, because a failed check returns from the function and would
    // leave the answer in force for later tests.
    qunsetenv("ZELVO_DIALOG_ANSWER");
    QCOMPARE(answers.seen(), QStringList());
    QCOMPARE(column(4), queued);
    QCOMPARE(m_w->Model()->rowCount(), 2);
}

// Pause takes waiting jobs out of the run but leaves the running one alone: row 0 is selected with
// row 1 and still finishes.
void TestBatchWindow::pauseDuringRun()
{
    for (const char *n : {"a", "b", "c"}) {
        text(QString(n) + ".txt");
    }
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav"), media("c.wav")});
    // Held before the start, so the first job stands still in the engine while the buttons are
    // tried.
    engineHeld() = true;
    m_w->slot_clickAllStartButton();
    QVERIFY(waitStatus(0, kGenerating));
    selectRows({0, 1});
    m_w->slot_clickPauseButton();
    QCOMPARE(column(4), (QStringList{kGenerating, kPaused, kWaiting}));
    m_w->slot_clickAllPauseButton();
    QCOMPARE(column(4), (QStringList{kGenerating, kPaused, kPaused}));
    engineHeld() = false;
    QVERIFY(waitIdle());
    QCOMPARE(column(4), (QStringList{kDone, kPaused, kPaused}));
    // The two paused jobs never reached the engine.
    QCOMPARE(engineRuns().load(), 1);
    QCOMPARE(g_iBatchState, 2);
    // A paused job starts again.
    selectRows({2});
    m_w->slot_clickStartButton();
    QVERIFY(waitIdle());
    // Only the selected row is taken up again; the other paused job stays paused through a new
    // run.
    QCOMPARE(column(4), (QStringList{kDone, kPaused, kDone}));
}

// Rows added while a job runs leave the other rows as they were: the
// waiting row still says so, the running one keeps its progress.
void TestBatchWindow::addingDuringRunKeepsStatuses()
{
    for (const char *n : {"a", "b"})
        text(QString(n) + ".txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    engineHeld() = true;
    m_w->slot_clickAllStartButton();
    // Waits for a figure above 0. The engine's position climbs by 1 of 1000, and 9 of 1000 still
    // rounds down to 0 percent; with a 0 here the check below could not tell a kept value from a
    // fresh one.
    QVERIFY(ZelvoTest::waitFor([&]() {
        return column(4).value(0) == kGenerating && m_w->Model()->index(0, 3).data().toInt() > 0;
    }));
    // No event is handled from here to the checks: the row's reports wait.
    const QString percent = column(3).value(0);
    m_w->AddMediaFiles({media("c.wav")});
    QCOMPARE(column(4), (QStringList{kGenerating, kWaiting, kNew}));
    QCOMPARE(column(3).value(0), percent);
    // The status text is not all that must last: the job itself has to stay marked for the run.
    QVERIFY(g_vecBatchJobs[1].queued);
    // cleanup waits for the two queued jobs to finish.
    engineHeld() = false;
}

// Deleting rows renumbers those that are left and takes the matching jobs and buttons along.
void TestBatchWindow::deleteRows()
{
    m_w->AddMediaFiles({media("a.mp4"), media("b.mp4"), media("c.mp4")});
    // Kept to show below that the button of b moves up with its row, and is not swapped for
    // another.
    QToolButton *bButton = m_w->AddTextButtons()[1];
    selectRows({0});
    m_w->slot_clickDeleteButton();
    QCOMPARE(column(0), (QStringList{"1", "2"}));
    QCOMPARE(column(1), (QStringList{"b.mp4", "c.mp4"}));
    QCOMPARE(g_vecBatchJobs[0].number, 1);
    QCOMPARE(g_vecBatchJobs[1].number, 2);
    QCOMPARE(int(m_w->AddTextButtons().size()), 2);
    QCOMPARE(m_w->AddTextButtons()[0], bButton);
    // Nothing selected: nothing deleted.
    selectRows({});
    m_w->slot_clickDeleteButton();
    QCOMPARE(m_w->Model()->rowCount(), 2);
    // Rows taken from the highest down.
    selectRows({0, 1});
    // Taking row 0 first would turn row 1 into row 0 and leave the second deletion with a wrong
    // index.
    m_w->slot_clickDeleteButton();
    QCOMPARE(m_w->Model()->rowCount(), 0);
    QVERIFY(g_vecBatchJobs.empty());
}

// The running job moves from row 1 to row 0 while it works. Its later reports must still reach it,
// so they have to find the job by its id and not by the row it started in.
void TestBatchWindow::deleteDuringRunKeepsReportsOnTheirJob()
{
    for (const char *n : {"a", "b", "c"})
        text(QString(n) + ".txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav"), media("c.wav")});
    engineHeld() = true;
    // The middle row is started, so there is a row before it whose deletion shifts it.
    selectRows({1});
    m_w->slot_clickStartButton();
    QVERIFY(waitStatus(1, kGenerating));
    // The running row stays; the rows around it go.
    selectRows({0, 1, 2});
    m_w->slot_clickDeleteButton();
    QCOMPARE(column(1), QStringList{"b.wav"});
    QCOMPARE(column(0), QStringList{"1"});
    QCOMPARE(column(4), QStringList{kGenerating});
    engineHeld() = false;
    QVERIFY(waitIdle());
    // The end of the job was reported after the move and has landed on the row that is left.
    QCOMPARE(column(4), QStringList{kDone});
    QCOMPARE(column(3), QStringList{"100"});
    QVERIFY(QFile::exists(mediaDir() + "/b.wav.zvlx"));
    QVERIFY(!QFile::exists(mediaDir() + "/a.wav.zvlx"));
}

// A finished job is not run again by either start button; to run it again the row must be deleted
// and the media added anew, as projectAndList does.
void TestBatchWindow::doneStaysDone()
{
    text("a.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav")});
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    QCOMPARE(column(4), QStringList{kDone});
    // Created after the first run, so it counts only what the two further starts report.
    QSignalSpy state(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)));
    selectRows({0});
    m_w->slot_clickStartButton();
    m_w->slot_clickAllStartButton();
    QVERIFY(!m_w->IsRunning());
    QCOMPARE(column(4), QStringList{kDone});
    QCOMPARE(state.count(), 0);
    // Still the one run of the first start.
    QCOMPARE(engineRuns().load(), 1);
    // A done row can be deleted.
    m_w->slot_clickDeleteButton();
    QCOMPARE(m_w->Model()->rowCount(), 0);
}

void TestBatchWindow::failedJobThenStart()
{
    text("gone.txt");
    text("good.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    // The path is queued by its name; that there is no such file comes out when the job opens it.
    m_w->AddMediaFiles({mediaDir() + "/gone.wav"}); // never written
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    QCOMPARE(column(4), QStringList{"处理失败：媒体文件无法打开"});
    // A batch whose only job failed still ends in state 2, the same as a successful one.
    QCOMPARE(g_iBatchState, 2);
    QVERIFY(!QFile::exists(mediaDir() + "/gone.wav.zvlx"));
    QVERIFY(g_vecProjectList.empty());
    // Nothing restarts it, and the running flag is clear for the next job.
    m_w->AddMediaFiles({media("good.wav")});
    QSignalSpy state(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)));
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    // Start all passes over the failed row and runs the new one.
    QCOMPARE(column(4), (QStringList{"处理失败：媒体文件无法打开", kDone}));
    // One report for the start and one for the end of the second run.
    QCOMPARE(state.count(), 2);
    // A failed row can be deleted.
    selectRows({0});
    m_w->slot_clickDeleteButton();
    QCOMPARE(column(1), QStringList{"good.wav"});
}

// Position and total as a job reports them, and the percent the table must show for them.
void TestBatchWindow::progressPercent_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << 0 << 1000 << 0;
    QTest::newRow("half") << 500 << 1000 << 50;
    // 2 * 100 / 3 is 66.67 and shows as 66, so 100 is not reached before the job is there.
    QTest::newRow("rounded down") << 2 << 3 << 66;
    // A total of 0 must give 0 and not a division by zero.
    QTest::newRow("no total") << 5 << 0 << 0;
    QTest::newRow("negative") << -3 << 10 << 0;
    // Values outside the range are held to it: 20 of 10 shows 100, and the row above with -3 of 10
    // shows 0.
    QTest::newRow("past the end") << 20 << 10 << 100;
    QTest::newRow("large") << 999999 << 1000000 << 99;
}

// Sends made-up reports to the window for a job that is really running, since reports for other
// jobs are dropped.
void TestBatchWindow::progressPercent()
{
    QFETCH(int, pos);
    QFETCH(int, total);
    QFETCH(int, percent);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    engineHeld() = true;
    Answerer answers;
    // The second row is run, so a report that went to the first row by mistake would be seen.
    selectRows({1});
    answers.clickBox("自动生成");
    m_w->slot_clickStartButton();
    QVERIFY(waitStatus(1, kGenerating));
    const int id = g_vecBatchJobs[1].id;
    // The job's own reports wait in the event queue until the checks are done.
    m_w->slot_noticeBatchProgress(id, pos, total, "x");
    // The call is direct and no event is handled before this check, so the figures are those just
    // sent.
    QCOMPARE(column(3), (QStringList{"0", QString::number(percent)}));
    QCOMPARE(column(4), (QStringList{kNew, "x"}));
    // A report for a job that is not running, or is gone, changes nothing.
    m_w->slot_noticeBatchProgress(g_vecBatchJobs[0].id, 50, 100, "y");
    m_w->slot_noticeBatchProgress(12345, 50, 100, "y");
    QCOMPARE(column(4), (QStringList{kNew, "x"}));
    engineHeld() = false;
}

// Follows one job into its project file and the project list, then runs the same media a second
// time.
void TestBatchWindow::projectAndList()
{
    text("talk.txt", "one\ntwo\nthree\n");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    const QString talk = media("talk.wav");
    m_w->AddMediaFiles({talk});
    QSignalSpy update(g_pSignalProxy, SIGNAL(signal_UpdateList()));
    engineHeld() = true;
    // Set before the start and changed while the job is held; the project must carry 1.5.
    g_dZoom = 1.5;
    m_w->slot_clickAllStartButton();
    QVERIFY(waitStatus(0, kGenerating));
    g_dZoom = 2.0; // the job keeps the zoom of its start
    engineHeld() = false;
    QVERIFY(waitIdle());
    QCOMPARE(column(4), QStringList{kDone});
    QCOMPARE(update.count(), 1);

    _ProjectSetting project;
    QVERIFY(XmlOperate().ReadProjectSetting(talk + ".zvlx", project));
    QCOMPARE(project.MultimediaFile, talk);
    // A WAV names itself as its sound file; there is no converted copy.
    QCOMPARE(project.WavFilePath, talk);
    QCOMPARE(project.TimeScaleValue, 1.5);
    QCOMPARE(project.ExportSrtFilePath, QString());
    QCOMPARE(int(project.SrtListData.size()), 3);
    // One cue per transcript line, so the third cue carries the third line.
    QCOMPARE(project.SrtListData[2].text, QString("three"));
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 1);
    // The list shows the media's name without folder and suffix.
    QCOMPARE(list[0].name, QString("talk"));
    QCOMPARE(list[0].path, talk + ".zvlx");
    QVERIFY(list[0].state);
    QCOMPARE(int(g_vecProjectList.size()), 1);

    // The same media again: the project is written anew, not listed twice.
    QFile::remove(talk + ".zvlx");
    selectRows({0});
    m_w->slot_clickDeleteButton();
    // Accepted again, because deleting the row also took the job out of the queue against which
    // new files are checked.
    m_w->AddMediaFiles({talk});
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    QCOMPARE(column(4), QStringList{kDone});
    QVERIFY(QFile::exists(talk + ".zvlx"));
    // The update is signalled for the second save too, although the list has not grown.
    QCOMPARE(update.count(), 2);
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 1);
}

// The two places where saving can fail after the engine has done its work, each with its own
// status text.
void TestBatchWindow::saveFailures_data()
{
    QTest::addColumn<bool>("projectBlocked");
    QTest::addColumn<QString>("status");
    QTest::newRow("project file") << true << "处理失败：工程文件无法写入";
    QTest::newRow("project list") << false << "处理失败：工程列表无法写入";
}

// The result of a job counts only once it is saved: on either failure the status says so, nothing
// is added to the list in memory and no update is signalled.
void TestBatchWindow::saveFailures()
{
    QFETCH(bool, projectBlocked);
    QFETCH(QString, status);
    text("talk.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    const QString talk = media("talk.wav");
    m_w->AddMediaFiles({talk});
    // A folder in the place of the file keeps it from being written.
    const QString appData = m_dir.path() + "/blocked-appdata";
    if (projectBlocked) {
        QVERIFY(QDir().mkpath(talk + ".zvlx"));
    } else {
        QVERIFY(QDir().mkpath(appData + "/ZelvoStudio/Prolist.xml"));
        // From here on the list belongs in the blocked folder; init points this back for the next
        // test.
        g_strAppDataDir = appData;
    }
    QSignalSpy update(g_pSignalProxy, SIGNAL(signal_UpdateList()));
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    QCOMPARE(column(4), QStringList{status});
    QVERIFY(g_vecProjectList.empty());
    QCOMPARE(update.count(), 0);
    selectRows({0});
    // A row whose save failed is no longer running and can be deleted.
    m_w->slot_clickDeleteButton();
    QCOMPARE(m_w->Model()->rowCount(), 0);
    QDir(appData).removeRecursively();
}

// Whether a batch job aligns or recognises depends on its transcript, not on the editor's flag.
// Two cues mean the two lines were aligned, one means recognition.
void TestBatchWindow::modeIgnoresEditorFlag_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<int>("cues");
    QTest::newRow("transcript, editor flag on") << true << true << 2;
    QTest::newRow("transcript, editor flag off") << false << true << 2;
    QTest::newRow("no transcript, flag off") << false << false << 1;
}

void TestBatchWindow::modeIgnoresEditorFlag()
{
    QFETCH(bool, flag);
    QFETCH(bool, withText);
    QFETCH(int, cues);
    if (withText)
        text("a.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav")});
    // Set after the window was filled and right before the start, so a batch that read or changed
    // the flag would be found out.
    g_bVoiceRecognition = flag;
    Answerer answers;
    if (!withText)
        answers.clickBox("自动生成");
    m_w->slot_clickAllStartButton();
    QVERIFY(waitIdle());
    QCOMPARE(g_bVoiceRecognition, flag);
    _ProjectSetting project;
    QVERIFY(XmlOperate().ReadProjectSetting(mediaDir() + "/a.wav.zvlx", project));
    QCOMPARE(int(project.SrtListData.size()), cues);
    // The text also tells which way was taken: "recognised" comes from the engine when it is given
    // no lines.
    QCOMPARE(project.SrtListData[0].text, QString(withText ? "first line" : "recognised"));
}

// The hub must hear of one start (1) and one end (2) per batch, however many jobs it has and
// however often a start button is pressed meanwhile.
void TestBatchWindow::batchStateOnHub()
{
    for (const char *n : {"a", "b"})
        text(QString(n) + ".txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    QSignalSpy state(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)));
    QCOMPARE(g_iBatchState, 0);
    engineHeld() = true;
    m_w->slot_clickAllStartButton();
    QCOMPARE(g_iBatchState, 1);
    // Start while running queues only: no second state report.
    selectRows({1});
    // The second job is already waiting, and the state stays 1.
    m_w->slot_clickStartButton();
    engineHeld() = false;
    QVERIFY(waitIdle());
    QCOMPARE(g_iBatchState, 2);
    QCOMPARE(state.count(), 2);
    QCOMPARE(state[0][0].toInt(), 1);
    QCOMPARE(state[1][0].toInt(), 2);
    // Seen by a title bar (3), then a new batch: 1 and 2 again, never 0.
    g_iBatchState = 3;
    m_w->AddMediaFiles({media("c.wav")});
    Answerer answers;
    answers.clickBox("自动生成");
    m_w->slot_clickAllStartButton();
    QCOMPARE(g_iBatchState, 1);
    QVERIFY(waitIdle());
    QCOMPARE(g_iBatchState, 2);
    QCOMPARE(state.count(), 4);
    QCOMPARE(state[2][0].toInt(), 1);
    QCOMPARE(state[3][0].toInt(), 2);
}

// In the two refused rows confirm only closes the notice; nothing may be removed even though OK is
// clicked.
void TestBatchWindow::clearCache_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("editorJob");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("removed");
    QTest::newRow("confirmed") << false << false << true << true;
    QTest::newRow("cancelled") << false << false << false << false;
    QTest::newRow("refused while a batch job runs") << true << false << true << false;
    QTest::newRow("refused while the editor's job runs") << false << true << true << false;
}

// Fills the work folder, asks for clearing and checks what is gone. The question and the refusal
// both come as a MsgBox, so one answer serves either.
void TestBatchWindow::clearCache()
{
    QFETCH(bool, running);
    QFETCH(bool, editorJob);
    QFETCH(bool, confirm);
    QFETCH(bool, removed);
    QDir(g_strWorkDir).removeRecursively();
    QVERIFY(QDir().mkpath(g_strWorkDir + "/sub"));
    QVERIFY(QDir().mkpath(g_strWorkDir + "/wav-0123abcd"));
    // Files of each kind: plain and hidden ones at the top, one in an ordinary folder and one in a
    // folder for converted sound.
    for (const char *name : {"x.wav", "y.txt", ".hidden", "sub/inner.wav", "wav-0123abcd/talk.mp4.wav"}) {
        QFile f(g_strWorkDir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Moved away from the corner, so that a toast centred on the screen or left at 0,0 would fail
    // the check on its place.
    m_w->move(100, 80);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    if (running) {
        m_w->AddMediaFiles({media("a.wav")});
        engineHeld() = true;
        // Lives only in this block: a second Answerer polling at the same time could take the
        // dialog meant for the one below.
        Answerer start;
        start.clickBox("自动生成");
        m_w->slot_clickAllStartButton();
        QVERIFY(waitStatus(0, kGenerating));
    }
    g_bTaskRunning = editorJob;
    Answerer answers;
    answers.answerMsgBox(confirm);
    m_w->slot_clickCleartmpButton();
    // Cleared before the checks, so a failed one does not leave the editor's job marked as
    // running.
    g_bTaskRunning = false;
    QVERIFY(answers.allUsed());
    QCOMPARE(answers.unexpected(), 0);
    const bool refused = running || editorJob;
    QCOMPARE(answers.seen().value(0), refused ? QString("提示|任务正在运行，请在任务结束后再清除缓存")
                                              : QString("请确认操作|确认要清除缓存？"));
    QCOMPARE(QFile::exists(g_strWorkDir + "/x.wav"), !removed);
    QCOMPARE(QFile::exists(g_strWorkDir + "/y.txt"), !removed);
    // The folder for converted sound is emptied together with the top-level files, while hidden
    // files and the other folder stay in every row.
    QCOMPARE(QFile::exists(g_strWorkDir + "/wav-0123abcd/talk.mp4.wav"), !removed);
    QVERIFY(QFile::exists(g_strWorkDir + "/.hidden"));
    QVERIFY(QFile::exists(g_strWorkDir + "/sub/inner.wav"));
    InfoTipWidget *toast = m_w->findChild<InfoTipWidget *>();
    QVERIFY(toast);
    // The toast exists beforehand; only a clearing that took place shows it.
    QCOMPARE(toast->isVisible(), removed);
    if (removed) {
        QCOMPARE(toast->TipText(), QString("缓存已清理"));
        // Centred on the window (its layout may round its height by a pixel once shown).
        const QPoint offset = toast->geometry().center() - m_w->geometry().center();
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        // It goes away without a click, within five seconds.
        QVERIFY(ZelvoTest::waitFor([&]() { return !toast->isVisible(); }, 5000));
    }
    engineHeld() = false;
}

// The buttons lie over the table and are not part of its cells, so their places are worked out
// from column widths, row heights and the scroll position on each call of slot_timeout.
void TestBatchWindow::placement()
{
    text("b.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    QTableView *view = m_w->findChild<QTableView *>("tableView");
    QCOMPARE(m_w->size(), QSize(761, 521));
    QCOMPARE(m_w->windowTitle(), QString("批量任务管理"));
    // ColumnsWidth(n) is the sum of the first n columns: four of them make 630.
    QCOMPARE(m_w->ColumnsWidth(4), 50 + 150 + 150 + 280);
    m_w->slot_timeout();
    const int frame = view->frameWidth();
    // Cells begin inside the frame of the table, so its width is added to the table's own
    // position.
    const QPoint origin = view->pos() + QPoint(frame, frame);
    // With no rows the button stands where the first row would begin, 5 pixels down, in the media
    // column.
    QCOMPARE(m_w->AddMediaButton()->pos(), origin + QPoint(m_w->ColumnsWidth(1), m_w->RowsHeight(0) + 5));

    m_w->AddMediaFiles({media("a.mp4"), media("b.mp4"), media("c.mp4")});
    m_w->slot_timeout();
    // Below the last of the three rows, ready for the next file.
    QCOMPARE(m_w->AddMediaButton()->pos(), origin + QPoint(m_w->ColumnsWidth(1), m_w->RowsHeight(3) + 5));
    // Rows 0 and 2 have no transcript, so theirs are the buttons that show.
    for (int j : {0, 2}) {
        QToolButton *b = m_w->AddTextButtons()[size_t(j)];
        QVERIFY(b->isVisible());
        QCOMPARE(b->size(), QSize(112, 24));
        QCOMPARE(b->pos(), origin + QPoint(m_w->ColumnsWidth(2), m_w->RowsHeight(j) + 5));
    }
    QVERIFY(!m_w->AddTextButtons()[1]->isVisible()); // its transcript was found

    // More rows than the table shows: the add-media button stays inside it,
    // and the buttons follow the scrolling.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << media(QString("m%1.mp4").arg(i));
    m_w->AddMediaFiles(many);
    // Lets the table lay out the new rows and its scroll bar before the places are worked out.
    QCoreApplication::processEvents();
    m_w->slot_timeout();
    // The visible part of the table in the window's coordinates, the same ones the buttons'
    // geometry uses.
    const QRect table(view->viewport()->mapTo(m_w.get(), QPoint(0, 0)), view->viewport()->size());
    QVERIFY(table.contains(m_w->AddMediaButton()->geometry()));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    m_w->slot_timeout();
    // Row 0 has scrolled out of sight, and its button must not float over other rows.
    QVERIFY(!m_w->AddTextButtons()[0]->isVisible());
    QToolButton *last = m_w->AddTextButtons().back();
    QVERIFY(last->isVisible());
    // 3 rows from before and 30 new ones make 33, so the last has index 32.
    QCOMPARE(last->pos().y(), table.top() + view->rowViewportPosition(32) + 5);
    QVERIFY(table.contains(last->geometry()));
    QVERIFY(table.contains(m_w->AddMediaButton()->geometry()));
}

// Destroying the window during a run must cancel the job and wait for the thread, without leaving
// a project behind.
void TestBatchWindow::closeDuringRunCancels()
{
    text("a.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    engineHeld() = true;
    Answerer answers;
    answers.clickBox("自动生成");
    m_w->slot_clickAllStartButton();
    QVERIFY(waitStatus(0, kGenerating));
    // A QPointer turns null when its object is deleted, so it can be asked after the window is
    // gone.
    QPointer<BatchThread> thread = m_w->Thread();
    QElapsedTimer clock;
    clock.start();
    // The engine is still held, so the job can end here only by being cancelled: its progress
    // function returns false and it gives up.
    m_w.reset();
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(thread.isNull()); // ended, then deleted with the window
    QVERIFY(!QFile::exists(mediaDir() + "/a.wav.zvlx"));
    QVERIFY(!QFile::exists(mediaDir() + "/b.wav.zvlx"));
    // The second job was waiting and must not be started while the window goes down.
    QCOMPARE(engineRuns().load(), 1);
    engineHeld() = false;
}

// The job ended and its project was written, but the window is destroyed
// before the result was handled: the project is listed all the same, and no
// further job starts.
void TestBatchWindow::closeAfterSaveStillLists()
{
    text("a.txt");
    text("b.txt");
    m_w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    m_w->AddMediaFiles({media("a.wav"), media("b.wav")});
    m_w->slot_clickAllStartButton();
    // Blocks this thread without handling events, so the job's result is still undelivered when
    // the window is destroyed.
    QVERIFY(m_w->Thread()->wait(10000)); // no event handled meanwhile
    m_w.reset();
    QCOMPARE(int(g_vecProjectList.size()), 1);
    QCOMPARE(g_vecProjectList[0].path, mediaDir() + "/a.wav.zvlx");
    ProjectList list;
    QVERIFY(XmlOperate().ReadProjectList(ProjectListFilePath(), list));
    QCOMPARE(int(list.size()), 1);
    // The second job was queued too, and handling the late result must not start it.
    QCOMPARE(engineRuns().load(), 1);
    QVERIFY(!QFile::exists(mediaDir() + "/b.wav.zvlx"));
}

// The start window's own batch window: opened empty while no batch ever
// ran, its states 1 and 2 on the back-task buttons of both title bars, and
// 3 once the user opens it from a title bar, which keeps its queue.
void TestBatchWindow::titleBarsShowTheBatch()
{
    // The page brings a batch window of its own; the one from init is removed so that only one
    // takes part. With m_w null cleanup does not wait, so this test waits for its batch itself.
    m_w.reset();
    SubtitleProjectPage page;
    MainTitleWidget editorBar;
    BatchAutoalignWidget *w = page.BatchWindow();
    QVERIFY(w);
    auto *startButton = page.findChild<QToolButton *>("toolButton_Backtask");
    QToolButton *editorButton = nullptr;
    for (QToolButton *b : editorBar.findChildren<QToolButton *>()) {
        // Found by its "name" property, which is not the object name that findChild searches.
        if (b->property("name").toString() == QLatin1String("backtask"))
            editorButton = b;
    }
    QVERIFY(startButton && editorButton);
    // True only when both title bars show the image, as both follow the same state signal.
    auto shows = [&](const char *image) {
        return startButton->styleSheet().contains(image) && editorButton->styleSheet().contains(image);
    };
    QVERIFY(editorButton->styleSheet().contains(":/image/titlebar/backtask_normal.png"));

    // Queued while no batch has run, so that opening the window has something to throw away.
    w->AddMediaFiles({media("left.wav")});
    emit g_pSignalProxy->signal_NoticeShowBatchWidget();
    QVERIFY(w->isVisible());
    QCOMPARE(w->Model()->rowCount(), 0); // state 0: opened empty

    text("a.txt");
    w->findChild<QCheckBox *>("checkBox")->setChecked(true);
    w->AddMediaFiles({media("a.wav")});
    engineHeld() = true;
    w->slot_clickAllStartButton();
    QVERIFY(shows(":/image/batch/process_normal.png"));
    engineHeld() = false;
    // Written out because waitIdle looks at m_w, which is null here.
    QVERIFY(ZelvoTest::waitFor([&]() { return g_iBatchState == 2 && !w->Thread()->isRunning(); }));
    QVERIFY(shows(":/image/batch/finish_normal.png"));

    w->hide();
    QTest::mouseClick(startButton, Qt::LeftButton);
    // The click marks the result as seen: the state goes from 2 to 3 and the buttons return to
    // their normal image.
    QCOMPARE(g_iBatchState, 3);
    QVERIFY(shows(":/image/titlebar/backtask_normal.png"));
    QVERIFY(w->isVisible());
    // Opened after a batch, the window keeps its rows, unlike the opening in state 0 above.
    QCOMPARE(w->Model()->rowCount(), 1);
    QCOMPARE(w->Model()->index(0, 4).data().toString(), kDone);
    w->hide();
}

ZELVO_TEST_MAIN(TestBatchWindow)
#include "test_batchwindow.moc"
