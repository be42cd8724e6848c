// The local service's subtitle job: checks before the charge, the charge and
// its refund, cancelling, progress reports and the result text. A stand-in
// engine shows how the job treats each answer of the engine.
#include "service/enginehook.h"
#include "service/zelvoclient.h"
#include "tests/service/servicefixture.h"

#include <QElapsedTimer>
#include <cerrno>
#include <sys/stat.h>
#include <QRegularExpression>
#include <atomic>
#include <thread>

using namespace ServiceFixture;
using zelvo_engine::Cue;
using zelvo_engine::Line;
using zelvo_engine::Status;

namespace {

// Belongs to one job and reaches the callback through the record's context, so jobs on several
// threads do not mix their reports. With the defaults nothing is cancelled, as stages count from 1
// and reports from 0.
struct Watch {
    QStringList reports;
    int cancelAtStage = 0;     // a non-zero answer to the first report of this stage
    int cancelAtReport = -1;   // or to this report (counted from 0)
};

// The progress callback: it notes each report, a text of total, position and stage such as
// "70,7,3", and answers 1 to cancel or 0 to go on.
int watchProgress(_ProgressRecord *record)
{
    Watch *w = static_cast<Watch *>(record->context);
    const QString text = QString::fromLatin1(record->text);
    w->reports << text;
    // The report is already in the list here, so its index is size() - 1. Cancelling at 6
    // therefore leaves seven reports.
    if (w->cancelAtReport == w->reports.size() - 1)
        return 1;
    return w->cancelAtStage && text.endsWith(',' + QString::number(w->cancelAtStage)) ? 1 : 0;
}

// What is left of one call of subtitle_audio(). errnum and the text are copied here at once, so
// later library calls cannot change what a test compares.
struct Job {
    int result = 0;
    int error = 0;
    QByteArray text;
    Watch watch;
};

// The engine's last input, for the tests that look at it.
std::vector<Line> g_lines;
// Tells recognition, where the engine gets no list at all, from alignment. These globals have no
// lock, so jobsOnThreeThreads() uses cueEngine(), which does not touch them.
bool g_sawLines = false;
int g_engineCalls = 0;

// An engine that reports progress in ten steps and returns one cue per line
// (or two cues in recognition).
Status cueEngine(const int16_t *, size_t count, const std::vector<Line> *lines,
                 std::vector<Cue> &out, const zelvo_engine::Progress &progress)
{
    // Eleven reports from 0 to 70 of 70. A false answer means that the job was cancelled, and the
    // engine has to stop at once.
    for (int i = 0; i <= 10; ++i)
        if (!progress(i * 7, 70))
            return Status::Cancelled;
    // At 16 kHz a millisecond has 16 samples: the 40000 samples of the 2.5 s file make 2500 ms.
    const int64_t ms = int64_t(count) / 16;
    // No list means recognition. For 2500 ms the cues run from 0 to 833 and from 1250 to 2500,
    // with 0 as line number because there is no transcript.
    if (!lines) {
        out.push_back({0, ms / 3, 0, "hello there"});
        out.push_back({ms / 2, ms, 0, "general kenobi"});
        return Status::Ok;
    }
    // Whole-number division: 2500 / 3 gives 833, so the last cue ends at 2499. The list must not
    // be empty here; the job refuses a transcript without lines before it calls the engine.
    int64_t step = ms / int64_t(lines->size());
    for (size_t i = 0; i < lines->size(); ++i)
        out.push_back({int64_t(i) * step, int64_t(i + 1) * step, (*lines)[i].number, (*lines)[i].text});
    return Status::Ok;
}

// The same, noting its input for the test.
Status fakeEngine(const int16_t *samples, size_t count, const std::vector<Line> *lines,
                  std::vector<Cue> &out, const zelvo_engine::Progress &progress)
{
    ++g_engineCalls;
    g_sawLines = lines != nullptr;
    g_lines = lines ? *lines : std::vector<Line>();
    return cueEngine(samples, count, lines, out, progress);
}

} // namespace

// The slots share one store, and judy pays for nearly all the jobs. Her balance keeps falling, so
// the tests compare it with the value read just before and not with a fixed number.
class TestServiceJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void alignmentResultAndCharge();
    void recognitionHasNoTextStage();
    void progressRules_data();
    void progressRules();
    void checksBeforeCharge_data();
    void checksBeforeCharge();
    void lowBalanceChargesNothing();
    void failedEngineGivesTimeBack_data();
    void failedEngineGivesTimeBack();
    void refundWithStoreLocked_data();
    void refundWithStoreLocked();
    void cancelKeepsCharge();
    void cancelBeforeChargeCostsNothing();
    void resultTimesNeverGoBack();
    void srtAndLocalTranscripts();
    void jobsOnThreeThreads();

private:
    Job run(const QString &wav, const QString *transcript, const QByteArray &session = QByteArray(),
            const QByteArray &user = "judy", int cancelAtStage = 0, int cancelAtReport = -1);
    qint64 balance();
    QStringList costLog();

    QTemporaryDir m_dir;
    // judy's session, which run() uses unless a test passes another. It has to stay signed in for
    // the whole run.
    QByteArray m_session;
    QString m_wav;   // 2.5 s
    QString m_text;  // three lines
};

void TestServiceJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useFreshStore(m_dir.path());
    QVERIFY(addUser("judy", "pw", 1000));
    QVERIFY(addUser("kim", "pw", 2));
    char *out = nullptr;
    QCOMPARE(subtitle_login(subtitle_start("local", 30000), "judy", "pw", &out), 0);
    m_session = out;
    free(out);
    m_wav = m_dir.path() + "/speech.wav";
    // Not a whole number of seconds, so that the rounding of the charge shows.
    QVERIFY(writeWav(m_wav, 2.5));
    m_text = m_dir.path() + "/lines.txt";
    QFile f(m_text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(toLocal(QString::fromUtf8("第一行\n\n  second line  \r\n第三行")));
    f.close();
    zelvo_service::SetEngineForTesting(fakeEngine);
}

// Qt Test calls this before every slot and every data row. Putting the engine back matters: some
// slots install lambdas that refer to their own local variables, which are gone once the slot
// returns.
void TestServiceJob::init()
{
    g_engineCalls = 0;
    zelvo_service::SetEngineForTesting(fakeEngine);
}

// Runs one job through the public interface. A null transcript asks for recognition. The watch
// sits inside `job`, which outlives the call, so the pointer in the record stays good for every
// report.
Job TestServiceJob::run(const QString &wav, const QString *transcript, const QByteArray &session,
                        const QByteArray &user, int cancelAtStage, int cancelAtReport)
{
    Job job;
    job.watch.cancelAtStage = cancelAtStage;
    job.watch.cancelAtReport = cancelAtReport;
    _ProgressRecord record = {nullptr, &job.watch};
    _UploadInfo info = {};
    info.progress = &record;
    info.progress_func = watchProgress;
    // The encoded names are kept in variables because the call gets bare pointers into them;
    // temporaries would be gone before it starts.
    const QByteArray w = QFile::encodeName(wav);
    const QByteArray t = transcript ? QFile::encodeName(*transcript) : QByteArray();
    // Only a null array means judy's session. A test can pass any other text, such as "feed", to
    // have it refused.
    const QByteArray s = session.isNull() ? m_session : session;
    char *out = nullptr;
    job.result = subtitle_audio(subtitle_start("local", 30000), user.constData(), s.constData(),
                                w.constData(), transcript ? t.constData() : nullptr, &info, &out);
    // Read before any other library call can replace it.
    job.error = errnum;
    if (job.result == 0)
        job.text = out;
    return job;
}

// Returns -1 when the call fails, so a refused session does not look like an empty account.
qint64 TestServiceJob::balance()
{
    char *out = nullptr;
    if (subtitle_balance(subtitle_start("local", 30000), m_session.constData(), &out) != 0)
        return -1;
    return QByteArray(out).toLongLong();
}

// Entries come oldest first, so last() is the newest. Tests compare sizes before and after a job,
// which works only while judy has fewer than the 200 entries asked for.
QStringList TestServiceJob::costLog()
{
    char *out = nullptr;
    if (subtitle_costlog(subtitle_start("local", 30000), m_session.constData(), 0, 200, &out) != 0)
        return {};
    return QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
}

// The full path with a transcript: the text that comes back, the charge and its entry in the
// record.
void TestServiceJob::alignmentResultAndCharge()
{
    const qint64 before = balance();
    const int entries = costLog().size();
    Job job = run(m_wav, &m_text);
    QCOMPARE(job.result, 0);
    QCOMPARE(job.error, 0);
    // Three cues, four lines each, numbered from 1 and by their transcript line.
    const QString text = fromLocal(job.text.constData());
    QCOMPARE(text, QString::fromUtf8("1,1\n00:00:00,000 --> 00:00:00,833\n第一行\n\n"
                                     "2,3\n00:00:00,833 --> 00:00:01,666\nsecond line\n\n"
                                     "3,4\n00:00:01,666 --> 00:00:02,499\n第三行\n\n"));
    QVERIFY(g_sawLines);
    // 2.5 s are charged as 3 s, with a "-" entry in the record.
    QCOMPARE(balance(), before - 3);
    const QStringList log = costLog();
    QCOMPARE(log.size(), entries + 1);
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,-,0\\.00,3$").match(log.last()).hasMatch(),
             qPrintable(log.last()));
}

// Without a transcript the engine gets no lines, the blocks carry line number 0 and no report of
// stage 2 may appear.
void TestServiceJob::recognitionHasNoTextStage()
{
    Job job = run(m_wav, nullptr);
    QCOMPARE(job.result, 0);
    QVERIFY(!g_sawLines);
    QCOMPARE(QString::fromLatin1(job.text), QString("1,0\n00:00:00,000 --> 00:00:00,833\nhello there\n\n"
                                                    "2,0\n00:00:01,250 --> 00:00:02,500\ngeneral kenobi\n\n"));
    for (const QString &r : job.watch.reports)
        QVERIFY2(!r.endsWith(",2"), qPrintable(r));
}

void TestServiceJob::progressRules_data()
{
    QTest::addColumn<bool>("withText");
    QTest::newRow("alignment") << true;
    QTest::newRow("recognition") << false;
}

// Checks the contract of the reports. The stage never falls, the position never falls within a
// stage and lies between 0 and the total, and the total is from 2 to 1000000. A single "1,1,3"
// closes a successful job.
void TestServiceJob::progressRules()
{
    QFETCH(bool, withText);
    // A longer WAV, so that reading it takes several reports.
    const QString wav = m_dir.path() + "/long.wav";
    QVERIFY(writeWav(wav, 100));
    Job job = run(wav, withText ? &m_text : nullptr);
    QCOMPARE(job.result, 0);
    const QStringList &reports = job.watch.reports;
    QVERIFY(reports.size() > 5);
    QVERIFY2(reports.first().endsWith(",0,1"), qPrintable(reports.first()));
    QCOMPARE(reports.last(), QString("1,1,3"));
    QCOMPARE(reports.count("1,1,3"), 1);
    // Starts below 0, so that a first report at position 0 passes the comparison.
    int stage = 1, position = -1, stage1 = 0, stage3 = 0;
    bool sawText = false;
    // The last report is left out: its total of 1 would break the lower limit of 2. That limit is
    // what keeps "1,1,3" from appearing before the job is done.
    for (int i = 0; i < reports.size() - 1; ++i) {
        const QStringList f = reports[i].split(',');
        QCOMPARE(f.size(), 3);
        const int total = f[0].toInt(), pos = f[1].toInt(), st = f[2].toInt();
        QVERIFY2(total >= 2 && total <= 1000000, qPrintable(reports[i]));
        QVERIFY(pos >= 0 && pos <= total);
        QVERIFY2(st >= stage, qPrintable(reports[i]));
        // Each stage counts from its own start, so the position may fall back when the stage
        // changes.
        if (st != stage) {
            stage = st;
            position = -1;
        }
        QVERIFY2(pos >= position, qPrintable(reports.mid(i - 1, 2).join(' ')));
        position = pos;
        stage1 += st == 1;
        stage3 += st == 3;
        sawText |= st == 2;
    }
    QVERIFY(stage1 >= 3);
    QVERIFY(stage3 >= 5); // the engine's own steps come through
    // Reports of stage 2 have to appear with a transcript and must be absent without one.
    QCOMPARE(sawText, withText);
}

// Every row has one thing wrong. The error tells which: 3 for the sign-in, 6 for the audio, 7 for
// the transcript. "-" in the transcript column means none, as opposed to a path that does not
// exist.
void TestServiceJob::checksBeforeCharge_data()
{
    QTest::addColumn<QString>("wav");
    QTest::addColumn<QString>("transcript"); // "-": none
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("error");
    const QString dir = m_dir.path();
    // The arguments after the path are seconds, sample rate and channels. These files are
    // well-formed WAVs that the job does not accept: two channels, the wrong rate, or no samples
    // at all.
    QVERIFY(writeWav(dir + "/stereo.wav", 1, 16000, 2));
    QVERIFY(writeWav(dir + "/cd.wav", 1, 44100, 1));
    QVERIFY(writeWav(dir + "/empty.wav", 0));
    QFile notWav(dir + "/not.wav");
    QVERIFY(notWav.open(QIODevice::WriteOnly));
    // Has the marks of a WAV file but none of its chunks, so looking at the first bytes alone
    // would let it through.
    notWav.write("RIFF....WAVEjunk");
    notWav.close();
    QFile blank(dir + "/blank.txt");
    QVERIFY(blank.open(QIODevice::WriteOnly));
    // Only blanks and line ends: the file can be read, yet no line with text is left.
    blank.write(" \n\r\n\t\n");
    blank.close();
    QTest::newRow("signed out") << m_wav << "-" << QByteArray("feed") << QByteArray("judy") << 3;
    // The null session makes run() use judy's, which is valid but does not belong to the user
    // named here.
    QTest::newRow("sign-in of another user") << m_wav << "-" << QByteArray() << QByteArray("kim") << 3;
    QTest::newRow("missing wav") << dir + "/missing.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("stereo") << dir + "/stereo.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("44.1 kHz") << dir + "/cd.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("no samples") << dir + "/empty.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("not a wav") << dir + "/not.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("missing transcript") << m_wav << dir + "/missing.txt" << QByteArray() << QByteArray("judy") << 7;
    QTest::newRow("transcript without lines") << m_wav << dir + "/blank.txt" << QByteArray() << QByteArray("judy") << 7;
    QTest::newRow("transcript is a folder") << m_wav << dir << QByteArray() << QByteArray("judy") << 7;
    // Hostile files: a named pipe blocks no reader, an endless or huge file
    // is refused before it is read.
    QVERIFY(::mkfifo(QFile::encodeName(dir + "/pipe.wav").constData(), 0600) == 0 || errno == EEXIST);
    // A pipe that is already there will do, so building the rows again in the same folder does not
    // fail.
    QVERIFY(::mkfifo(QFile::encodeName(dir + "/pipe.txt").constData(), 0600) == 0 || errno == EEXIST);
    QFile huge(dir + "/huge.txt");
    QVERIFY(huge.open(QIODevice::WriteOnly));
    huge.write("line\n");
    // 256 << 20 is 268435456 bytes; the file is one byte longer and so just over the limit.
    QVERIFY(huge.resize((qint64(256) << 20) + 1)); // sparse
    huge.close();
    QTest::newRow("wav is a named pipe") << dir + "/pipe.wav" << "-" << QByteArray() << QByteArray("judy") << 6;
    QTest::newRow("transcript is a named pipe") << m_wav << dir + "/pipe.txt" << QByteArray() << QByteArray("judy") << 7;
    QTest::newRow("transcript over 256 MiB") << m_wav << dir + "/huge.txt" << QByteArray() << QByteArray("judy") << 7;
}

// A refused job must leave no trace: no call of the engine, no charge, no entry in the record and
// no closing report.
void TestServiceJob::checksBeforeCharge()
{
    QFETCH(QString, wav);
    QFETCH(QString, transcript);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, user);
    QFETCH(int, error);
    const qint64 before = balance();
    const int entries = costLog().size();
    Job job = run(wav, transcript == "-" ? nullptr : &transcript, session, user);
    QVERIFY(job.result < 0);
    QCOMPARE(job.error, error);
    // Works for every row because init() sets the counter back before each of them.
    QCOMPARE(g_engineCalls, 0);
    QCOMPARE(balance(), before);
    QCOMPARE(costLog().size(), entries);
    QVERIFY(!job.watch.reports.contains("1,1,3"));
}

// Uses kim, whose 2 s are one short of what the 2.5 s file costs. The refused job has to come
// first, as the one that is accepted afterwards uses up the balance.
void TestServiceJob::lowBalanceChargesNothing()
{
    char *out = nullptr;
    QCOMPARE(subtitle_login(subtitle_start("local", 30000), "kim", "pw", &out), 0);
    const QByteArray kim = out;
    free(out);
    // 2.5 s need 3 s; kim has 2.
    Job job = run(m_wav, nullptr, kim, "kim");
    QVERIFY(job.result < 0);
    QCOMPARE(job.error, 5);
    QCOMPARE(fromLocal(subtitle_strerror(job.error)), QString::fromUtf8("剩余时长不足"));
    QCOMPARE(g_engineCalls, 0);
    QCOMPARE(subtitle_balance(subtitle_start("local", 30000), kim.constData(), &out), 0);
    QCOMPARE(QByteArray(out), QByteArray("2"));
    QCOMPARE(subtitle_costlog(subtitle_start("local", 30000), kim.constData(), 0, 200, &out), 0);
    QCOMPARE(QString::fromLatin1(out).split('\n').size(), 1); // only the starting "+"
    // Exactly enough is enough: 2 s of audio.
    const QString two = m_dir.path() + "/two.wav";
    QVERIFY(writeWav(two, 2));
    // A balance equal to the cost is accepted and falls to exactly 0.
    QCOMPARE(run(two, nullptr, kim, "kim").result, 0);
    QCOMPARE(subtitle_balance(subtitle_start("local", 30000), kim.constData(), &out), 0);
    QCOMPARE(QByteArray(out), QByteArray("0"));
}

// The status travels as an int, a type that Qt Test columns know without registration.
void TestServiceJob::failedEngineGivesTimeBack_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("failed") << int(Status::Failed) << 9;
    QTest::newRow("no model") << int(Status::NoModel) << 11;
}

// A job that fails in the engine ends with the account as it was, for both ways of failing.
void TestServiceJob::failedEngineGivesTimeBack()
{
    QFETCH(int, status);
    QFETCH(int, error);
    qint64 seenBalance = -1;
    zelvo_service::SetEngineForTesting([&](const int16_t *, size_t, const std::vector<Line> *,
                                           std::vector<Cue> &, const zelvo_engine::Progress &p) {
        p(1, 2);
        // Read from inside the engine, so the 3 s compared below show that the charge comes before
        // the work and the refund after it.
        seenBalance = balance(); // charged while the engine works
        return Status(status);
    });
    const qint64 before = balance();
    const QStringList log = costLog();
    Job job = run(m_wav, nullptr);
    QVERIFY(job.result < 0);
    QCOMPARE(job.error, error);
    QCOMPARE(seenBalance, before - 3);
    QCOMPARE(balance(), before);
    // The whole record is the same as before: the refund takes the "-" entry away and does not add
    // a "+" entry to balance it.
    QCOMPARE(costLog(), log);
    QVERIFY(!job.watch.reports.contains("1,1,3"));
}

void TestServiceJob::refundWithStoreLocked_data()
{
    QTest::addColumn<int>("busyMs");   // 0: the store's own busy time-out (10 s)
    QTest::addColumn<bool>("recorded"); // the refund waits for the next call
    QTest::newRow("lock held 15 s: the refund is retried") << 0 << false;
    QTest::newRow("lock held 15 s, short busy time-out: recorded, applied at the next call") << 300 << true;
}

// A failed job never keeps its charge, also when another process holds the
// store's write lock for longer than the busy time-out just as the refund is
// due: the refund is retried, or recorded and applied by the next call, and
// only then is the failure reported.
void TestServiceJob::refundWithStoreLocked()
{
    QFETCH(int, busyMs);
    QFETCH(bool, recorded);
    const QString db = QFile::decodeName(qgetenv("ZELVO_SERVICE_DB"));
    // The file beside the database where a refund is noted that could not be written to the store.
    const QString record = db + ".refunds";
    QFile::remove(record);
    const qint64 before = balance();
    const QStringList log = costLog();
    // Only the second row shortens the wait; the first keeps the store's own time-out.
    if (busyMs)
        qputenv("ZELVO_SERVICE_BUSY_MS", QByteArray::number(busyMs));
    QProcess locker;
    zelvo_service::SetEngineForTesting([&](const int16_t *, size_t, const std::vector<Line> *,
                                           std::vector<Cue> &, const zelvo_engine::Progress &) {
        // The lock is taken from inside the engine, which runs after the charge and before the
        // refund. Taken earlier, it would hold up the charge itself.
        locker.start(ZelvoTest::binaryDir() + "/tests/storelocker", {db, "15"});
        // The first output of the process tells that it holds the lock. Failing before that could
        // let the refund slip in ahead of it.
        if (!locker.waitForReadyRead(20000))
            qWarning("the store could not be locked");
        return Status::Failed;
    });
    QElapsedTimer timer;
    timer.start();
    Job job = run(m_wav, nullptr);
    const qint64 took = timer.elapsed();
    QCOMPARE(job.result, -1);
    QCOMPARE(job.error, 9);
    if (!recorded) {
        // The lock lasts 15 s and one wait 10 s, so the first attempt runs out and a later one
        // succeeds. More than 9 s shows that the job did not report its failure before it had
        // given the time back.
        QVERIFY2(took > 9000, qPrintable(QString::number(took))); // waited for the lock
        QCOMPARE(locker.state(), QProcess::Running);
        QCOMPARE(balance(), before);
    } else {
        // With waits of 300 ms the job gives up long before the lock ends and leaves the refund in
        // the file.
        QVERIFY2(took < 9000, qPrintable(QString::number(took)));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line ends with the seconds to give back and the user they belong to.
        QVERIFY(file.readAll().endsWith(" 3 judy\n"));
    }
    // Once the process has ended the lock is gone, and the next call is able to write a recorded
    // refund to the store.
    QVERIFY(locker.waitForFinished(30000));
    qunsetenv("ZELVO_SERVICE_BUSY_MS");
    // Given back exactly once, also by later calls.
    QCOMPARE(balance(), before);
    QCOMPARE(costLog(), log);
    QCOMPARE(balance(), before);
    // QFileInfo gives size 0 for an empty file and for a missing one, so it does not matter
    // whether the record is emptied or removed.
    QCOMPARE(QFileInfo(record).size(), qint64(0));
}

// Cancelling differs from failing: once the engine's stage has begun, the charge of 3 s and its
// entry stay.
void TestServiceJob::cancelKeepsCharge()
{
    const qint64 before = balance();
    const int entries = costLog().size();
    Job job = run(m_wav, &m_text, QByteArray(), "judy", 3);
    QVERIFY(job.result < 0);
    QCOMPARE(job.error, 10);
    QCOMPARE(fromLocal(subtitle_strerror(job.error)), QString::fromUtf8("任务已取消"));
    QCOMPARE(balance(), before - 3);
    QCOMPARE(costLog().size(), entries + 1);
    QVERIFY(costLog().last().endsWith(",-,0.00,3"));
    // The report that answered "cancel" was the last.
    QVERIFY(job.watch.reports.last().endsWith(",3"));
    QVERIFY(!job.watch.reports.contains("1,1,3"));

    // A cancel in the middle of the engine's work.
    Job late = run(m_wav, nullptr, QByteArray(), "judy", 0, 6);
    // Report 6 is the seventh, and none may follow it. The second cancelled job is charged as
    // well, which makes 6 s in all.
    QCOMPARE(late.error, 10);
    QCOMPARE(late.watch.reports.size(), 7);
    QCOMPARE(balance(), before - 6);
}

// Stages 1 and 2 come before the charge, so a cancel in either costs nothing and never reaches the
// engine.
void TestServiceJob::cancelBeforeChargeCostsNothing()
{
    const qint64 before = balance();
    for (int stage : {1, 2}) {
        Job job = run(m_wav, &m_text, QByteArray(), "judy", stage);
        QCOMPARE(job.error, 10);
        QCOMPARE(g_engineCalls, 0);
    }
    QCOMPARE(balance(), before);
}

void TestServiceJob::resultTimesNeverGoBack()
{
    // An engine whose cues overlap, go back or hold line breaks and blanks.
    zelvo_service::SetEngineForTesting([](const int16_t *, size_t, const std::vector<Line> *,
                                          std::vector<Cue> &out, const zelvo_engine::Progress &) {
        out.push_back({1000, 3000, 0, "one\ntwo"});
        // Starts before the first cue's end at 3000 and ends before its own start. Both times are
        // raised to 3000, which leaves a cue of no length but keeps its text.
        out.push_back({2000, 1500, 0, "three"});
        // Nothing is left once the blanks are trimmed, so the cue is dropped. It uses up no
        // number: the next one is 3, not 4.
        out.push_back({4000, 5000, 0, "  \r\n "});
        // 3723456 ms are 1 h, 2 min, 3 s and 456 ms, which tests every field of the time format.
        out.push_back({3723456, 3723999, 0, "late"});
        return Status::Ok;
    });
    Job job = run(m_wav, nullptr);
    QCOMPARE(job.result, 0);
    QCOMPARE(QString::fromLatin1(job.text), QString("1,0\n00:00:01,000 --> 00:00:03,000\none two\n\n"
                                                    "2,0\n00:00:03,000 --> 00:00:03,000\nthree\n\n"
                                                    "3,0\n01:02:03,456 --> 01:02:03,999\nlate\n\n"));
}

// These transcripts differ in format, line ends and encoding. What counts is what fakeEngine()
// noted in g_lines, the input as the engine received it.
void TestServiceJob::srtAndLocalTranscripts()
{
    // An SRT transcript gives the texts of its blocks, numbered by the line
    // each text starts on; a GB18030 text arrives in the engine as UTF-8.
    const QString srt = m_dir.path() + "/lines.srt";
    QFile f(srt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(toLocal(QString::fromUtf8("1\r\n00:00:01,000 --> 00:00:02,000\r\n你好\r\n\r\n"
                                      "2\r\n00:00:03,000 --> 00:00:04,000\r\n两行\r\n文字\r\n\r\n"
                                      "3\r\n00:00:05,000 --> 00:00:06,000\r\n𠀀 rare\r\n")));
    f.close();
    QCOMPARE(run(m_wav, &srt).result, 0);
    QCOMPARE(int(g_lines.size()), 3);
    QCOMPARE(g_lines[0].number, 3);
    QCOMPARE(QString::fromStdString(g_lines[0].text), QString::fromUtf8("你好"));
    QCOMPARE(g_lines[1].number, 7);
    QCOMPARE(QString::fromStdString(g_lines[1].text), QString::fromUtf8("两行 文字"));
    QCOMPARE(QString::fromStdString(g_lines[2].text), QString::fromUtf8("𠀀 rare"));

    // Lines ended by CR alone are lines.
    const QString cr = m_dir.path() + "/cr.txt";
    QFile c(cr);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(toLocal(QString::fromUtf8("第一行\r第二行\r\r第四行\r")));
    c.close();
    QCOMPARE(run(m_wav, &cr).result, 0);
    QCOMPARE(int(g_lines.size()), 3);
    QCOMPARE(g_lines[1].number, 2);
    QCOMPARE(g_lines[2].number, 4);
    QCOMPARE(QString::fromStdString(g_lines[2].text), QString::fromUtf8("第四行"));

    // A UTF-8 text with its byte-order mark is read as UTF-8.
    const QString bom = m_dir.path() + "/bom.txt";
    QFile b(bom);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // The three bytes in front are the UTF-8 byte-order mark. They decide the encoding and must
    // not reach the engine as part of the first text.
    b.write("\xef\xbb\xbf" + QString::fromUtf8("标记\n").toUtf8());
    b.close();
    Job job = run(m_wav, &bom);
    QCOMPARE(job.result, 0);
    QCOMPARE(QString::fromStdString(g_lines[0].text), QString::fromUtf8("标记"));
    // The result is in the local code page even when the transcript was UTF-8, hence fromLocal().
    QVERIFY(fromLocal(job.text.constData()).contains(QString::fromUtf8("\n标记\n")));
}

void TestServiceJob::jobsOnThreeThreads()
{
    // Three threads run jobs at once; every charge lands exactly once and
    // each thread sees its own results and reports.
    zelvo_service::SetEngineForTesting(cueEngine);
    const qint64 before = balance();
    const int entries = costLog().size();
    std::atomic<int> failures{0};
    // Each run() keeps its result and reports in a Job of its own and only reads the members of
    // the class. Mismatches are counted and compared on the main thread after the joins.
    auto worker = [&](bool withText) {
        for (int i = 0; i < 4; ++i) {
            Job job = run(m_wav, withText ? &m_text : nullptr);
            // Every cue takes four lines in the result: three cues with a transcript give 12 line
            // breaks, two cues without one give 8.
            if (job.result != 0 || job.error != 0 || job.watch.reports.last() != "1,1,3"
                || job.watch.reports.count("1,1,3") != 1
                || job.text.count('\n') != (withText ? 12 : 8))
                ++failures;
        }
    };
    std::thread a(worker, true), b(worker, false), c(worker, true);
    a.join();
    b.join();
    c.join();
    QCOMPARE(failures.load(), 0);
    // Three threads with four jobs each make 12 jobs of 3 s. A charge that was lost or made twice
    // would change the 36 s or the 12 new entries.
    QCOMPARE(balance(), before - 12 * 3);
    QCOMPARE(costLog().size(), entries + 12);
}

ZELVO_TEST_MAIN(TestServiceJob)
#include "test_servicejob.moc"
