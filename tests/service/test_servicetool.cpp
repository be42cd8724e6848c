// The account tool zelvo-service: its commands and how it refuses bad input.
#include "tests/service/servicefixture.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <unistd.h>

using namespace ServiceFixture;

class TestServiceTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addListGrant();
    void passwordChange();
    void refusals_data();
    void refusals();
    void unwritableStore();
    void readOnlyStoreIsListed();
    void grantsAtOnceKeepTheCap();
    void damagedStore_data();
    void damagedStore();

private:
    // One folder for the whole run, removed with the test object. Tests share it, so the names
    // they create in it must differ.
    QTemporaryDir m_dir;
    QString m_db;
};

void TestServiceTool::init()
{
    QVERIFY(m_dir.isValid());
    // The file is named after the running test. The rows of refusals share one name, so the store
    // must start out empty again for each row, or adding "zoe" there would fail as a duplicate.
    m_db = useFreshStore(m_dir.path(), QString("%1.db").arg(QTest::currentTestFunction()));
}

// The "+" entries of the record, as "name:seconds".
static QStringList plusEntries(const QString &db)
{
    // An error on opening or preparing leaves the list empty, so the caller's comparison fails
    // instead of passing unnoticed.
    QStringList out;
    sqlite3 *h = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open(QFile::encodeName(db).constData(), &h) == SQLITE_OK
        && sqlite3_prepare_v2(h, "SELECT name, seconds FROM costlog WHERE sign = '+' ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString("%1:%2").arg(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                       .arg(sqlite3_column_int64(st, 1));
    // The statement must go before the connection, since sqlite3_close refuses while one is still
    // open. Both calls accept null, so the failure paths need no branch.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

void TestServiceTool::addListGrant()
{
    // Without --seconds the account starts with 36000, as the listing below shows.
    QCOMPARE(runTool({"user", "add", "zoe"}, "pw_1\n").code, 0);
    QCOMPARE(runTool({"user", "add", "Yan@x", "--seconds", "90"}, "pw_2\n").code, 0);
    QCOMPARE(runTool({"user", "add", "nil", "--seconds", "0"}, "pw_3\n").code, 0);
    ToolResult list = runTool({"user", "list"});
    QCOMPARE(list.code, 0);
    // The listing does not follow the order of adding (zoe, Yan@x, nil): capitals sort before
    // small letters.
    QCOMPARE(list.out, QByteArray("Yan@x\t90\nnil\t0\nzoe\t36000\n"));
    ToolResult grant = runTool({"grant", "Yan@x", "30"});
    QCOMPARE(grant.code, 0);
    // 90 + 30 = 120.
    QVERIFY(runTool({"user", "list"}).out.startsWith("Yan@x\t120\n"));
    // The starting time and every grant are "+" entries; no entry for zero.
    QCOMPARE(plusEntries(m_db), QStringList({"zoe:36000", "Yan@x:90", "Yan@x:30"}));
}

void TestServiceTool::passwordChange()
{
    QCOMPARE(runTool({"user", "add", "zoe"}, "First_Pw_77\n").code, 0);
    QFile db(m_db);
    // A line ending of "\r\n" must be accepted as well as "\n".
    QCOMPARE(runTool({"user", "passwd", "zoe"}, "Second_Pw_88\r\n").code, 0);
    // The tool's hash is the one the library checks: see test_serviceclient.
    QVERIFY(db.open(QIODevice::ReadOnly));
    // Searching the raw file covers all tables and leftover pages, which a query would not. The
    // passwords are long and unusual so that a match cannot be chance.
    const QByteArray bytes = db.readAll();
    QVERIFY(!bytes.contains("First_Pw_77") && !bytes.contains("Second_Pw_88"));
    QCOMPARE(runTool({"user", "passwd", "nobody"}, "x\n").code, 1);
}

void TestServiceTool::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList() << QByteArray() << 2 << QByteArray("usage");
    QTest::newRow("unknown command") << QStringList({"user", "remove", "zoe"}) << QByteArray() << 2 << QByteArray("usage");
    QTest::newRow("bad name") << QStringList({"user", "add", "zo e"}) << QByteArray("pw\n") << 1 << QByteArray("bad user name");
    QTest::newRow("name with quote") << QStringList({"user", "add", "a'b"}) << QByteArray("pw\n") << 1 << QByteArray("bad user name");
    QTest::newRow("chinese name") << QStringList({"user", "add", QString::fromUtf8("张三")}) << QByteArray("pw\n") << 1 << QByteArray("bad user name");
    QTest::newRow("empty password") << QStringList({"user", "add", "amy"}) << QByteArray("\n") << 1 << QByteArray("empty password");
    QTest::newRow("no password") << QStringList({"user", "add", "amy"}) << QByteArray() << 1 << QByteArray("empty password");
    QTest::newRow("password with space") << QStringList({"user", "add", "amy"}) << QByteArray("a b\n") << 1 << QByteArray("bad password");
    QTest::newRow("bad seconds") << QStringList({"user", "add", "amy", "--seconds", "-5"}) << QByteArray("pw\n") << 1 << QByteArray("bad number");
    QTest::newRow("huge seconds") << QStringList({"user", "add", "amy", "--seconds", "99999999999999"}) << QByteArray("pw\n") << 1 << QByteArray("bad number");
    QTest::newRow("user exists") << QStringList({"user", "add", "zoe"}) << QByteArray("pw\n") << 1 << QByteArray("already exists");
    QTest::newRow("grant to unknown") << QStringList({"grant", "nobody", "10"}) << QByteArray() << 1 << QByteArray("unknown user");
    QTest::newRow("grant zero") << QStringList({"grant", "zoe", "0"}) << QByteArray() << 1 << QByteArray("bad number");
    QTest::newRow("grant text") << QStringList({"grant", "zoe", "ten"}) << QByteArray() << 1 << QByteArray("bad number");
    QTest::newRow("passwd unknown") << QStringList({"user", "passwd", "nobody"}) << QByteArray("pw\n") << 1 << QByteArray("unknown user");
    QTest::newRow("name of 41 characters") << QStringList({"user", "add", QString(41, 'a')}) << QByteArray("pw\n") << 1 << QByteArray("at most 40");
    QTest::newRow("grant to a name of 41") << QStringList({"grant", QString(41, 'z'), "10"}) << QByteArray() << 1 << QByteArray("at most 40");
    // A refused name is shown escaped: it cannot send codes to the terminal.
    QTest::newRow("name with terminal codes") << QStringList({"user", "add", QString::fromLatin1("x\x1b[2Jy")}) << QByteArray("pw\n") << 1 << QByteArray("\"x\\x1B[2Jy\"");
    QTest::newRow("passwd empty") << QStringList({"user", "passwd", "zoe"}) << QByteArray("\n") << 1 << QByteArray("empty password");
    QTest::newRow("user add with a stray word") << QStringList({"user", "add", "amy", "now"}) << QByteArray("pw\n") << 2 << QByteArray("usage");
    QTest::newRow("serve on no address") << QStringList({"serve", "--bind", "localhost"}) << QByteArray() << 1 << QByteArray("bad address localhost");
    QTest::newRow("serve on a port too high") << QStringList({"serve", "--port", "65536"}) << QByteArray() << 1 << QByteArray("bad port");
    QTest::newRow("serve, option without value") << QStringList({"serve", "--port"}) << QByteArray() << 2 << QByteArray("usage");
    QTest::newRow("serve, unknown option") << QStringList({"serve", "--host", "x"}) << QByteArray() << 2 << QByteArray("usage");
}

void TestServiceTool::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QByteArray, message);
    // The one account the rows can collide with, and the known state that the final listing is
    // compared to.
    QCOMPARE(runTool({"user", "add", "zoe", "--seconds", "50"}, "pw\n").code, 0);
    ToolResult r = runTool(args, input);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QVERIFY(!r.err.contains('\x1b'));
    // Nothing changed.
    QCOMPARE(runTool({"user", "list"}).out, QByteArray("zoe\t50\n"));
}

// Runs the tool so that permission bits hold for it, also when the tests
// run as the superuser (the capabilities that pass them are dropped).
static ToolResult runToolAsUser(const QStringList &args, const QByteArray &input = QByteArray())
{
    if (geteuid() != 0)
        return runTool(args, input);
    QProcess p;
    p.start("setpriv", QStringList{"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", toolPath()} + args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestServiceTool::unwritableStore()
{
    // A plain file where the store's folder should be stops even a
    // superuser; a folder without write permission stops a user.
    QFile plain(m_dir.path() + "/plainfile");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(plain.fileName() + "/service.db"));
    ToolResult r = runTool({"user", "add", "zoe"}, "pw\n");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot open the store"), r.err.constData());
    QCOMPARE(runTool({"user", "list"}).code, 1);
    r = runTool({"code", "list"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot open the store"), r.err.constData());

    const QString folder = m_dir.path() + "/locked";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(folder + "/service.db"));
    r = runToolAsUser({"user", "add", "zoe"}, "pw\n");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot open the store"), r.err.constData());
    QVERIFY(!QFile::exists(folder + "/service.db"));
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Listing writes nothing: a store the user can only read is listed, its
// users and its codes.
void TestServiceTool::readOnlyStoreIsListed()
{
    QCOMPARE(runTool({"user", "add", "zoe", "--seconds", "50"}, "pw\n").code, 0);
    const QString folder = QFileInfo(m_db).absolutePath() + "/ro";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_db, folder + "/service.db"));
    QVERIFY(QFile::setPermissions(folder + "/service.db", QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(folder + "/service.db"));
    const ToolResult list = runToolAsUser({"user", "list"});
    const ToolResult codes = runToolAsUser({"code", "list"});
    const ToolResult grant = runToolAsUser({"grant", "zoe", "5"});
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out, QByteArray("zoe\t50\n"));
    QCOMPARE(codes.code, 0);
    QCOMPARE(codes.out, QByteArray("unused\t0\nused\t0\n"));
    // Writing is still refused, with a message.
    QCOMPARE(grant.code, 1);
    QVERIFY2(grant.err.contains("cannot open the store"), grant.err.constData());
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(m_db));
}

// Grants made at once cannot lift a balance past the cap together: the
// check is part of the write.
void TestServiceTool::grantsAtOnceKeepTheCap()
{
    QCOMPARE(runTool({"user", "add", "zoe", "--seconds", "0"}, "pw\n").code, 0);
    QList<QProcess *> grants;
    for (int i = 0; i < 8; ++i) {
        auto *p = new QProcess(this);
        // start does not wait, so the eight processes overlap. Together they ask for 2,400,000,000
        // seconds.
        p->start(toolPath(), {"grant", "zoe", "300000000"});
        grants << p;
    }
    int granted = 0, refused = 0;
    for (QProcess *p : grants) {
        QVERIFY(p->waitForFinished(60000));
        // A grant that fails for another reason, such as a busy store, counts in neither total, so
        // the sums below catch it.
        if (p->exitCode() == 0)
            ++granted;
        else if (p->readAllStandardError().contains("too many seconds"))
            ++refused;
        delete p;
    }
    // Six grants make 1,800,000,000; a seventh would make 2,100,000,000, past the cap.
    QCOMPARE(granted, 6);
    QCOMPARE(refused, 2);
    QCOMPARE(runTool({"user", "list"}).out, QByteArray("zoe\t1800000000\n"));
    // This reaches 2,000,000,000 exactly, which is still allowed; one second more is refused.
    QCOMPARE(runTool({"grant", "zoe", "200000000"}).code, 0);
    QCOMPARE(runTool({"grant", "zoe", "1"}).code, 1);
}

void TestServiceTool::damagedStore_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("accounts without their columns")
        << QByteArray("ALTER TABLE accounts RENAME TO old; CREATE TABLE accounts(x)") << QStringList{"user", "list"}
        << QByteArray("cannot read the store: ");
    QTest::newRow("codes without their columns")
        << QByteArray("ALTER TABLE codes RENAME TO old; CREATE TABLE codes(x)") << QStringList{"code", "list"}
        << QByteArray("cannot read the store: ");
    QTest::newRow("a password on a damaged store")
        << QByteArray("ALTER TABLE accounts RENAME TO old; CREATE TABLE accounts(name, x)")
        << QStringList{"user", "passwd", "zoe"} << QByteArray("cannot write the store: no such column: hash");
}

// A store whose tables are not what they should be is refused with the
// reason, and the tool says nothing that is not so.
void TestServiceTool::damagedStore()
{
    QFETCH(QByteArray, damage);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QCOMPARE(runTool({"user", "add", "zoe", "--seconds", "50"}, "pw\n").code, 0);
    QCOMPARE(runTool({"code", "add", "ABCD-EFGH-1234", "60"}).code, 0);
    sqlite3 *h = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &h), SQLITE_OK);
    const int rc = sqlite3_exec(h, damage.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(h);
    QCOMPARE(rc, SQLITE_OK);
    const ToolResult r = runTool(args, "pw2\n");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QCOMPARE(r.out, QByteArray());
}

ZELVO_TEST_MAIN(TestServiceTool)
#include "test_servicetool.moc"
