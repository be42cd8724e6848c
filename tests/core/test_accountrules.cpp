// The rules of the account windows: the order of the password-change checks,
// the reading of consumption-record lines, the balance text and the address
// of an invitation-code exchange (encoding, trimming, length cap, port).
#include "core/accountrules.h"
#include "tests/support/testsupport.h"

#include <QUrlQuery>

// Feeds tables of typed or received text to the functions of accountrules.h and compares the
// results with fixed texts. Qt Test runs a slot once for each row that the slot of the same name
// ending in _data has added, and QFETCH takes the columns out by name. recordAnswer has no table,
// since it checks how a whole answer of several lines is split and decoded. The slots share no
// state, so rows can be added or run alone. Expected Chinese texts are compared in full, so a
// change of wording in the rules has to be made here too.
class TestAccountRules : public QObject
{
    Q_OBJECT
private slots:
    void passwordChecks_data();
    void passwordChecks();
    void recordLine_data();
    void recordLine();
    void recordAnswer();
    void balanceText_data();
    void balanceText();
    void exchangeUrl_data();
    void exchangeUrl();
};

void TestAccountRules::passwordChecks_data()
{
    // Names and types of the columns must match the QFETCH lines of passwordChecks; a mismatch
    // shows only when the test runs. An empty message means that the change may go ahead.
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty: only the first") << "" << "" << "" << "原密码不能为空！";
    QTest::newRow("old empty, others differ") << "" << "a" << "b" << "原密码不能为空！";
    QTest::newRow("new empty") << "old" << "" << "" << "新密码不能为空！";
    // An empty confirmation also differs from "new", so this row fixes that the check for
    // emptiness comes before the comparison.
    QTest::newRow("confirm empty") << "old" << "new" << "" << "确认密码不能为空！";
    QTest::newRow("differ in case") << "old" << "Secret" << "secret" << "两次输入密码不一致！";
    QTest::newRow("differ") << "old" << "abc1" << "abc2" << "两次输入密码不一致！";
    QTest::newRow("fine") << "old" << "new_pw@1" << "new_pw@1" << "";
    QTest::newRow("new equal to old is the service's matter") << "same" << "same" << "same" << "";
}

void TestAccountRules::passwordChecks()
{
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QCOMPARE(CheckPasswordChange(oldPwd, newPwd, confirm), message);
}

void TestAccountRules::recordLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("fields");
    // 3725 seconds are 1 x 3600 + 2 x 60 + 5, hence 1小时2分5秒. Units that are zero are left out, as
    // 3600 and 60 show in the rows below.
    QTest::newRow("recharge") << "2026-01-02 03:04:05,+,12.00,3725" << true
                              << QStringList{"2026-01-02 03:04:05", "充值", "12.00", "1小时2分5秒"};
    QTest::newRow("plus with spaces") << "t, + ,1,3600" << true << QStringList{"t", "充值", "1", "1小时"};
    QTest::newRow("consumption") << "t,-,0.00,60" << true << QStringList{"t", "消费", "0.00", "1分"};
    QTest::newRow("exchange star") << "t,*,0.00,1800" << true << QStringList{"t", "兑换", "0.00", "30分"};
    // A kind that is neither plus nor minus after trimming, here an empty one, reads as 兑换 like
    // the star does.
    QTest::newRow("empty kind") << "t,,0.00,5" << true << QStringList{"t", "兑换", "0.00", "5秒"};
    QTest::newRow("tab around minus") << "t,\t-\t,0,1" << true << QStringList{"t", "消费", "0", "1秒"};
    // Four fields are enough for a line to count as read; a duration that is no number only leaves
    // its text empty.
    QTest::newRow("duration not a number") << "t,+,1,abc" << true << QStringList{"t", "充值", "1", ""};
    QTest::newRow("all fields empty") << ",,," << true << QStringList{"", "兑换", "", ""};
    QTest::newRow("fields after the fourth") << "t,-,2,61,x,y" << true << QStringList{"t", "消费", "2", "1分1秒"};
    QTest::newRow("three fields") << "t,+,1" << false << QStringList();
    QTest::newRow("empty line") << "" << false << QStringList();
}

void TestAccountRules::recordLine()
{
    QFETCH(QString, line);
    QFETCH(bool, read);
    QFETCH(QStringList, fields);
    _ConsumeRecord record;
    QCOMPARE(ParseConsumeRecordLine(line, record), read);
    // For a refused line only the return value is checked, so the content of the record is left
    // open.
    if (read)
        QCOMPARE((QStringList{record.strTime, record.strKind, record.strAmount, record.strDuration}), fields);
}

void TestAccountRules::recordAnswer()
{
    // The answer's order is kept (the window turns it round); a short line
    // and the empty piece after the last line feed are left out; GB18030
    // texts are read from the local code page.
    const QByteArray answer = QByteArray("a,+,1,60\nbroken,line\n") + QByteArray("\xb2\xe2,-,2,120\n") + "c,*,0,0\n";
    // Cut at the line feeds, the answer has five pieces. "broken,line" has too few fields and the
    // last piece is empty, which leaves three records.
    const std::vector<_ConsumeRecord> records = ParseConsumeRecords(answer);
    QCOMPARE(int(records.size()), 3);
    QCOMPARE(records[0].strTime, QStringLiteral("a"));
    QCOMPARE(records[1].strTime, QStringLiteral("测"));
    QCOMPARE(records[1].strDuration, QStringLiteral("2分"));
    QCOMPARE(records[2].strKind, QStringLiteral("兑换"));
    QVERIFY(ParseConsumeRecords(QByteArray()).empty());
}

void TestAccountRules::balanceText_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("3725") << QByteArray("3725") << "1小时2分5秒";
    QTest::newRow("60") << QByteArray("60") << "1分";
    // Hours are the largest unit and take two digits where needed: 36000 / 3600 = 10.
    QTest::newRow("36000") << QByteArray("36000") << "10小时";
    // Zero and an unreadable answer both give an empty text, so a caller cannot tell them apart by
    // it.
    QTest::newRow("0") << QByteArray("0") << "";
    QTest::newRow("not a number") << QByteArray("x12") << "";
}

void TestAccountRules::balanceText()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QCOMPARE(BalanceText(answer), text);
}

void TestAccountRules::exchangeUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");  // empty: no address
    QTest::addColumn<QString>("sentCode"); // the code as the service decodes it
    const QString path = "/codeWebService/interfaceDoCharge.corvane";
    QTest::newRow("plain, default port") << "127.0.0.1" << "ABCD-1234"
                                         << "http://127.0.0.1:9080" + path + "?id=bob,ABCD-1234" << "ABCD-1234";
    QTest::newRow("own port, trimmed") << "localhost:18080" << "  AB12 \t"
                                       << "http://localhost:18080" + path + "?id=bob,AB12" << "AB12";
    QTest::newRow("empty code ends in the comma") << "127.0.0.1" << "   "
                                                  << "http://127.0.0.1:9080" + path + "?id=bob," << "";
    // Left as they are, # would start the fragment, & the next parameter and % an escape, and many
    // services read + as a space. The code would then arrive cut or changed.
    QTest::newRow("hash, ampersand, plus, space")
        << "127.0.0.1" << "a#b&c+d e%"
        << "http://127.0.0.1:9080" + path + "?id=bob,a%23b%26c%2Bd%20e%25" << "a#b&c+d e%";
    // A code that is too long is cut, not refused: of 300 characters the first 128 are sent.
    QTest::newRow("capped") << "127.0.0.1" << QString(300, 'x') << "http://127.0.0.1:9080" + path + "?id=bob," + QString(128, 'x')
                            << QString(128, 'x');
    // Text that would bring its own path or user info into the address is refused whole. In "a@b",
    // for example, a URL parser takes only "b" as the host.
    QTest::newRow("host with a path") << "evil.example/x?" << "AB12" << "" << "";
    QTest::newRow("host with user info") << "a@b" << "AB12" << "" << "";
    QTest::newRow("empty host") << "" << "AB12" << "" << "";
}

void TestAccountRules::exchangeUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QFETCH(QString, sentCode);
    const QUrl url = ExchangeRequestUrl(host, "bob", typed);
    if (address.isEmpty()) {
        QVERIFY(!url.isValid() || url.isEmpty());
        return;
    }
    // The fully encoded form is compared because other forms of toString may show escapes as plain
    // characters and hide a missing one.
    QCOMPARE(url.toString(QUrl::FullyEncoded), address);
    // Decoding the query again shows that name and code travel as one parameter, joined by a
    // comma, and that the escapes give back the typed characters.
    const QString id = QUrlQuery(url).queryItemValue("id", QUrl::FullyDecoded);
    QCOMPARE(id, "bob," + sentCode);
}

ZELVO_TEST_MAIN(TestAccountRules)
#include "test_accountrules.moc"
