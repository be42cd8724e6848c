// The account tool zelvo-service: its commands and how it refuses bad input.
#include "tests/service/servicefixture.h"

#include <sqlite3.h>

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

private:
    QTemporaryDir m_dir;
    QString m_db;
};

void TestServiceTool::init()
{
    QVERIFY(m_dir.isValid());
    m_db = useFreshStore(m_dir.path(), QString("%1.db").arg(QTest::currentTestFunction()));
}

// The "+" entries of the record, as "name:seconds".
static QStringList plusEntries(const QString &db)
{
    QStringList out;
    sqlite3 *h = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open(QFile::encodeName(db).constData(), &h) == SQLITE_OK
        && sqlite3_prepare_v2(h, "SELECT name, seconds FROM costlog WHERE sign = '+' ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString("%1:%2").arg(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                       .arg(sqlite3_column_int64(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

void TestServiceTool::addListGrant()
{
    QCOMPARE(runTool({"user", "add", "zoe"}, "pw_1\n").code, 0);
    QCOMPARE(runTool({"user", "add", "Yan@x", "--seconds", "90"}, "pw_2\n").code, 0);
    QCOMPARE(runTool({"user", "add", "nil", "--seconds", "0"}, "pw_3\n").code, 0);
    ToolResult list = runTool({"user", "list"});
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out, QByteArray("Yan@x\t90\nnil\t0\nzoe\t36000\n"));
    ToolResult grant = runTool({"grant", "Yan@x", "30"});
    QCOMPARE(grant.code, 0);
    QVERIFY(runTool({"user", "list"}).out.startsWith("Yan@x\t120\n"));
    // The starting time and every grant are "+" entries; no entry for zero.
    QCOMPARE(plusEntries(m_db), QStringList({"zoe:36000", "Yan@x:90", "Yan@x:30"}));
}

void TestServiceTool::passwordChange()
{
    QCOMPARE(runTool({"user", "add", "zoe"}, "First_Pw_77\n").code, 0);
    QFile db(m_db);
    QCOMPARE(runTool({"user", "passwd", "zoe"}, "Second_Pw_88\r\n").code, 0);
    // The tool's hash is the one the library checks: see test_serviceclient.
    QVERIFY(db.open(QIODevice::ReadOnly));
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
    QTest::newRow("passwd empty") << QStringList({"user", "passwd", "zoe"}) << QByteArray("\n") << 1 << QByteArray("empty password");
}

void TestServiceTool::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QByteArray, message);
    QCOMPARE(runTool({"user", "add", "zoe", "--seconds", "50"}, "pw\n").code, 0);
    ToolResult r = runTool(args, input);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), r.err.constData());
    // Nothing changed.
    QCOMPARE(runTool({"user", "list"}).out, QByteArray("zoe\t50\n"));
}

void TestServiceTool::unwritableStore()
{
    // A plain file where the store's folder should be stops even a
    // superuser; a folder without write permission stops everyone else.
    QFile plain(m_dir.path() + "/plainfile");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(plain.fileName() + "/service.db"));
    ToolResult r = runTool({"user", "add", "zoe"}, "pw\n");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot open the store"), r.err.constData());
    QCOMPARE(runTool({"user", "list"}).code, 1);

    const QString folder = m_dir.path() + "/locked";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(folder + "/service.db"));
    r = runTool({"user", "add", "zoe"}, "pw\n");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFile::exists(folder + "/service.db"))
        QSKIP("running with rights that ignore folder permissions");
    QCOMPARE(r.code, 1);
}

ZELVO_TEST_MAIN(TestServiceTool)
#include "test_servicetool.moc"
