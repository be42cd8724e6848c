// The library's account calls against a private local store: success and
// failure of every call, sign-in life, password change, errnum per thread and
// a store that holds no secret in the clear.
#include "service/zelvoclient.h"
#include "tests/service/servicefixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <sys/stat.h>
#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <sqlite3.h>
#include <thread>

using namespace ServiceFixture;

namespace {

// Signs in on a local handle and returns the session text, or a null QString when the login is
// refused, so callers only test isEmpty(). On refusal nothing runs after the login, which leaves
// errnum as the login set it; passwordChange() reads the 2 from there.
QString signIn(const char *user, const char *password)
{
    char *out = nullptr;
    int h = subtitle_start("local", 30000);
    if (subtitle_login(h, user, password, &out) < 0)
        return QString();
    // The text is copied before the free, because after a successful login the buffer belongs to
    // the caller.
    QString text = QString::fromLatin1(out);
    free(out);
    subtitle_end(h);
    return text;
}

} // namespace

// Qt Test runs the slots in the order of declaration, and they share the store that initTestCase()
// fills. Accounts and passwords therefore carry over: a slot that changes a password does so on a
// user of its own, since many slots sign in as alice with Secret_1. A slot that points
// ZELVO_SERVICE_DB elsewhere has to put the old value back, or the later ones would look for alice
// in the wrong store.
class TestServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void remoteHostFailsEveryCall();
    void errorTexts_data();
    void errorTexts();
    void login_data();
    void login();
    void signInRefusedAfterLogout();
    void passwordChange();
    void balanceAndCostLog();
    void rechargeAddress_data();
    void rechargeAddress();
    void fileFinger();
    void errnumPerThread();
    void storeHoldsNoSecrets();
    void unopenableStore();
    void signInsExpire_data();
    void signInsExpire();
    void looseStoreModesTightened();

private:
    // Holds the store and the files the slots write; QTemporaryDir deletes the folder with its
    // contents when the test object goes.
    QTemporaryDir m_dir;
};

// Runs once before the other slots. The store has to be switched to the temporary folder before
// the first addUser(), so that the accounts land there.
void TestServiceClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useFreshStore(m_dir.path());
    QVERIFY(addUser("alice", "Secret_1"));
    QVERIFY(addUser("Bob@home", "pw2", 120));
}

// Walks through the session calls with a handle for a host other than "local"; each has to fail
// with 1. errnum is set back to 0 between these calls, since a 1 left by the call before would
// otherwise pass for the answer of the next.
void TestServiceClient::remoteHostFailsEveryCall()
{
    const int h = subtitle_start("service.example.org", 30000);
    // Starts as a non-null junk pointer, so the comparison with nullptr below proves that the
    // failing login itself cleared it. It must not be read or freed.
    char *out = reinterpret_cast<char *>(1);
    char buffer[4096] = {};
    QVERIFY(subtitle_login(h, "alice", "Secret_1", &out) < 0);
    QCOMPARE(errnum, 1);
    QCOMPARE(out, nullptr);
    errnum = 0;
    QVERIFY(subtitle_logout(h, "x") < 0);
    QCOMPARE(errnum, 1);
    errnum = 0;
    QVERIFY(subtitle_update(h, "alice", "Secret_1", "x") < 0);
    QCOMPARE(errnum, 1);
    errnum = 0;
    QVERIFY(subtitle_balance(h, "x", &out) < 0);
    QCOMPARE(errnum, 1);
    errnum = 0;
    QVERIFY(subtitle_costlog(h, "x", 0, 200, &out) < 0);
    QCOMPARE(errnum, 1);
    errnum = 0;
    // The session "x" is made up too and would give 3 on a local handle. The 1 shows that the host
    // is judged before the sign-in and the files.
    QVERIFY(subtitle_audio(h, "alice", "x", "a.wav", nullptr, nullptr, &out) < 0);
    QCOMPARE(errnum, 1);
    QCOMPARE(fromLocal(subtitle_strerror(errnum)), QString::fromUtf8("无法连接服务"));
    // A handle that was never started is not a local one either.
    QVERIFY(subtitle_balance(0, "x", &out) < 0);
    QCOMPARE(errnum, 1);
    // Ending any handle succeeds and clears errnum.
    QCOMPARE(subtitle_end(h), 0);
    QCOMPARE(errnum, 0);
    // The recharge address needs no handle.
    QCOMPARE(subtitle_alipay("x", "alice", buffer), 0);
}

// Pins each error number to its text. The numbers are part of the interface, as other tests
// compare errnum with them directly. A new error needs its text at the end of the array, a higher
// loop bound and a new number for the row that now tests 12 as unknown.
void TestServiceClient::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    const char *texts[] = {"无法连接服务", "用户名或密码错误", "登录已失效，请重新登录", "原密码错误",
                           "剩余时长不足", "音频文件无法读取", "文本文件无法读取", "媒体文件无法打开",
                           "处理失败", "任务已取消", "未安装语音识别模型"};
    // Error numbers start at 1 and the array at 0: i = 4 makes the row "5", which expects error 5
    // to read "剩余时长不足".
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%d", i + 1) << i + 1 << QString::fromUtf8(texts[i]);
    // Zero, a negative number and the first number past the table test both ends of the lookup,
    // and all three expect the same fallback text.
    QTest::newRow("0") << 0 << QString::fromUtf8("未知错误");
    QTest::newRow("-2") << -2 << QString::fromUtf8("未知错误");
    QTest::newRow("12") << 12 << QString::fromUtf8("未知错误");
}

// Compares twice: the decoded text shows that the right message was chosen, the raw bytes show
// that it was encoded as the interface promises.
void TestServiceClient::errorTexts()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    const char *local = subtitle_strerror(error);
    QCOMPARE(fromLocal(local), text);
    // The texts are in the local code page, not UTF-8.
    QCOMPARE(QByteArray(local), toLocal(text));
}

// Each refused row differs from a valid account in one respect, such as the last digit or the case
// of one letter. Names and passwords are byte arrays, so they reach the C interface exactly as
// written here.
void TestServiceClient::login_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("right") << QByteArray("alice") << QByteArray("Secret_1") << true;
    QTest::newRow("other user") << QByteArray("Bob@home") << QByteArray("pw2") << true;
    QTest::newRow("wrong password") << QByteArray("alice") << QByteArray("Secret_2") << false;
    QTest::newRow("case of password") << QByteArray("alice") << QByteArray("secret_1") << false;
    QTest::newRow("unknown user") << QByteArray("carol") << QByteArray("Secret_1") << false;
    QTest::newRow("name is case-sensitive") << QByteArray("Alice") << QByteArray("Secret_1") << false;
    QTest::newRow("empty password") << QByteArray("alice") << QByteArray("") << false;
    QTest::newRow("question marks") << QByteArray("??") << QByteArray("Secret_1") << false;
    // Pasted into an SQL text, the quote in this name would end the literal and the OR would make
    // the condition true for every account. The refusal shows that the name is compared as plain
    // text.
    QTest::newRow("quote in name") << QByteArray("alice' OR '1'='1") << QByteArray("x") << false;
}

void TestServiceClient::login()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, ok);
    const int h = subtitle_start("local", 30000);
    char *out = nullptr;
    // 77 is a value that neither branch expects, so the 0 after a success and the 2 after a
    // refusal must both have been written by this call.
    errnum = 77;
    const int r = subtitle_login(h, user.constData(), password.constData(), &out);
    if (ok) {
        QCOMPARE(r, 0);
        QCOMPARE(errnum, 0);
        QVERIFY(out);
        // A session is 64 lower-case hex digits, that is 256 bits. The exact form matters:
        // storeHoldsNoSecrets() and signInsExpire() hash this very text to find its row in the
        // store.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(out)).hasMatch());
        free(out);
    } else {
        // A wrong password and an unknown user are told apart by nothing.
        QVERIFY(r < 0);
        QCOMPARE(errnum, 2);
        QCOMPARE(out, nullptr);
        QCOMPARE(fromLocal(subtitle_strerror(errnum)), QString::fromUtf8("用户名或密码错误"));
    }
}

// Two sign-ins of one user are independent: the first is logged out and refused from then on,
// while the second goes on working.
void TestServiceClient::signInRefusedAfterLogout()
{
    const QString first = signIn("alice", "Secret_1");
    const QString second = signIn("alice", "Secret_1");
    QVERIFY(!first.isEmpty());
    // Each login makes a new session. If the second returned the first one's text, the logout
    // below would end both.
    QVERIFY(first != second);
    const QByteArray s1 = first.toLatin1(), s2 = second.toLatin1();
    const int h = subtitle_start("local", 30000);
    char *out = nullptr;
    // Shows that the session works before the logout, so the refusals after it can only come from
    // the logout.
    QCOMPARE(subtitle_balance(h, s1.constData(), &out), 0);
    QCOMPARE(subtitle_logout(h, s1.constData()), 0);
    QCOMPARE(errnum, 0);
    QVERIFY(subtitle_balance(h, s1.constData(), &out) < 0);
    QCOMPARE(errnum, 3);
    QVERIFY(subtitle_costlog(h, s1.constData(), 0, 200, &out) < 0);
    QCOMPARE(errnum, 3);
    // Logging out a second time is an error like any other use of an ended session, not a silent
    // success.
    QVERIFY(subtitle_logout(h, s1.constData()) < 0);
    QCOMPARE(errnum, 3);
    QCOMPARE(fromLocal(subtitle_strerror(errnum)), QString::fromUtf8("登录已失效，请重新登录"));
    // The other sign-in of the same user lives on.
    QCOMPARE(subtitle_balance(h, s2.constData(), &out), 0);
    // Made-up texts are refused the same way.
    for (const char *bad : {"", "0000", "not hex at all"}) {
        // The three texts are an empty one, one with valid hex digits but far too short, and one
        // that is not hex. None gets an error of its own.
        QVERIFY(subtitle_balance(h, bad, &out) < 0);
        QCOMPARE(errnum, 3);
    }
    // A null session pointer is answered with the same error as an unknown session, so callers
    // need not check for it first.
    QVERIFY(subtitle_balance(h, nullptr, &out) < 0);
    QCOMPARE(errnum, 3);
}

// Works on a user of its own, as the password it ends with differs from the one it starts with.
void TestServiceClient::passwordChange()
{
    QVERIFY(addUser("dave", "old_pw"));
    // Taken before the change and used again at the very end, to see whether an open session
    // survives the new password.
    const QByteArray session = signIn("dave", "old_pw").toLatin1();
    QVERIFY(!session.isEmpty());
    const int h = subtitle_start("local", 30000);
    QVERIFY(subtitle_update(h, "dave", "wrong", "new_pw") < 0);
    QCOMPARE(errnum, 4);
    QCOMPARE(fromLocal(subtitle_strerror(errnum)), QString::fromUtf8("原密码错误"));
    // An unknown user gets the same 4 as a wrong old password, so the answer does not tell whether
    // the account exists.
    QVERIFY(subtitle_update(h, "nobody", "old_pw", "new_pw") < 0);
    QCOMPARE(errnum, 4);
    QVERIFY(subtitle_update(h, "dave", "old_pw", "") < 0);
    // Only the failure is fixed here, not its number: any positive errnum will do for an empty new
    // password.
    QVERIFY(errnum > 0);
    QVERIFY(!signIn("dave", "old_pw").isEmpty()); // nothing changed so far
    QCOMPARE(subtitle_update(h, "dave", "old_pw", "new_pw"), 0);
    QCOMPARE(errnum, 0);
    // The refused login inside signIn() leaves errnum at 2, which the next line reads.
    QVERIFY(signIn("dave", "old_pw").isEmpty());
    QCOMPARE(errnum, 2);
    QVERIFY(!signIn("dave", "new_pw").isEmpty());
    // A password change keeps the login.
    char *out = nullptr;
    QCOMPARE(subtitle_balance(h, session.constData(), &out), 0);
}

// The starting time and the two grants are each one entry in the record: 600 + 45 + 5 gives the
// balance of 650 and three lines.
void TestServiceClient::balanceAndCostLog()
{
    QVERIFY(addUser("erin", "pw", 600));
    QCOMPARE(runTool({"grant", "erin", "45"}).code, 0);
    QCOMPARE(runTool({"grant", "erin", "5"}).code, 0);
    const QByteArray session = signIn("erin", "pw").toLatin1();
    const int h = subtitle_start("local", 30000);
    char *out = nullptr;
    QCOMPARE(subtitle_balance(h, session.constData(), &out), 0);
    subtitle_end(h);
    QCOMPARE(QByteArray(out), QByteArray("650")); // still readable after the end

    QCOMPARE(subtitle_costlog(h, session.constData(), 0, 200, &out), 0);
    const QStringList lines = QString::fromLatin1(out).split('\n');
    // Line breaks stand between the entries only. One after the last entry would make split()
    // return a fourth, empty part.
    QCOMPARE(lines.size(), 3);
    // An entry is the time, the sign, a fixed 0.00 and the seconds. "+" marks time added; the
    // charge of a job has "-" in the same place.
    const QRegularExpression line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\+,0\\.00,(\\d+)$");
    QStringList seconds;
    for (const QString &l : lines) {
        const auto m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        seconds << m.captured(1);
    }
    QCOMPARE(seconds, QStringList({"600", "45", "5"})); // oldest first

    // The newest `count` from `first`, still oldest first.
    QCOMPARE(subtitle_costlog(h, session.constData(), 0, 2, &out), 0);
    QVERIFY(QByteArray(out).endsWith(",45\n") == false);
    // Of 600, 45 and 5 the newest two are 45 and 5, and the older of them comes first, so the text
    // ends with ",5".
    QCOMPARE(QString::fromLatin1(out).split('\n').size(), 2);
    QVERIFY(QByteArray(out).endsWith(",5"));
    // `first` counts back from the newest entry: 1 skips the 5, and a count of 1 then yields the
    // 45 alone.
    QCOMPARE(subtitle_costlog(h, session.constData(), 1, 1, &out), 0);
    QVERIFY(QByteArray(out).endsWith(",+,0.00,45"));
    // Starting past the end, as with 5 of three entries, is no error. The call succeeds with an
    // empty text, and so does a count of 0 below.
    QCOMPARE(subtitle_costlog(h, session.constData(), 5, 10, &out), 0);
    QCOMPARE(QByteArray(out), QByteArray());
    QCOMPARE(subtitle_costlog(h, session.constData(), 0, 0, &out), 0);
    QCOMPARE(QByteArray(out), QByteArray());
}

// Pairs a host setting with the address expected from it. A plain host, with or without a port, is
// put into the fixed form; the other rows expect an empty address.
void TestServiceClient::rechargeAddress_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("host") << QByteArray("shop.example.com") << QByteArray("http://shop.example.com/recharge.dovx");
    QTest::newRow("with port") << QByteArray("127.0.0.1:8080") << QByteArray("http://127.0.0.1:8080/recharge.dovx");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    // With the fixed path appended, this value would bring its own path and turn the real one into
    // a query value. A setting that is more than host and port yields no address at all.
    QTest::newRow("path smuggled in") << QByteArray("evil.example/x?y=") << QByteArray("");
}

void TestServiceClient::rechargeAddress()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, address);
    // The value changes from row to row within one process, so the library has to read the
    // variable anew and must not keep the first one it saw.
    qputenv("ZELVO_PRODUCT_HOST", host);
    const QByteArray session = signIn("alice", "Secret_1").toLatin1();
    char buffer[4096] = {};
    QCOMPARE(subtitle_alipay(session.constData(), "alice", buffer), 0);
    // Unset before the comparisons below, because a failing QCOMPARE returns at once and would
    // leave the host set for later slots.
    qunsetenv("ZELVO_PRODUCT_HOST");
    QCOMPARE(QByteArray(buffer), address);
    // The call is given the session but must not put it into the address, which is plain http.
    QVERIFY(!QByteArray(buffer).contains(session));
}

// The fingerprint has to be the same for the same file, differ for a changed one and fail cleanly
// when there is nothing to read.
void TestServiceClient::fileFinger()
{
    const QString a = m_dir.path() + "/a.bin", b = m_dir.path() + "/b.bin";
    // 3 << 20 is 3145728 bytes. The second file differs only in the byte at 3145718, so a
    // fingerprint taken from the start of the file alone would not tell the two apart.
    QByteArray big(3 << 20, 'x');
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::WriteOnly) && fa.write(big) == big.size());
    // Closing writes out what Qt still buffers; file_finger() gets only the path and reads what is
    // on disk.
    fa.close();
    big[big.size() - 10] = 'y'; // differs only near the end
    QVERIFY(fb.open(QIODevice::WriteOnly) && fb.write(big) == big.size());
    fb.close();
    char *fa1 = file_finger(QFile::encodeName(a).constData());
    char *fa2 = file_finger(QFile::encodeName(a).constData());
    char *fb1 = file_finger(QFile::encodeName(b).constData());
    QVERIFY(fa1 && fa2 && fb1);
    QCOMPARE(QByteArray(fa1), QByteArray(fa2));
    QVERIFY(QByteArray(fa1) != QByteArray(fb1));
    QCOMPARE(QByteArray(fa1).size(), 64);
    // Each call returns a buffer of its own that the caller frees, also when the same file is
    // asked for twice.
    free(fa1);
    free(fa2);
    free(fb1);
    QCOMPARE(file_finger(QFile::encodeName(m_dir.path() + "/missing.mp4").constData()), nullptr);
    QCOMPARE(errnum, 8);
    QCOMPARE(file_finger(nullptr), nullptr);
    QCOMPARE(errnum, 8);
}

void TestServiceClient::errnumPerThread()
{
    // Three threads call at once, each expecting its own error number after
    // every call; a shared errnum would show another thread's number.
    const QByteArray session = signIn("alice", "Secret_1").toLatin1();
    QVERIFY(!session.isEmpty());
    // Counts the workers that have not finished and makes them end in a fixed order: the first
    // after its 6 calls, the second once the count is below 3, the third once it is below 2. Each
    // of the last two makes at least 20 calls, so they overlap with the ones before them.
    std::atomic<int> running{3};
    // Workers count mismatches instead of using QCOMPARE. A failing QCOMPARE would return from the
    // lambda before it lowers `running`, and the other loops would wait for ever.
    std::atomic<int> wrong{0};
    std::atomic<int> calls[3] = {{0}, {0}, {0}};
    auto loginFails = [&] { // errnum 2
        for (int i = 0; i < 6; ++i) {
            char *out = nullptr;
            int h = subtitle_start("local", 30000);
            if (subtitle_login(h, "alice", "not_it", &out) >= 0 || errnum != 2)
                ++wrong;
            ++calls[0];
        }
        --running;
    };
    auto signInFails = [&] { // errnum 3
        while (running.load() == 3 || calls[1] < 20) {
            char *out = nullptr;
            int h = subtitle_start("local", 30000);
            if (subtitle_balance(h, "0123", &out) >= 0 || errnum != 3)
                ++wrong;
            ++calls[1];
        }
        --running;
    };
    auto succeeds = [&] { // errnum 0, broken by a remote call now and then (1)
        int i = 0;
        while (running.load() >= 2 || calls[2] < 20) {
            char *out = nullptr;
            // Every third call, at i = 3, 6, 9 and so on, goes to a remote host. errnum thus
            // switches between 1 and 0 within this thread too, and a success must clear the 1
            // before it.
            const bool remote = ++i % 3 == 0;
            int h = subtitle_start(remote ? "elsewhere" : "local", 30000);
            int r = subtitle_balance(h, session.constData(), &out);
            if (remote ? (r >= 0 || errnum != 1) : (r != 0 || errnum != 0))
                ++wrong;
            ++calls[2];
        }
        --running;
    };
    std::thread t1(loginFails), t2(signInFails), t3(succeeds);
    t1.join();
    t2.join();
    t3.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(calls[0].load(), 6);
    QVERIFY(calls[1] >= 20 && calls[2] >= 20);
}

// Sends two passwords and two sessions through a store of its own, then searches the raw bytes of
// its files for them.
void TestServiceClient::storeHoldsNoSecrets()
{
    const QString path = m_dir.path() + "/secrets/service.db";
    const QByteArray oldDb = qgetenv("ZELVO_SERVICE_DB");
    useFreshStore(m_dir.path() + "/secrets");
    const QByteArray passwords[] = {"Clear_Text_Pw_1", "Clear_Text_Pw_2"};
    QVERIFY(addUser("frank", QString::fromLatin1(passwords[0])));
    // A connection held open keeps the write-ahead log in place, so the test
    // sees what the log holds as well.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // sqlite3_open() does not read the file yet; the first statement does. Only then does this
    // connection count as a user of the log, which SQLite removes when the last connection closes.
    sqlite3_exec(db, "SELECT count(*) FROM accounts", nullptr, nullptr, nullptr);
    const QByteArray session = signIn("frank", passwords[0].constData()).toLatin1();
    QVERIFY(!session.isEmpty());
    const int h = subtitle_start("local", 30000);
    QCOMPARE(subtitle_update(h, "frank", passwords[0].constData(), passwords[1].constData()), 0);
    const QByteArray second = signIn("frank", passwords[1].constData()).toLatin1();
    QVERIFY(!second.isEmpty());
    // Without the log on disk the search below would miss what was written last.
    QVERIFY(QFile::exists(path + "-wal"));

    QByteArray bytes;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(path + suffix);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    // An empty buffer contains no secret either, so the checks below mean something only if bytes
    // were read.
    QVERIFY(bytes.size() > 0);
    // The upper-case form covers a session written as hex in the other case.
    for (const QByteArray &secret : {passwords[0], passwords[1], session, second, session.toUpper()})
        QVERIFY2(!bytes.contains(secret), secret.constData());
    // What it holds is the digest of the sign-in and an argon2id hash.
    const QByteArray digest = QCryptographicHash::hash(session, QCryptographicHash::Sha256).toHex();
    // The digest is taken over the 64 hex digits as text, not over the bytes they stand for.
    QVERIFY(bytes.contains(digest));
    QVERIFY(bytes.contains("$argon2id$"));
    sqlite3_close(db);

    // The store's folder and file are the user's alone.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    qputenv("ZELVO_SERVICE_DB", oldDb);
}

// A store that cannot be opened counts as a service that cannot be reached: errnum is 1, as for a
// remote host, and not 2, which would blame the password.
void TestServiceClient::unopenableStore()
{
    const QByteArray oldDb = qgetenv("ZELVO_SERVICE_DB");
    // A plain file where the store's folder should be.
    QFile plain(m_dir.path() + "/plainfile");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path leads through a regular file, so no folder can be made there and no database
    // opened.
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(plain.fileName() + "/service.db"));
    char *out = nullptr;
    const int h = subtitle_start("local", 30000);
    QVERIFY(subtitle_login(h, "alice", "Secret_1", &out) < 0);
    QCOMPARE(errnum, 1);
    qputenv("ZELVO_SERVICE_DB", oldDb);
    // The failure must not stick: with the old path back, the next login works in the same
    // process.
    QVERIFY(!signIn("alice", "Secret_1").isEmpty());
}

namespace {
// Runs one statement on the store.
bool storeExec(const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(qgetenv("ZELVO_SERVICE_DB").constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite may hand out a connection even when opening failed, so it is closed on every path;
    // closing a null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Returns the first column of the first row, or -1 if a step fails or there is no row. The callers
// cannot mistake the -1 for a pass: one expects a count of 0, the other subtracts the value from
// the current time and wants a small difference.
qint64 storeNumber(const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    qint64 v = -1;
    if (sqlite3_open(qgetenv("ZELVO_SERVICE_DB").constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    // The statement has to go first, as sqlite3_close() refuses to close a connection that still
    // has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}
} // namespace

// The rows lie one day on either side of the limit of 30, so the time the test itself takes cannot
// tip a result.
void TestServiceClient::signInsExpire_data()
{
    QTest::addColumn<int>("createdDaysAgo");
    QTest::addColumn<int>("usedDaysAgo"); // -1: never used since the login
    QTest::addColumn<bool>("valid");
    QTest::newRow("new") << 0 << -1 << true;
    QTest::newRow("29 days, never used") << 29 << -1 << true;
    QTest::newRow("31 days, never used") << 31 << -1 << false;
    // Created long before the limit but used within it: the last use decides, not the login.
    QTest::newRow("90 days, used 29 days ago") << 90 << 29 << true;
    QTest::newRow("90 days, used 31 days ago") << 90 << 31 << false;
}

// A sign-in that nobody has used for 30 days is no longer valid (and gone
// from the store); using one keeps it alive.
void TestServiceClient::signInsExpire()
{
    QFETCH(int, createdDaysAgo);
    QFETCH(int, usedDaysAgo);
    QFETCH(bool, valid);
    const QByteArray session = signIn("alice", "Secret_1").toLatin1();
    QVERIFY(!session.isEmpty());
    const QByteArray digest = QCryptographicHash::hash(session, QCryptographicHash::Sha256).toHex();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // 0 stands for a session not used since its login. Otherwise the days become seconds: 29 days
    // put the last use 2505600 s before now.
    const qint64 used = usedDaysAgo < 0 ? 0 : now - qint64(usedDaysAgo) * 86400;
    // Moves the row's times back instead of waiting. The digest has only hex digits, so it can be
    // put between quotes as it is.
    QVERIFY(storeExec("UPDATE signins SET created = " + QByteArray::number(now - qint64(createdDaysAgo) * 86400)
                      + ", used = " + QByteArray::number(used) + " WHERE digest = '" + digest + "'"));
    char *out = nullptr;
    const int rc = subtitle_balance(subtitle_start("local", 30000), session.constData(), &out);
    QCOMPARE(rc == 0, valid);
    const QByteArray where = " FROM signins WHERE digest = '" + digest + "'";
    if (valid) {
        // For the session last used 29 days ago this holds only if the balance call has renewed
        // `used`. The hour of slack accepts a recent time that was not written again. With two
        // arguments, max() is SQLite's per-row function.
        QVERIFY(now - storeNumber("SELECT max(created, used)" + where) < 3601);
    } else {
        QCOMPARE(errnum, 3);
        // The refused call also deleted the row; it did not just skip it.
        QCOMPARE(storeNumber("SELECT count(*)" + where), qint64(0));
    }
}

// A store copied in with loose modes is made the user's alone again.
void TestServiceClient::looseStoreModesTightened()
{
    const QByteArray path = qgetenv("ZELVO_SERVICE_DB");
    const QByteArray folder = QFileInfo(QFile::decodeName(path)).absolutePath().toLocal8Bit();
    // Loosens the file to group write and world read, and the folder to world access, so the test
    // starts from modes that are known to be wrong.
    QCOMPARE(::chmod(path.constData(), 0664), 0);
    QCOMPARE(::chmod(folder.constData(), 0755), 0);
    // A login opens the store, and that has to be enough to tighten both modes.
    QVERIFY(!signIn("alice", "Secret_1").isEmpty());
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(::stat(folder.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

ZELVO_TEST_MAIN(TestServiceClient)
#include "test_serviceclient.moc"
