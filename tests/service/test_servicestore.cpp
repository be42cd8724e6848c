// The store over time: a store made by an older version is brought up to
// date and used, also by several processes at once; a refund record applied
// twice gives once; a charge stays pending until its job ends, and a job
// whose process died is refunded by the next call that opens the store.
#include "service/enginehook.h"
#include "service/zelvoclient.h"
#include "tests/service/servicefixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

using namespace ServiceFixture;
using zelvo_engine::Status;

namespace {

bool dbExec(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QByteArray dbText(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    QByteArray v;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

qint64 dbNumber(const QString &path, const QByteArray &sql)
{
    const QByteArray text = dbText(path, sql);
    return text.isNull() ? -1 : text.toLongLong();
}

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// When this process started, as the kernel counts it (the 22nd field of
// /proc/self/stat).
qint64 ownStart()
{
    QFile f("/proc/self/stat");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : -1;
}

QByteArray bootId()
{
    QFile f("/proc/sys/kernel/random/boot_id");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

Status okEngine(const int16_t *, size_t, const std::vector<zelvo_engine::Line> *, std::vector<zelvo_engine::Cue> &out,
                const zelvo_engine::Progress &progress)
{
    progress(1, 1);
    out.push_back({0, 1000, 0, "hello"});
    return Status::Ok;
}

int cancelInEngine(_ProgressRecord *record)
{
    return QByteArray(record->text).endsWith(",3") && !QByteArray(record->text).startsWith("1000,0,") ? 1 : 0;
}

int goOn(_ProgressRecord *)
{
    return 0;
}

} // namespace

class TestServiceStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void olderLayoutIsUpgradedAndUsed();
    void olderLayoutOpenedByManyAtOnce();
    void readsWhileAnotherProcessWrites();
    void busyStoreChangesNothing();
    void resultKeptOnlyWithItsCharge();
    void fullDiskChangesNothing();
    void whereTheStoreLies_data();
    void whereTheStoreLies();
    void refundRecordReplayedTwiceGivesOnce();
    void refundRecordUnderContention();
    void pendingChargeOfDeadProcess_data();
    void pendingChargeOfDeadProcess();
    void endedJobsLeaveNothingPending();
    void killedJobIsRefunded();
    void refusedStatementChangesNothing_data();
    void refusedStatementChangesNothing();
    void refusedChargeTakesNothing_data();
    void refusedChargeTakesNothing();
    void signInLifetime();

private:
    QString signIn(const char *user, const char *password);
    qint64 balance(const QByteArray &session);
    // Every account, sign-in, entry of the record and code, as one text.
    QByteArray contents() const;
    // Takes `seconds` from ann with a "-" entry, as a job's charge; the entry's id.
    qint64 charge(int seconds);
    // Makes a store of the layout that the first version wrote (sign-ins
    // without their last use, no codes, no pending charges, journal not in
    // WAL mode) holding ann with 500 s and the password "pw", a sign-in
    // whose text goes to *session, and ann's "+" entry.
    void makeOlderStore(QByteArray *session);
    int runJob(const QByteArray &session, UploadProgressFunc progress);

    QTemporaryDir m_tmp;
    QString m_db;
    QString m_wav;
    int m_round = 0;
    int m_older = 0;
};

void TestServiceStore::init()
{
    QVERIFY(m_tmp.isValid());
    m_db = useFreshStore(m_tmp.path() + "/round" + QString::number(++m_round));
    QFile::remove(m_db + ".refunds");
    m_wav = m_tmp.path() + "/tone.wav";
    if (!QFile::exists(m_wav))
        QVERIFY(writeWav(m_wav, 2.5)); // charged as 3 s
    zelvo_service::SetEngineForTesting(okEngine);
}

QString TestServiceStore::signIn(const char *user, const char *password)
{
    char *out = nullptr;
    if (subtitle_login(subtitle_start("local", 30000), user, password, &out) < 0)
        return QString();
    const QString text = QString::fromLatin1(out);
    free(out);
    return text;
}

qint64 TestServiceStore::balance(const QByteArray &session)
{
    char *out = nullptr;
    if (subtitle_balance(subtitle_start("local", 30000), session.constData(), &out) != 0)
        return -1;
    return QByteArray(out).toLongLong();
}

qint64 TestServiceStore::charge(int seconds)
{
    if (!dbExec(m_db, "UPDATE accounts SET seconds = seconds - " + n(seconds) + " WHERE name = 'ann';"
                      "INSERT INTO costlog(name, time, sign, amount, seconds) VALUES('ann', 1, '-', '0.00', "
                      + n(seconds) + ")"))
        return -1;
    return dbNumber(m_db, "SELECT max(id) FROM costlog");
}

void TestServiceStore::makeOlderStore(QByteArray *session)
{
    // A password hash as the tool makes it, from a scratch store.
    ++m_older;
    const QString scratch = useFreshStore(m_tmp.path() + "/scratch" + QString::number(m_older));
    QVERIFY(addUser("ann", "pw", 1));
    const QByteArray hash = dbText(scratch, "SELECT hash FROM accounts WHERE name = 'ann'");
    QVERIFY(hash.startsWith("$argon2id$"));
    m_db = useFreshStore(m_tmp.path() + "/older" + QString::number(m_older));
    *session = QByteArray("ab12").repeated(16);
    const QByteArray digest = QCryptographicHash::hash(*session, QCryptographicHash::Sha256).toHex();
    const QByteArray now = n(QDateTime::currentSecsSinceEpoch());
    QVERIFY(dbExec(m_db,
                   "CREATE TABLE accounts(name TEXT PRIMARY KEY NOT NULL, hash TEXT NOT NULL,"
                   " seconds INTEGER NOT NULL DEFAULT 0 CHECK(seconds >= 0));"
                   "CREATE TABLE signins(digest TEXT PRIMARY KEY NOT NULL,"
                   " name TEXT NOT NULL REFERENCES accounts(name) ON DELETE CASCADE, created INTEGER NOT NULL);"
                   "CREATE TABLE costlog(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
                   " time INTEGER NOT NULL, sign TEXT NOT NULL, amount TEXT NOT NULL, seconds INTEGER NOT NULL);"
                   "CREATE INDEX costlog_by_name ON costlog(name, id);"
                   "INSERT INTO accounts VALUES('ann', '" + hash + "', 500);"
                   "INSERT INTO signins VALUES('" + digest + "', 'ann', " + now + ");"
                   "INSERT INTO costlog(name, time, sign, amount, seconds) VALUES('ann', " + now + ", '+', '0.00', 500);"));
    QCOMPARE(dbText(m_db, "PRAGMA journal_mode"), QByteArray("delete"));
}

int TestServiceStore::runJob(const QByteArray &session, UploadProgressFunc progress)
{
    _ProgressRecord record = {nullptr, nullptr};
    _UploadInfo info = {};
    info.progress = &record;
    info.progress_func = progress;
    char *out = nullptr;
    const QByteArray wav = QFile::encodeName(m_wav);
    return subtitle_audio(subtitle_start("local", 30000), "ann", session.constData(), wav.constData(), nullptr, &info,
                          &out) == 0 ? 0 : errnum;
}

// A store left by the first version: its sign-in still holds, the record is
// kept, and logins, jobs and codes work on it.
void TestServiceStore::olderLayoutIsUpgradedAndUsed()
{
    QByteArray old;
    makeOlderStore(&old);
    QCOMPARE(balance(old), qint64(500));
    QCOMPARE(dbText(m_db, "PRAGMA journal_mode"), QByteArray("wal"));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM pragma_table_info('signins') WHERE name = 'used'"), qint64(1));

    const QByteArray session = signIn("ann", "pw").toLatin1();
    QVERIFY(!session.isEmpty());
    QCOMPARE(runJob(session, goOn), 0);
    QCOMPARE(balance(session), qint64(497));
    QCOMPARE(balance(old), qint64(497));
    char *out = nullptr;
    QCOMPARE(subtitle_costlog(subtitle_start("local", 30000), old.constData(), 0, 10, &out), 0);
    const QStringList log = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(log.size(), 2);
    QVERIFY(log.at(0).endsWith(",+,0.00,500"));
    QVERIFY(log.at(1).endsWith(",-,0.00,3"));
    QCOMPARE(runTool({"code", "add", "ABCD-EFGH-1234", "60"}).code, 0);
    QCOMPARE(runTool({"code", "list"}).out, QByteArray("unused\t1\nused\t0\n"));
}

// Processes that find the older store at the same moment each bring it up
// to date or find it done; none fails on the other's change.
void TestServiceStore::olderLayoutOpenedByManyAtOnce()
{
    // The moment at which two of them meet is short: a few rounds.
    for (int round = 0; round < 4; ++round) {
        QByteArray old;
        makeOlderStore(&old);
        const int count = 12;
        std::vector<std::unique_ptr<QProcess>> grants;
        for (int i = 0; i < count; ++i) {
            grants.emplace_back(new QProcess);
            grants.back()->start(toolPath(), {"grant", "ann", "1"});
        }
        QStringList failures;
        for (auto &p : grants) {
            p->waitForFinished(60000);
            if (p->exitCode() != 0)
                failures << QString::fromLocal8Bit(p->readAllStandardError());
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("")));
        QCOMPARE(balance(old), qint64(500 + count));
    }
}

// Opening a store that is up to date takes no write lock: the balance and the
// record are read while another process holds the lock far longer than the
// busy time-out, and only a change waits for it.
void TestServiceStore::readsWhileAnotherProcessWrites()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    QProcess locker;
    locker.start(ZelvoTest::binaryDir() + "/tests/storelocker", {m_db, "4"});
    QVERIFY(locker.waitForReadyRead(20000));
    qputenv("ZELVO_SERVICE_BUSY_MS", "200");
    const qint64 seen = balance(session);
    char *out = nullptr;
    const int log = subtitle_costlog(subtitle_start("local", 30000), session.constData(), 0, 10, &out);
    const int job = runJob(session, goOn);
    qunsetenv("ZELVO_SERVICE_BUSY_MS");
    const bool lockerStillThere = locker.state() == QProcess::Running;
    QVERIFY(locker.waitForFinished(20000));
    QVERIFY(lockerStillThere);
    QCOMPARE(seen, qint64(100));
    QCOMPARE(log, 0);
    QCOMPARE(job, 9); // the charge cannot be written
    QCOMPARE(balance(session), qint64(100));
}

// While another process holds the write lock past the busy time-out, every
// change fails plainly and none is half made: the account tool's writes, a
// login, a log-out, a password change, and the refund of a dead job's
// charge, which a later open gives back once the store is free.
void TestServiceStore::busyStoreChangesNothing()
{
    QVERIFY(addUser("ann", "pw", 100));
    QCOMPARE(runTool({"code", "add", "ABCD-EFGH-1234", "60"}).code, 0);
    const QByteArray session = signIn("ann", "pw").toLatin1();
    const qint64 entry = charge(9);
    QVERIFY(dbExec(m_db, "INSERT INTO pending_charges VALUES(" + n(entry) + ", 'ann', 9, 'another boot', 1, 1)"));
    const QByteArray before = dbText(m_db, "SELECT group_concat(name || hash || seconds) FROM accounts")
                              + dbText(m_db, "SELECT group_concat(digest) FROM signins")
                              + dbText(m_db, "SELECT group_concat(id || sign || seconds) FROM costlog")
                              + dbText(m_db, "SELECT group_concat(digest || ifnull(used_by, '')) FROM codes");
    QProcess locker;
    locker.start(ZelvoTest::binaryDir() + "/tests/storelocker", {m_db, "-"});
    QVERIFY(locker.waitForReadyRead(20000));
    qputenv("ZELVO_SERVICE_BUSY_MS", "150");
    QStringList refused;
    auto tool = [&](const QStringList &args, const QByteArray &input = QByteArray()) {
        const ToolResult r = runTool(args, input);
        if (r.code == 1 && r.err.contains("cannot write the store"))
            refused << args.first();
    };
    tool({"user", "add", "bob"}, "pw\n");
    tool({"user", "passwd", "ann"}, "new\n");
    tool({"grant", "ann", "5"});
    tool({"code", "add", "WXYZ-0000-1111", "60"});
    char *out = nullptr;
    if (subtitle_login(subtitle_start("local", 30000), "ann", "pw", &out) < 0 && errnum == 9)
        refused << "login";
    if (subtitle_logout(subtitle_start("local", 30000), session.constData()) < 0 && errnum == 9)
        refused << "logout";
    if (subtitle_update(subtitle_start("local", 30000), "ann", "pw", "other") < 0 && errnum == 9)
        refused << "update";
    const qint64 seen = balance(session); // reads, and leaves the dead job's charge for later
    qunsetenv("ZELVO_SERVICE_BUSY_MS");
    // The locker held the lock through every call above: it lets go only now.
    QVERIFY(locker.state() == QProcess::Running);
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(20000));
    QCOMPARE(locker.exitCode(), 0);
    QCOMPARE(refused, QStringList({"user", "user", "grant", "code", "login", "logout", "update"}));
    QCOMPARE(seen, qint64(91));
    QCOMPARE(dbText(m_db, "SELECT group_concat(name || hash || seconds) FROM accounts")
                 + dbText(m_db, "SELECT group_concat(digest) FROM signins")
                 + dbText(m_db, "SELECT group_concat(id || sign || seconds) FROM costlog")
                 + dbText(m_db, "SELECT group_concat(digest || ifnull(used_by, '')) FROM codes"),
             before);
    QCOMPARE(balance(session), qint64(100));
}

// A job whose charge cannot be kept for good when it ends (the store is
// locked from the engine's last moment past every retry) delivers no result
// and gives the time back, at the latest at the next call.
void TestServiceStore::resultKeptOnlyWithItsCharge()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    QProcess locker;
    const QString db = m_db;
    zelvo_service::SetEngineForTesting([&](const int16_t *, size_t, const std::vector<zelvo_engine::Line> *,
                                           std::vector<zelvo_engine::Cue> &cues, const zelvo_engine::Progress &) {
        locker.start(ZelvoTest::binaryDir() + "/tests/storelocker", {db, "4"});
        if (!locker.waitForReadyRead(20000))
            qWarning("the store could not be locked");
        cues.push_back({0, 1000, 0, "hello"});
        return Status::Ok;
    });
    qputenv("ZELVO_SERVICE_BUSY_MS", "150");
    const int job = runJob(session, goOn);
    qunsetenv("ZELVO_SERVICE_BUSY_MS");
    QVERIFY(locker.waitForFinished(20000));
    QCOMPARE(job, 9);
    QCOMPARE(balance(session), qint64(100));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM pending_charges"), qint64(0));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM costlog WHERE sign = '-'"), qint64(0));
}

// On a full disk (here: files may not grow past 1 KiB) every change of the
// account tool fails with the disk's reason, and the store keeps what it had.
void TestServiceStore::fullDiskChangesNothing()
{
    QVERIFY(addUser("ann", "pw", 100));
    // Another connection keeps the store's shared memory and log in place, as
    // a running program does, so that only the changes need room.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "SELECT count(*) FROM accounts", nullptr, nullptr, nullptr), SQLITE_OK);
    const QByteArray before = dbText(m_db, "SELECT group_concat(name || hash || seconds) FROM accounts")
                              + dbText(m_db, "SELECT group_concat(id || sign || seconds) FROM costlog");
    const QList<QPair<QStringList, QByteArray>> calls = {{{"user", "add", "bob"}, "pw\n"},
                                                         {{"user", "passwd", "ann"}, "new\n"},
                                                         {{"grant", "ann", "5"}, {}},
                                                         {{"code", "add", "ABCD-EFGH-1234", "60"}, {}}};
    for (const auto &call : calls) {
        QProcess p;
        p.start("sh", QStringList{"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", toolPath()} + call.first);
        QVERIFY(p.waitForStarted());
        p.write(call.second);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("cannot write the store: disk I/O error")
                     || err.contains("cannot write the store: database or disk is full"),
                 err.constData());
    }
    sqlite3_close(db);
    QCOMPARE(dbText(m_db, "SELECT group_concat(name || hash || seconds) FROM accounts")
                 + dbText(m_db, "SELECT group_concat(id || sign || seconds) FROM costlog"),
             before);
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM codes"), qint64(0));
}

void TestServiceStore::whereTheStoreLies_data()
{
    QTest::addColumn<QString>("variable"); // the one set besides HOME
    QTest::addColumn<QString>("folder");   // where the store then is, below the test's folder
    QTest::newRow("APPDATA") << "APPDATA" << "appdata/ZelvoStudio";
    QTest::newRow("XDG_CONFIG_HOME") << "XDG_CONFIG_HOME" << "xdg/ZelvoStudio";
    QTest::newRow("HOME only") << "" << "home/.config/ZelvoStudio";
    QTest::newRow("a folder named with % ? and #") << "ZELVO_SERVICE_DB" << "50% #1?";
}

// Without ZELVO_SERVICE_DB the store lies under APPDATA, else under
// XDG_CONFIG_HOME, else under ~/.config; any folder name works, for writing
// and for reading only.
void TestServiceStore::whereTheStoreLies()
{
    QFETCH(QString, variable);
    QFETCH(QString, folder);
    const QString base = m_tmp.path() + "/where" + QString::number(m_round);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"ZELVO_SERVICE_DB", "APPDATA", "XDG_CONFIG_HOME"})
        env.remove(name);
    env.insert("HOME", base + "/home");
    if (variable == "APPDATA")
        env.insert(variable, base + "/appdata");
    else if (variable == "XDG_CONFIG_HOME")
        env.insert(variable, base + "/xdg");
    else if (variable == "ZELVO_SERVICE_DB")
        env.insert(variable, base + "/" + folder + "/service.db");
    auto tool = [&](const QStringList &args, const QByteArray &input) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Permission bits hold for the superuser too once these capabilities are dropped.
        if (geteuid() == 0)
            p.start("setpriv", QStringList{"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", toolPath()} + args);
        else
            p.start(toolPath(), args);
        p.waitForStarted();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("failed: ") + p.readAllStandardError();
    };
    QCOMPARE(tool({"user", "add", "ann", "--seconds", "7"}, "pw\n"), QByteArray("added user ann with 7 seconds\n"));
    QVERIFY(QFileInfo(base + "/" + folder + "/service.db").isFile());
    QVERIFY(QFile::setPermissions(base + "/" + folder, QFile::ReadOwner | QFile::ExeOwner));
    // Read only, as the folder cannot be written, and at once: nothing here
    // is busy, so nothing waits for the busy time-out (10 s).
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(tool({"user", "list"}, {}), QByteArray("ann\t7\n"));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QFile::setPermissions(base + "/" + folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A refund record is applied once: twice the same line, and the same record
// again (as when a process dies between giving the time back and clearing
// the record), give the time back once.
void TestServiceStore::refundRecordReplayedTwiceGivesOnce()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    const qint64 entry = charge(5);
    QVERIFY(entry > 0);
    QCOMPARE(balance(session), qint64(95));
    const QByteArray line = n(entry) + " 5 ann\n";
    QFile record(m_db + ".refunds");
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(line + line);
    record.close();
    QCOMPARE(balance(session), qint64(100));
    QCOMPARE(QFileInfo(record.fileName()).size(), qint64(0));

    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(line);
    record.close();
    QCOMPARE(balance(session), qint64(100));
    QCOMPARE(QFileInfo(record.fileName()).size(), qint64(0));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM costlog WHERE sign = '-'"), qint64(0));
}

// Many processes opening the store while a record waits: each refund once.
void TestServiceStore::refundRecordUnderContention()
{
    QVERIFY(addUser("ann", "pw", 100));
    QByteArray lines;
    for (int seconds : {3, 5, 7}) {
        const qint64 entry = charge(seconds);
        QVERIFY(entry > 0);
        lines += n(entry) + ' ' + n(seconds) + " ann\n" + n(entry) + ' ' + n(seconds) + " ann\n";
    }
    QFile record(m_db + ".refunds");
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(lines);
    record.close();
    const int count = 8;
    std::vector<std::unique_ptr<QProcess>> grants;
    for (int i = 0; i < count; ++i) {
        grants.emplace_back(new QProcess);
        grants.back()->start(toolPath(), {"grant", "ann", "1"});
    }
    for (auto &p : grants) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    const QByteArray session = signIn("ann", "pw").toLatin1();
    QCOMPARE(balance(session), qint64(100 + count));
    QCOMPARE(QFileInfo(record.fileName()).size(), qint64(0));
}

void TestServiceStore::pendingChargeOfDeadProcess_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("refunded");
    QTest::newRow("this process") << "self" << false;
    QTest::newRow("this id, started at another time (a later process)") << "reused" << true;
    QTest::newRow("this id in another boot") << "otherboot" << true;
    QTest::newRow("a process that is gone") << "gone" << true;
}

// A pending charge is given back only when the process it names is gone;
// a process id given again to a later process does not keep it alive.
void TestServiceStore::pendingChargeOfDeadProcess()
{
    QFETCH(QString, owner);
    QFETCH(bool, refunded);
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    const qint64 entry = charge(9);
    QVERIFY(entry > 0);
    qint64 pid = getpid();
    qint64 started = ownStart();
    QByteArray boot = bootId();
    QVERIFY(started > 0);
    if (owner == "reused")
        started += 1;
    else if (owner == "otherboot")
        boot = "00000000-1111-2222-3333-444444444444";
    else if (owner == "gone") {
        QProcess gone;
        gone.start("true", QStringList());
        QVERIFY(gone.waitForFinished(10000));
        pid = gone.processId() > 0 ? gone.processId() : 999999;
    }
    QVERIFY(dbExec(m_db, "INSERT INTO pending_charges VALUES(" + n(entry) + ", 'ann', 9, '" + boot + "', " + n(pid)
                             + ", " + n(started) + ")"));
    QCOMPARE(balance(session), refunded ? qint64(100) : qint64(91));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM pending_charges"), refunded ? qint64(0) : qint64(1));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM costlog WHERE sign = '-'"), refunded ? qint64(0) : qint64(1));
    // Nothing more is given on the next calls.
    QCOMPARE(balance(session), refunded ? qint64(100) : qint64(91));
}

// A job that delivered its result, and one its caller cancelled, keep their
// charge for good: nothing of theirs is left pending to be refunded later.
void TestServiceStore::endedJobsLeaveNothingPending()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    QCOMPARE(runJob(session, goOn), 0);
    QCOMPARE(runJob(session, cancelInEngine), 10);
    QCOMPARE(balance(session), qint64(94));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM pending_charges"), qint64(0));
    zelvo_service::SetEngineForTesting([](const int16_t *, size_t, const std::vector<zelvo_engine::Line> *,
                                          std::vector<zelvo_engine::Cue> &, const zelvo_engine::Progress &) {
        return Status::Failed;
    });
    QCOMPARE(runJob(session, goOn), 9);
    QCOMPARE(balance(session), qint64(94));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM pending_charges"), qint64(0));
}

// kill -9 in the middle of a job, twice: the charge holds while the process
// lives and goes back at the next call after its death.
void TestServiceStore::killedJobIsRefunded()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    char *out = nullptr;
    QCOMPARE(subtitle_costlog(subtitle_start("local", 30000), session.constData(), 0, 10, &out), 0);
    const QByteArray log = out;
    for (int round = 0; round < 2; ++round) {
        QProcess victim;
        victim.start(ZelvoTest::binaryDir() + "/tests/jobvictim", {m_wav, QString::fromLatin1(session), "ann"});
        QVERIFY(victim.waitForStarted(10000));
        QVERIFY(ZelvoTest::waitFor([&]() { return victim.canReadLine() || victim.state() != QProcess::Running; },
                                   30000));
        QCOMPARE(victim.readLine(), QByteArray("working\n"));
        QCOMPARE(balance(session), qint64(97)); // charged while it works
        QCOMPARE(::kill(pid_t(victim.processId()), SIGKILL), 0);
        QVERIFY(victim.waitForFinished(10000));
        QCOMPARE(balance(session), qint64(100));
        QCOMPARE(subtitle_costlog(subtitle_start("local", 30000), session.constData(), 0, 10, &out), 0);
        QCOMPARE(QByteArray(out), log);
    }
}

QByteArray TestServiceStore::contents() const
{
    return dbText(m_db, "SELECT group_concat(name || hash || seconds) FROM accounts") + "|"
           + dbText(m_db, "SELECT group_concat(digest || name) FROM signins") + "|"
           + dbText(m_db, "SELECT group_concat(id || sign || seconds) FROM costlog") + "|"
           + dbText(m_db, "SELECT group_concat(digest || ifnull(used_by, '')) FROM codes") + "|"
           + dbText(m_db, "SELECT group_concat(entry) FROM pending_charges");
}

void TestServiceStore::refusedStatementChangesNothing_data()
{
    QTest::addColumn<QByteArray>("refused"); // the table and statement a trigger refuses
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("the record of a grant") << QByteArray("INSERT ON costlog") << QStringList{"grant", "ann", "5"}
                                           << QByteArray();
    QTest::newRow("the record of a new user's time")
        << QByteArray("INSERT ON costlog") << QStringList{"user", "add", "bob", "--seconds", "5"} << QByteArray("pw\n");
    QTest::newRow("ending the sign-ins of a new password")
        << QByteArray("DELETE ON signins") << QStringList{"user", "passwd", "ann"} << QByteArray("new\n");
    QTest::newRow("a new code") << QByteArray("INSERT ON codes") << QStringList{"code", "add", "ABCD-EFGH-1234", "60"}
                                << QByteArray();
}

// One statement of a change refused by the store (here by a trigger, as a
// damaged or full store refuses one) undoes the whole change: no balance
// without its entry, no new password beside the old sign-ins.
void TestServiceStore::refusedStatementChangesNothing()
{
    QFETCH(QByteArray, refused);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QVERIFY(addUser("ann", "pw", 100));
    QVERIFY(!signIn("ann", "pw").isEmpty());
    const QByteArray before = contents();
    QVERIFY(dbExec(m_db, "CREATE TRIGGER refuse BEFORE " + refused + " BEGIN SELECT RAISE(ABORT, 'refused here'); END"));
    const ToolResult r = runTool(args, input);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot write the store: refused here"), r.err.constData());
    QCOMPARE(contents(), before);
}

void TestServiceStore::refusedChargeTakesNothing_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::newRow("its entry") << QByteArray("INSERT ON costlog");
    QTest::newRow("its pending record") << QByteArray("INSERT ON pending_charges");
}

// A charge that cannot be written whole takes no time and starts no work: a
// job's seconds go only with their entry and with the record that refunds
// them should the job's process die.
void TestServiceStore::refusedChargeTakesNothing()
{
    QFETCH(QByteArray, refused);
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray session = signIn("ann", "pw").toLatin1();
    const QByteArray before = contents();
    QVERIFY(dbExec(m_db, "CREATE TRIGGER refuse BEFORE " + refused + " BEGIN SELECT RAISE(ABORT, 'refused here'); END"));
    int worked = 0;
    zelvo_service::SetEngineForTesting([&](const int16_t *s, size_t c, const std::vector<zelvo_engine::Line> *l,
                                           std::vector<zelvo_engine::Cue> &cues, const zelvo_engine::Progress &p) {
        ++worked;
        return okEngine(s, c, l, cues, p);
    });
    QCOMPARE(runJob(session, goOn), 9);
    // Refused before any work is done.
    QCOMPARE(worked, 0);
    QCOMPARE(contents(), before);
    QCOMPARE(balance(session), qint64(100));
    QVERIFY(dbExec(m_db, "DROP TRIGGER refuse"));
    QCOMPARE(runJob(session, goOn), 0);
    QCOMPARE(balance(session), qint64(97));
}

// A sign-in holds for 30 days from its last use, which is kept to the hour;
// an older one is refused and removed.
void TestServiceStore::signInLifetime()
{
    QVERIFY(addUser("ann", "pw", 100));
    const QByteArray kept = signIn("ann", "pw").toLatin1();
    const QByteArray old = signIn("ann", "pw").toLatin1();
    QVERIFY(!kept.isEmpty() && !old.isEmpty() && kept != old);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 day = 24 * 3600;
    // Made 40 days ago, last used 29 days ago: used now, it holds 30 days more.
    QVERIFY(dbExec(m_db, "UPDATE signins SET created = " + n(now - 40 * day) + ", used = " + n(now - 29 * day)));
    QCOMPARE(balance(kept), qint64(100));
    QVERIFY(qAbs(dbNumber(m_db, "SELECT max(used) FROM signins") - now) < 60);
    QCOMPARE(dbNumber(m_db, "SELECT min(used) FROM signins"), now - 29 * day);
    // Used within the hour: only read.
    QVERIFY(dbExec(m_db, "UPDATE signins SET used = " + n(now - 600) + " WHERE used > " + n(now - 60)));
    QCOMPARE(balance(kept), qint64(100));
    QCOMPARE(dbNumber(m_db, "SELECT max(used) FROM signins"), now - 600);
    // The other one, unused for 31 days, has run out.
    QVERIFY(dbExec(m_db, "UPDATE signins SET used = " + n(now - 31 * day) + " WHERE used < " + n(now - day)));
    QCOMPARE(balance(old), qint64(-1));
    QCOMPARE(dbNumber(m_db, "SELECT count(*) FROM signins"), qint64(1));
    QCOMPARE(balance(old), qint64(-1));
    QCOMPARE(balance(kept), qint64(100));
}

ZELVO_TEST_MAIN(TestServiceStore)
#include "test_servicestore.moc"
