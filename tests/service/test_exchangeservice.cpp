// The local exchange web service (`zelvo-service serve`) and its codes
// (`zelvo-service code add/list`): a code credits once and only for a known
// user, every refusal reads the same, other paths and methods are refused,
// eight clients redeeming one code at once credit it once, a thousand
// malformed requests each get their own answer, slow clients neither hold a
// connection past the request's deadline nor keep others from an answer,
// one address holds few connections, wrong codes are slowed per user and
// per address across service processes, and a store fault answers 503.
#include "tests/service/exchangefixture.h"
#include "tests/service/servicefixture.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The match is exact: the tests expect 404 for "/" and for this path with one more letter.
const QByteArray kPath = "/codeWebService/interfaceDoCharge.corvane";
// A refusal comes with status 200 as well, so only the body tells it from a success, and it does
// not say whether the user or the code was at fault.
const QString kRefusal = QStringLiteral("兑换失败：兑换码无效或已使用");

struct Reply {
    int status = 0; // 0: no answer
    QByteArray head;
    QString body;
};

Reply parse(const QByteArray &raw)
{
    Reply r;
    const int end = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.") || end < 0)
        return r;
    r.status = raw.mid(9, 3).toInt();
    r.head = raw.left(end + 2);
    r.body = QString::fromUtf8(raw.mid(end + 4));
    return r;
}

// The value of a header of the answer, or empty.
QByteArray header(const Reply &r, const QByteArray &name)
{
    for (const QByteArray &line : r.head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// Sends the bytes on a new connection (from the loopback address `from`)
// and reads until the server closes it.
QByteArray exchangeRaw(int port, const QByteArray &bytes, int timeoutMs = 10000,
                       const QString &from = QString())
{
    QTcpSocket socket;
    if (!from.isEmpty() && !socket.bind(QHostAddress(from), 0))
        return QByteArray();
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(bytes);
    QByteArray in;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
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

Reply redeem(int port, const QByteArray &id, const QString &from = QString())
{
    return parse(exchangeRaw(port, getRequest(kPath + "?id=" + id), 10000, from));
}

// Sends each request on a connection of its own (from the loopback address
// beside it, or the default), all written before any answer is read, and
// returns the answers in order.
std::vector<Reply> exchangeAtOnce(int port, const QList<QPair<QByteArray, QString>> &requests)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const auto &request : requests) {
        sockets.emplace_back(new QTcpSocket);
        if (!request.second.isEmpty() && !sockets.back()->bind(QHostAddress(request.second), 0))
            qWarning("cannot bind to %s", qPrintable(request.second));
        sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    }
    for (auto &s : sockets)
        s->waitForConnected(5000);
    for (int i = 0; i < requests.size(); ++i) {
        sockets[size_t(i)]->write(requests[i].first);
        sockets[size_t(i)]->flush();
    }
    std::vector<QByteArray> answers(sockets.size());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        bool open = false;
        for (size_t i = 0; i < sockets.size(); ++i) {
            sockets[i]->waitForReadyRead(5);
            answers[i] += sockets[i]->readAll();
            open = open || sockets[i]->state() == QAbstractSocket::ConnectedState;
        }
        if (!open)
            break;
    }
    std::vector<Reply> replies;
    for (size_t i = 0; i < sockets.size(); ++i)
        replies.push_back(parse(answers[i] + sockets[i]->readAll()));
    return replies;
}

// A client that sends its request a byte at a time: a plain socket from a
// loopback address of its own, so that the test can hold hundreds and see
// each one's end.
struct SlowClient {
    int fd = -1;
    QElapsedTimer since; // from the connection
    qint64 endedAfter = -1; // ms from the connection to the server's close
    int sent = 0; // pieces

    bool connect(const char *from, int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(quint16(port));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        since.start();
        return true;
    }
    // Sends a piece of a request; false once the server has closed.
    bool trickle(const QByteArray &piece)
    {
        if (!open())
            return false;
        if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT) == piece.size())
            ++sent;
        return open();
    }
    // Whether the server still holds the connection (notes when it ended).
    bool open()
    {
        if (endedAfter >= 0)
            return false;
        pollfd p = {fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 0)
            return true;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EAGAIN))
            return true; // an answer before the close: read on
        endedAfter = since.elapsed();
        return false;
    }
    ~SlowClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Runs SQL on the store of the test.
bool sqlExec(const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(qgetenv("ZELVO_SERVICE_DB").constData(), &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Adds a code to the store as a store of an earlier version holds it (a
// shorter code than the tool makes now).
bool addStoredCode(const QByteArray &code, int seconds)
{
    return sqlExec("INSERT INTO codes(digest, seconds, created) VALUES('"
                   + QCryptographicHash::hash(code, QCryptographicHash::Sha256).toHex() + "', "
                   + QByteArray::number(seconds) + ", 0)");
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
    void slowClientsCutAtDeadline();
    void connectionsPerAddress();
    void wrongCodesSlowedPerUser();
    void wrongCodesSlowedPerAddress();
    void wrongCodesAtOnce();
    void shortCodeOfEarlierStoreRedeems();
    void storeFaultAnswers503();
    void storeThatCannotOpen();
    void codePastTheCap();
    void servesOnIpv6();
    void portInUse();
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

void TestExchangeService::codeTool_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("good") << QStringList{"code", "add", "ABCD-12345", "1800"} << 0;
    QTest::newRow("shortest") << QStringList{"code", "add", "abcd-12345", "1"} << 0;
    QTest::newRow("too short") << QStringList{"code", "add", "abcd-1234", "60"} << 1;
    QTest::newRow("too long") << QStringList{"code", "add", QString(65, 'a'), "60"} << 1;
    QTest::newRow("bad character") << QStringList{"code", "add", "ab#cd", "60"} << 1;
    QTest::newRow("zero seconds") << QStringList{"code", "add", "ABCD-12345", "0"} << 1;
    QTest::newRow("bad seconds") << QStringList{"code", "add", "ABCD-12345", "1e3"} << 1;
    QTest::newRow("missing seconds") << QStringList{"code", "add", "ABCD-12345"} << 2;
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

void TestExchangeService::redeemOnce()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026A", "1830"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    const Reply first = redeem(server.port(), "alice,Gift-2026A");
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body, QStringLiteral("兑换成功！\n您已获得30分钟使用时长"));
    QCOMPARE(balanceOf("alice"), qint64(100 + 1830));
    const Reply second = redeem(server.port(), "alice,Gift-2026A");
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, kRefusal);
    QCOMPARE(balanceOf("alice"), qint64(100 + 1830));
    QCOMPARE(codeList(), QByteArray("unused\t0\nused\t1\n"));
    QCOMPARE(server.stop(), 0);
}

void TestExchangeService::refusals_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("unknown user") << QByteArray("id=nobody,Gift-2026A");
    QTest::newRow("unknown code") << QByteArray("id=alice,Other-1");
    QTest::newRow("empty code") << QByteArray("id=alice,");
    QTest::newRow("no comma") << QByteArray("id=alice");
    QTest::newRow("no id") << QByteArray("x=alice,Gift-2026A");
    QTest::newRow("no query") << QByteArray();
    QTest::newRow("code with spaces") << QByteArray("id=alice,%20Gift-2026A");
    QTest::newRow("code in other case") << QByteArray("id=alice,GIFT-2026A");
    QTest::newRow("user with a NUL") << QByteArray("id=alice%00x,Gift-2026A");
    QTest::newRow("code with a NUL") << QByteArray("id=alice,Gift-2026A%00");
    QTest::newRow("two ids, first empty") << QByteArray("id=&id=alice,Gift-2026A");
}

void TestExchangeService::refusals()
{
    QFETCH(QByteArray, query);
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026A", "600"}).code, 0);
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
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gift-2026A", "600"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest("/"))).status, 404);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "x?id=alice,Gift-2026A"))).status, 404);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "?id=alice,Gift-2026A", "POST"))).status, 405);
    QCOMPARE(parse(exchangeRaw(server.port(), getRequest(kPath + "?id=alice,Gift-2026A", "DELETE"))).status, 405);
    QCOMPARE(balanceOf("alice"), qint64(100));
    // Percent-encoded, as the program sends it.
    const Reply r = redeem(server.port(), "%61lice%2CGift%2D2026A");
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得10分钟使用时长"));
}

void TestExchangeService::concurrentRedemptionsCreditOnce()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Race-00001", "3600"}).code, 0);
    for (int i = 0; i < 7; ++i)
        QVERIFY(ServiceFixture::addUser(QString("racer%1").arg(i), "pw_racer"));
    ExchangeServer server;
    QVERIFY(server.start());
    // Eight connections, all requests written before any answer is read.
    QList<QPair<QByteArray, QString>> requests;
    for (int i = 0; i < 8; ++i) {
        const QByteArray user = i == 0 ? "alice" : "racer" + QByteArray::number(i - 1);
        requests.append({getRequest(kPath + "?id=" + user + ",Race-00001"), QString()});
    }
    int successes = 0, refusals = 0;
    qint64 credited = 0;
    for (const Reply &r : exchangeAtOnce(server.port(), requests)) {
        QCOMPARE(r.status, 200);
        if (r.body.startsWith(QStringLiteral("兑换成功")))
            ++successes;
        else if (r.body == kRefusal)
            ++refusals;
    }
    QCOMPARE(successes, 1);
    QCOMPARE(refusals, 7);
    credited += balanceOf("alice") - 100;
    for (int i = 0; i < 7; ++i)
        credited += balanceOf(QString("racer%1").arg(i)) - 36000;
    QCOMPARE(credited, qint64(3600));
    QCOMPARE(codeList(), QByteArray("unused\t0\nused\t1\n"));
}

void TestExchangeService::survivesMalformedRequests()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Late-00001", "120"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    // Slow clients: connections that send half a request and wait. They must
    // not keep the others from being answered. They come from addresses of
    // their own, as one address holds only a few connections.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.emplace_back(new QTcpSocket);
        QVERIFY(slow.back()->bind(QHostAddress(QString("127.0.3.%1").arg(1 + i / 5)), 0));
        slow.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        QVERIFY(slow.back()->waitForConnected(5000));
        slow.back()->write("GET " + kPath + "?id=alice,La");
        slow.back()->flush();
    }
    const QByteArray huge(20000, 'A');
    // Requests that never end are given up by their client after a moment.
    const QList<QByteArray> unfinished = {
        "GET " + kPath + "?id=alice,Late-00001",
        "POST " + kPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\nabc",
        "GET " + kPath + "?id=alice,Late-00001 HTTP/1.1\r\nHost: a\r\n",
    };
    // Each with the answer it must get; 0: closed without one (a request
    // line without a target).
    const QList<QPair<QByteArray, int>> malformed = {
        {getRequest("/nothing/here"), 404},
        {getRequest(kPath + "?id=" + huge), 414},
        {getRequest(kPath + "?" + huge), 414},
        {"GET " + kPath + "?id=alice,x HTTP/1.1\r\nHost: a\r\nX-Big: " + huge + "\r\n\r\n", 431},
        // Longer than our limit, short enough for the library's memory.
        {"GET " + kPath + "?id=alice,x HTTP/1.1\r\nHost: a\r\nX-Big: " + QByteArray(8200, 'B') + "\r\n\r\n", 431},
        {"\x01\x02\x03 garbage\r\n\r\n", 400},
        {"GET\r\n\r\n", 0},
        {"GET " + kPath + "?id=%zz,%%% HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200},
        {"GET " + kPath + "?id=alice,Late-00001 HTTP/9.9\r\n\r\n", 505},
        {getRequest("/../../etc/passwd"), 404},
        {getRequest(kPath + "?id=,,,,,,,"), 200},
        // Keep-alive asked for: answered and closed all the same.
        {"GET " + kPath + "?id=alice HTTP/1.1\r\nHost: a\r\n\r\n", 200},
    };
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 9) {
            exchangeRaw(server.port(), unfinished[(i / 10) % unfinished.size()], 30);
        } else {
            const auto &m = malformed[i % malformed.size()];
            const Reply r = parse(exchangeRaw(server.port(), m.first, 5000));
            QVERIFY2(r.status == m.second,
                     qPrintable(QString("request %1 (kind %2): %3").arg(i).arg(i % malformed.size()).arg(r.status)));
            if (r.status == 200)
                QCOMPARE(r.body, kRefusal);
        }
        QVERIFY2(server.isRunning(), qPrintable(QString("stopped after request %1").arg(i)));
    }
    QCOMPARE(balanceOf("alice"), qint64(100));
    const Reply r = redeem(server.port(), "alice,Late-00001");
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

void TestExchangeService::slowClientsCutAtDeadline()
{
    // 200 clients from 25 addresses (8 each, as many as one address may
    // hold) send their requests in pieces every second, which the silence
    // limit alone never ends: half a byte at a time, half a header line at
    // a time. Meanwhile others are answered at once, and each slow one is
    // cut when its 10 s are up.
    ExchangeServer server;
    QVERIFY(server.start());
    const QByteArray request = "GET " + kPath + "?id=alice," + QByteArray(100, 'x') + " HTTP/1.1\r\n";
    std::vector<std::unique_ptr<SlowClient>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.emplace_back(new SlowClient);
        const QByteArray from = "127.0.1." + QByteArray::number(1 + i / 8);
        QVERIFY2(slow.back()->connect(from.constData(), server.port()), qPrintable(QString::number(i)));
    }
    QElapsedTimer clock;
    clock.start();
    qint64 nextPiece = 0, slowest = 0;
    int answered = 0;
    bool anyOpen = true;
    while ((anyOpen || answered < 15) && clock.elapsed() < 20000) {
        if (clock.elapsed() >= nextPiece) {
            for (size_t i = 0; i < slow.size(); ++i) {
                SlowClient &c = *slow[i];
                if (i % 2 == 0)
                    c.trickle(request.mid(c.sent % request.size(), 1));
                else
                    c.trickle(c.sent == 0 ? request : QByteArray("X-Pad: 1\r\n"));
            }
            nextPiece += 1000;
        }
        if (answered < 15 && clock.elapsed() >= 500 + answered * 600) {
            // Each from an address and for a user of its own, so that no
            // count of wrong codes comes near its limit.
            const QByteArray n = QByteArray::number(answered + 1);
            QElapsedTimer took;
            took.start();
            const Reply r = redeem(server.port(), "user" + n + ",Wrong-00000", "127.0.2." + n);
            slowest = qMax(slowest, took.elapsed());
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, kRefusal);
            ++answered;
        }
        anyOpen = false;
        for (auto &c : slow)
            anyOpen = c->open() || anyOpen;
        ::usleep(10000);
    }
    QCOMPARE(answered, 15);
    // Answered, not kept waiting for a slot (the times themselves are
    // measured by bench_exchange).
    QVERIFY2(slowest < 5000, qPrintable(QString::number(slowest)));
    for (size_t i = 0; i < slow.size(); ++i) {
        const qint64 ended = slow[i]->endedAfter;
        QVERIFY2(ended >= 9500 && ended < 12500, qPrintable(QString("client %1 ended after %2 ms").arg(i).arg(ended)));
        QVERIFY(slow[i]->sent >= 9);
    }
    QCOMPARE(server.stop(), 0);
}

void TestExchangeService::connectionsPerAddress()
{
    ExchangeServer server;
    QVERIFY(server.start());
    // Nine connections from one address: one of them is closed at once,
    // eight are held.
    std::vector<std::unique_ptr<SlowClient>> held;
    for (int i = 0; i < 9; ++i) {
        held.emplace_back(new SlowClient);
        QVERIFY(held.back()->connect("127.0.0.7", server.port()));
        held.back()->trickle("G"); // the one refused may be closed already
    }
    const auto openCount = [&]() {
        int n = 0;
        for (auto &c : held)
            n += c->open() ? 1 : 0;
        return n;
    };
    QVERIFY(ZelvoTest::waitFor([&]() { return openCount() < 9; }, 5000));
    QCOMPARE(openCount(), 8);
    for (auto &c : held) {
        if (c->endedAfter >= 0)
            QVERIFY2(c->endedAfter < 3000, qPrintable(QString::number(c->endedAfter)));
    }
    // Another address is answered meanwhile, and this one again once its
    // connections are gone.
    QCOMPARE(redeem(server.port(), "alice", "127.0.0.8").status, 200);
    QCOMPARE(redeem(server.port(), "alice", "127.0.0.7").status, 0);
    held.clear();
    QVERIFY(ZelvoTest::waitFor([&]() { return redeem(server.port(), "alice", "127.0.0.7").status == 200; }, 5000));
}

void TestExchangeService::wrongCodesSlowedPerUser()
{
    // Two services on one store share the count: ten wrong codes for alice,
    // from ten addresses, to either of them.
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Right-00001", "600"}).code, 0);
    ExchangeServer a, b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    for (int i = 0; i < 10; ++i) {
        const Reply r = redeem((i % 2 ? a : b).port(), "alice,Wrong-0000" + QByteArray::number(i),
                               QString("127.0.4.%1").arg(i + 1));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, kRefusal);
    }
    // The eleventh is not checked, the right code neither.
    const Reply limited = redeem(a.port(), "alice,Right-00001", "127.0.4.20");
    QCOMPARE(limited.status, 429);
    const int wait = header(limited, "Retry-After").toInt();
    QVERIFY2(wait >= 1 && wait <= 6, header(limited, "Retry-After").constData());
    QCOMPARE(balanceOf("alice"), qint64(100));
    // Another user's codes are checked as before.
    QCOMPARE(redeem(b.port(), "nobody,Wrong-00000", "127.0.4.1").body, kRefusal);
    // After the wait, the right code works.
    QElapsedTimer clock;
    clock.start();
    Reply r = limited;
    while (r.status == 429 && clock.elapsed() < 15000) {
        QTest::qWait(250);
        r = redeem(b.port(), "alice,Right-00001", "127.0.4.21");
    }
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得10分钟使用时长"));
    QVERIFY2(clock.elapsed() >= (wait - 1) * 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(balanceOf("alice"), qint64(700));
}

void TestExchangeService::wrongCodesSlowedPerAddress()
{
    ExchangeServer server;
    QVERIFY(server.start());
    for (int i = 0; i < 10; ++i) {
        const Reply r = redeem(server.port(), "user" + QByteArray::number(i) + ",Wrong-00000", "127.0.5.1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, kRefusal);
    }
    QCOMPARE(redeem(server.port(), "alice,Wrong-00000", "127.0.5.1").status, 429);
    // The same user from elsewhere is checked.
    const Reply r = redeem(server.port(), "alice,Wrong-00000", "127.0.5.2");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, kRefusal);
    // Codes that could never have been made are not counted, nor limited.
    QCOMPARE(redeem(server.port(), "alice,ab#", "127.0.5.1").status, 200);
}

void TestExchangeService::wrongCodesAtOnce()
{
    // Forty wrong codes for one user at once, from five addresses (eight
    // connections each), all written before any answer is read: the four
    // threads of the service check exactly ten.
    ExchangeServer server;
    QVERIFY(server.start());
    QList<QPair<QByteArray, QString>> requests;
    for (int i = 0; i < 40; ++i)
        requests.append({getRequest(kPath + "?id=alice,Guess-" + QByteArray::number(10000 + i)),
                         QString("127.0.6.%1").arg(1 + i / 8)});
    int checked = 0, limited = 0;
    for (const Reply &r : exchangeAtOnce(server.port(), requests)) {
        if (r.status == 200 && r.body == kRefusal)
            ++checked;
        else if (r.status == 429)
            ++limited;
    }
    QCOMPARE(checked, 10);
    QCOMPARE(limited, 30);
}

void TestExchangeService::shortCodeOfEarlierStoreRedeems()
{
    // Codes shorter than the tool makes now were made before; they redeem.
    QVERIFY(addStoredCode("ab12", 120));
    ExchangeServer server;
    QVERIFY(server.start());
    const Reply r = redeem(server.port(), "alice,ab12");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得2分钟使用时长"));
    QCOMPARE(balanceOf("alice"), qint64(220));
}

void TestExchangeService::storeFaultAnswers503()
{
    // Another process holds the store's write lock longer than the service
    // waits: a right code and a wrong one are answered 503, and nothing is
    // credited or counted; once the lock goes, the code works.
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Fault-00001", "300"}).code, 0);
    qputenv("ZELVO_SERVICE_BUSY_MS", "300");
    ExchangeServer server;
    const bool started = server.start();
    qunsetenv("ZELVO_SERVICE_BUSY_MS");
    QVERIFY(started);
    QProcess locker;
    locker.start(ZelvoTest::binaryDir() + "/tests/storelocker", {qEnvironmentVariable("ZELVO_SERVICE_DB"), "3"});
    QVERIFY(locker.waitForReadyRead(10000));
    for (const QByteArray &id : {QByteArray("alice,Fault-00001"), QByteArray("alice,Wrong-00000")}) {
        const Reply r = redeem(server.port(), id);
        QCOMPARE(r.status, 503);
        QVERIFY(!r.body.contains(QStringLiteral("兑换")));
    }
    QCOMPARE(locker.state(), QProcess::Running); // the answers came while it held the lock
    QVERIFY(locker.waitForFinished(20000));
    QCOMPARE(balanceOf("alice"), qint64(100));
    QCOMPARE(codeList(), QByteArray("unused\t1\nused\t0\n"));
    const Reply r = redeem(server.port(), "alice,Fault-00001");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得5分钟使用时长"));
    // A store whose codes cannot be read (a damaged table): 503 as well.
    QVERIFY(sqlExec("ALTER TABLE codes RENAME TO old_codes; CREATE TABLE codes(x)"));
    QCOMPARE(redeem(server.port(), "alice,Fault-00001").status, 503);
    QCOMPARE(balanceOf("alice"), qint64(400));
}

void TestExchangeService::storeThatCannotOpen()
{
    // The service does not start on a store it cannot open.
    const QString db = qEnvironmentVariable("ZELVO_SERVICE_DB");
    qputenv("ZELVO_SERVICE_DB", "/proc/zelvo-no-store/service.db");
    ExchangeServer refused;
    QVERIFY(!refused.start());
    QVERIFY(refused.stop() != 0);
    // A store that goes while the service runs: 503, not a refusal of the
    // code, which would tell the user that the code is wrong.
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(db));
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Gone-000001", "60"}).code, 0);
    ExchangeServer server;
    QVERIFY(server.start());
    QVERIFY(QFile::rename(db, db + ".away"));
    QVERIFY(QDir().mkdir(db));
    const Reply r = redeem(server.port(), "alice,Gone-000001");
    QCOMPARE(r.status, 503);
    QVERIFY(!r.body.contains(QStringLiteral("兑换")));
    QVERIFY(QDir().rmdir(db));
    QVERIFY(QFile::rename(db + ".away", db));
    QCOMPARE(redeem(server.port(), "alice,Gone-000001").body, QStringLiteral("兑换成功！\n您已获得1分钟使用时长"));
}

// A code that would lift the balance past the most an account holds is
// refused and stays unused, and its attempt is given back: it is no guess.
void TestExchangeService::codePastTheCap()
{
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Large-00001", "60"}).code, 0);
    QVERIFY(sqlExec("UPDATE accounts SET seconds = 1999999990 WHERE name = 'alice'"));
    ExchangeServer server;
    QVERIFY(server.start());
    for (int i = 0; i < 12; ++i) {
        const Reply r = redeem(server.port(), "alice,Large-00001");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, kRefusal);
    }
    QCOMPARE(balanceOf("alice"), qint64(1999999990));
    QCOMPARE(codeList(), QByteArray("unused\t1\nused\t0\n"));
    QVERIFY(sqlExec("UPDATE accounts SET seconds = 100 WHERE name = 'alice'"));
    QCOMPARE(redeem(server.port(), "alice,Large-00001").body, QStringLiteral("兑换成功！\n您已获得1分钟使用时长"));
}

// --bind takes an IPv6 address as well.
void TestExchangeService::servesOnIpv6()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback here");
    probe.close();
    QCOMPARE(ServiceFixture::runTool({"code", "add", "Six-0000001", "120"}).code, 0);
    QProcess server;
    server.start(ServiceFixture::toolPath(), {"serve", "--bind", "::1", "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QVERIFY(ZelvoTest::waitFor([&]() { return server.canReadLine() || server.state() != QProcess::Running; }, 10000));
    const QByteArray line = server.readLine();
    QVERIFY2(line.startsWith("serving on ::1:"), line.constData());
    const int port = line.mid(15).trimmed().toInt();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHostIPv6, quint16(port));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(getRequest(kPath + "?id=alice,Six-0000001"));
    QVERIFY(ZelvoTest::waitFor([&]() { return socket.state() != QAbstractSocket::ConnectedState; }, 10000));
    const Reply r = parse(socket.readAll());
    QCOMPARE(r.body, QStringLiteral("兑换成功！\n您已获得2分钟使用时长"));
    QCOMPARE(balanceOf("alice"), qint64(220));
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 0);
}

// A port that another program holds: the service says so and ends.
void TestExchangeService::portInUse()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    const ServiceFixture::ToolResult r =
        ServiceFixture::runTool({"serve", "--bind", "127.0.0.1", "--port", QString::number(other.serverPort())});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot listen on 127.0.0.1:" + QByteArray::number(other.serverPort())), r.err.constData());
}

ZELVO_TEST_MAIN(TestExchangeService)
#include "test_exchangeservice.moc"
