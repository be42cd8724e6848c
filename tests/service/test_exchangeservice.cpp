// The local exchange web service (`zelvo-service serve`) and its codes
// (`zelvo-service code add/list`): a code credits once and only for a known
// user, every refusal reads the same, other paths and methods are refused,
// eight clients redeeming one code at once credit it once, and a thousand
// malformed requests and slow clients leave it answering.
#include "tests/service/exchangefixture.h"
#include "tests/service/servicefixture.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace {

// The match is exact: the tests expect 404 for "/" and for this path with one more letter.
const QByteArray kPath = "/codeWebService/interfaceDoCharge.corvane";
// A refusal comes with status 200 as well, so only the body tells it from a success, and it does
// not say whether the user or the code was at fault.
const QString kRefusal = QStringLiteral("兑换失败：兑换码无效或已使用");

struct Reply {
    int status = 0; // 0: no answer
    QString body;
};

// Splits a raw answer at the first blank line. Anything that does not start as HTTP/1.x or has no
// complete header keeps status 0, which callers count as no answer. The body is taken as it came,
// without a look at its declared length.
Reply parse(const QByteArray &raw)
{
    Reply r;
    const int end = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.") || end < 0)
        return r;
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at offset 9.
    r.status = raw.mid(9, 3).toInt();
    r.body = QString::fromUtf8(raw.mid(end + 4));
    return r;
}

// Sends the bytes on a new connection and reads until the server closes it.
QByteArray exchangeRaw(int port, const QByteArray &bytes, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(bytes);
    QByteArray in;
    QElapsedTimer clock;
    clock.start();
    // Ends when the server closes the connection or the time is up. In the second case the bytes
    // read so far are still returned, so a partial answer reaches parse().
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        // Short waits let the loop look at the connection state and the clock again; the call also
        // drives the socket, as no event loop runs here.
        socket.waitForReadyRead(100);
        in += socket.readAll();
    }
    in += socket.readAll();
    return in;
}

// "Connection: close" makes the server end the connection after its answer. Without it
// exchangeRaw() could wait out its whole timeout on a connection kept open.
QByteArray getRequest(const QByteArray &target, const QByteArray &method = "GET")
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The id goes into the request line unchanged, so the caller must percent-encode whatever needs
// it.
Reply redeem(int port, const QByteArray &id)
{
    return parse(exchangeRaw(port, getRequest(kPath + "?id=" + id)));
}

// Asks the account tool in a process of its own, so the figure comes from the store and not from
// what the server says. Lines have the form name, tab, seconds; an unlisted user gives -1, which
// cannot be taken for an empty balance.
qint64 balanceOf(const QString &user)
{
    const ServiceFixture::ToolResult r = ServiceFixture::runTool({"user", "list"});
    for (const QByteArray &line : r.out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 2 && QString::fromLatin1(f[0]) == user)
            return f[1].toLongLong();
    }
    return -1;
}

// Gives two lines, the number of unused codes and the number of used ones, for example
// "unused\t1\nused\t0\n".
QByteArray codeList()
{
    return ServiceFixture::runTool({"code", "list"}).out;
}

} // namespace

class TestExchangeService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void codeTool_data();
    void codeTool();
    void redeemOnce();
    void refusals_data();
    void refusals();
    void pathsAndMethods();
    void concurrentRedemptionsCreditOnce();
    void survivesMalformedRequests();
    void idleClientIsDropped();
    void storeThatCannotOpen();
};

// Runs before each test and each data row. Every round gets its own store with one user, alice,
// who has 100 seconds; the balances expected below build on that 100.
void TestExchangeService::init()
{
    // The counter is static so that it goes on from round to round and no two rounds share a
    // folder.
    static int round = 0;
    ServiceFixture::useFreshStore(qEnvironmentVariable("APPDATA") + "/store" + QString::number(++round));
    QVERIFY(ServiceFixture::addUser("alice", "pw_alice", 100));
}

// Exit code 0 means the code was stored, 1 that a value was refused, and 2 that an argument is
// missing. The rows sit on the limits: four characters pass, three and 65 do not.
void TestExchangeService::codeTool_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("good") << QStringList{"code", "add", "ABCD-1234", "1800"} << 0;
    QTest::newRow("shortest") << QStringList{"code", "add", "abcd", "1"} << 0;
    QTest::newRow("too short") << QStringList{"code", "add", "abc", "60"} << 1;
    QTest::newRow("too long") << QStringList{"code", "add", QString(65, 'a'), "60"} << 1;
    QTest::newRow("bad character") << QStringList{"code", "add", "ab#cd", "60"} << 1;
    QTest::newRow("zero seconds") << QStringList{"code", "add", "ABCD-1", "0"} << 1;
    // A number in exponent form is refused, not read as 1000 or cut to 1.
    QTest::newRow("bad seconds") << QStringList{"code", "add", "ABCD-1", "1e3"} << 1;
    QTest::newRow("missing seconds") << QStringList{"code", "add", "ABCD-1"} << 2;
}

void TestExchangeService::codeTool()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QCOMPARE(ServiceFixture::runTool(args).code, code);
    // A refused call must leave the store without any code, not just report an error.
    QCOMPARE(codeList(), QByteArray(code == 0 ? "unused\t1\nused\t0\n" : "unused\t0\nused\t0\n"));
    if (code == 0) {
        // The same code twice is refused; the store keeps no code text.
        QCOMPARE(ServiceFixture::runTool(args).code, 1);
        QFile store(qEnvironmentVariable("ZELVO_SERVICE_DB"));
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(!store.readAll().contains(args[2].toLatin1()));
    }
}

// Redeems one code twice through the same server. The first call credits alice, and the second
// must change neither her balance nor the code counts.
void TestExchangeService::redeemOnce()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026", "1830"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    const Reply first = redeem(server.port(), "alice,Gift-2026");
    QCOMPARE(first.status, 200);
    // The message gives whole minutes, 1830 / 60 = 30, while the account gets all 1830 seconds:
    // 100 + 1830 = 1930.
    QCOMPARE(first.body, QStringLiteral("兑换成功！\n您已获得30分钟使用时长"));
    QCOMPARE(balanceOf("alice"), qint64(100 + 1830));
    const Reply second = redeem(server.port(), "alice,Gift-2026");
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, kRefusal);
    QCOMPARE(balanceOf("alice"), qint64(100 + 1830));
    QCOMPARE(codeList(), QByteArray("unused\t0\nused\t1\n"));
    // SIGTERM must lead to an orderly end; stop() gives -1 if the process was killed or crashed.
    QCOMPARE(server.stop(), 0);
}

void TestExchangeService::refusals_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("unknown user") << QByteArray("id=nobody,Gift-2026");
    QTest::newRow("unknown code") << QByteArray("id=alice,Other-1");
    QTest::newRow("empty code") << QByteArray("id=alice,");
    QTest::newRow("no comma") << QByteArray("id=alice");
    QTest::newRow("no id") << QByteArray("x=alice,Gift-2026");
    // The empty value makes refusals() send the bare path without a question mark.
    QTest::newRow("no query") << QByteArray();
    // The space arrives decoded as part of the code and is not trimmed away, so the code does not
    // match.
    QTest::newRow("code with spaces") << QByteArray("id=alice,%20Gift-2026");
    QTest::newRow("code in other case") << QByteArray("id=alice,GIFT-2026");
    // Code that treats the decoded value as a C string would stop at the NUL and see plain
    // "alice", a known user. The row makes sure the whole value is compared.
    QTest::newRow("user with a NUL") << QByteArray("id=alice%00x,Gift-2026");
    QTest::newRow("code with a NUL") << QByteArray("id=alice,Gift-2026%00");
    // The first id decides, even when it is empty; the valid second one must not be used instead.
    QTest::newRow("two ids, first empty") << QByteArray("id=&id=alice,Gift-2026");
}

void TestExchangeService::refusals()
{
    QFETCH(QByteArray, query);
    // A valid code is in the store for each row, so the refusal comes from the query alone. The
    // count at the end shows that a refused request does not use the code up.
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026", "600"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    const Reply r = parse(exchangeRaw(server.port(), getRequest(query.isEmpty() ? kPath : kPath + "?" + query)));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, kRefusal);
    QCOMPARE(balanceOf("alice"), qint64(100));
    QCOMPARE(codeList(), QByteArray("unused\t1\nused\t0\n"));
}

void TestExchangeService::pathsAndMethods()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026", "600"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest("/"))).status, 404);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "x?id=alice,Gift-2026"))).status, 404);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "?id=alice,Gift-2026", "POST"))).status, 405);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "?id=alice,Gift-2026", "DELETE"))).status, 405);
    // The refused requests named a valid user and code, so an unchanged balance shows that they
    // were turned away before any redemption. The code is still unused for the GET that follows.
    QCOMPARE(balanceOf("alice"), qint64(100));
    // Percent-encoded, as the program sends it.
    const Reply r = redeem(server.port(), "%61lice%2CGift%2D2026");
    // %61, %2C and %2D decode to "a", the comma and the hyphen, so this is the plain request
    // again. 600 seconds make 10 minutes.
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得10分钟使用时长"));
}

// Eight different users ask for the same code at the same time. Whoever wins, there must be one
// success, seven refusals and one credit in total.
void TestExchangeService::concurrentRedemptionsCreditOnce()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Race-0001", "3600"}).code, 0);
    for (int i = 0; i < 7; ++i)
        QVERIFY(ServiceFixture::addUser(QString("racer%1").arg(i), "pw_racer"));
    ExchangeServer server;
    QVERIFY(server.start());
    // Eight connections, all requests written before any answer is read.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 8; ++i) {
        sockets.emplace_back(new QTcpSocket);
        sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
    }
    // All connections are up before the first request is written, so the requests reach the server
    // close together.
    for (auto &s : sockets)
        QVERIFY(s->waitForConnected(5000));
    for (int i = 0; i < 8; ++i) {
        const QByteArray user = i == 0 ? "alice" : "racer" + QByteArray::number(i - 1);
        sockets[size_t(i)]->write(getRequest(kPath + "?id=" + user + ",Race-0001"));
        // Without the flush the bytes could stay in Qt's buffer until the reading loop gets to
        // this socket, and the requests would go out one after another.
        sockets[size_t(i)]->flush();
    }
    int successes = 0, refusals = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<QByteArray> answers(8);
    // Takes the sockets in turn for 10 ms each, until the server has closed all of them or 20
    // seconds have passed.
    while (clock.elapsed() < 20000) {
        bool open = false;
        for (size_t i = 0; i < 8; ++i) {
            sockets[i]->waitForReadyRead(10);
            answers[i] += sockets[i]->readAll();
            open = open || sockets[i]->state() == QAbstractSocket::ConnectedState;
        }
        if (!open)
            break;
    }
    qint64 credited = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Picks up bytes that arrived between the last read in the loop and the close.
        answers[i] += sockets[i]->readAll();
        const Reply r = parse(answers[i]);
        QCOMPARE(r.status, 200);
        if (r.body.startsWith(QStringLiteral("兑换成功")))
            ++successes;
        else if (r.body == kRefusal)
            ++refusals;
    }
    QCOMPARE(successes, 1);
    QCOMPARE(refusals, 7);
    // The sum is taken over all users because the winner is not known: alice started with 100 and
    // each racer with the default 36000, so what is above that must be exactly 3600.
    credited += balanceOf("alice") - 100;
    for (int i = 0; i < 7; ++i)
        credited += balanceOf(QString("racer%1").arg(i)) - 36000;
    QCOMPARE(credited, qint64(3600));
    QCOMPARE(codeList(), QByteArray("unused\t0\nused\t1\n"));
}

void TestExchangeService::survivesMalformedRequests()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Late-0001", "120"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    // Slow clients: connections that send half a request and wait. They must
    // not keep the others from being answered.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.emplace_back(new QTcpSocket);
        slow.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        QVERIFY(slow.back()->waitForConnected(5000));
        // The request stops in the middle of the id. The sockets stay in `slow` to the end of the
        // test, so the client side does not close them while the other requests run.
        slow.back()->write("GET " + kPath + "?id=alice,La");
        slow.back()->flush();
    }
    const QByteArray huge(20000, 'A');
    // Requests that never end are given up by their client after a moment.
    const QList<QByteArray> unfinished = {
        "GET " + kPath + "?id=alice,Late-0001",
        "POST " + kPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\nabc",
        "GET " + kPath + "?id=alice,Late-0001 HTTP/1.1\r\nHost: a\r\n",
    };
    const QList<QByteArray> malformed = {
        getRequest("/nothing/here"),
        getRequest(kPath + "?id=" + huge),
        getRequest(kPath + "?" + huge),
        "GET " + kPath + "?id=alice,x HTTP/1.1\r\nHost: a\r\nX-Big: " + huge + "\r\n\r\n",
        "\x01\x02\x03 garbage\r\n\r\n",
        "GET\r\n\r\n",
        "GET " + kPath + "?id=%zz,%%% HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET " + kPath + "?id=alice,Late-0001 HTTP/9.9\r\n\r\n",
        getRequest("/../../etc/passwd"),
        getRequest(kPath + "?id=,,,,,,,"),
    };
    // Most get an error answer; a few kinds (a bad request line, an unknown
    // HTTP version) are simply closed by the server.
    int answered = 0;
    for (int i = 0; i < 1000; ++i) {
        // Every tenth round sends an unfinished request, with the three kinds in turn, and waits
        // only 30 ms, as no full answer is due. The other 900 rounds wait for a reply and may add
        // to `answered`.
        if (i % 10 == 9) {
            exchangeRaw(server.port(), unfinished[(i / 10) % unfinished.size()], 30);
        } else if (parse(exchangeRaw(server.port(), malformed[i % malformed.size()], 5000)).status != 0) {
            ++answered;
        }
        // Checked after each request, so a failure names the one after which the process was gone.
        QVERIFY2(server.isRunning(), qPrintable(QString("stopped after request %1").arg(i)));
    }
    QVERIFY2(answered >= 600, qPrintable(QString::number(answered)));
    // Several requests above carried the valid code in broken or unfinished form; none of them may
    // have credited it. The redemption that follows shows it is still unused.
    QCOMPARE(balanceOf("alice"), qint64(100));
    const Reply r = redeem(server.port(), "alice,Late-0001");
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得2分钟使用时长"));
    QCOMPARE(server.stop(), 0);
}

void TestExchangeService::idleClientIsDropped()
{
    ExchangeServer server;
    QVERIFY(server.start());
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
    QVERIFY(idle.waitForConnected(5000));
    // Four bytes start a request that never ends, so only the server's own time limit can close
    // the connection.
    idle.write("GET ");
    QElapsedTimer clock;
    clock.start();
    while (idle.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 20000)
        idle.waitForReadyRead(200);
    QCOMPARE(idle.state(), QAbstractSocket::UnconnectedState);
    // The lower bound makes sure that a client is given some time before it is dropped, the upper
    // one that it is dropped at all.
    QVERIFY2(clock.elapsed() >= 8000 && clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

void TestExchangeService::storeThatCannotOpen()
{
    // The service does not start on a store it cannot open.
    qputenv("ZELVO_SERVICE_DB", "/proc/zelvo-no-store/service.db");
    ExchangeServer server;
    // start() fails because the process ends without saying where it listens. stop() then finds it
    // finished and returns its exit code, which must not be 0.
    QVERIFY(!server.start());
    QVERIFY(server.stop() != 0);
}

ZELVO_TEST_MAIN(TestExchangeService)
#include "test_exchangeservice.moc"
