// The rules of the account windows, kept apart from the windows: the checks
// of a password change, the lines of the consumption record, the balance
// answer, and the address of an invitation-code exchange.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <vector>

// One line of the consumption record, as the record window shows it: time,
// kind ("充值", "消费" or "兑换"), amount and the formatted duration.
struct _ConsumeRecord {
    QString strTime;
    QString strKind;
    QString strAmount;
    QString strDuration;
};

// The first problem of a password change, in the order the user reads the
// fields ("原密码不能为空！", "新密码不能为空！", "确认密码不能为空！",
// "两次输入密码不一致！"); empty when the change may be sent. The texts are
// taken as typed; the caller trims them.
QString CheckPasswordChange(const QString &strOld, const QString &strNew, const QString &strConfirm);

// The kind of a record entry by its sign ("+" a recharge, "-" a
// consumption, anything else an exchange), white space removed first.
QString ConsumeKindText(const QString &strSign);
// One record line "time,sign,amount,seconds[,...]"; false for a line with
// fewer than four fields. A duration that is not a number shows empty.
bool ParseConsumeRecordLine(const QString &strLine, _ConsumeRecord &record);
// The whole answer (local code page, lines separated by line feeds), in the
// order of the answer; lines that cannot be read are left out.
std::vector<_ConsumeRecord> ParseConsumeRecords(const QByteArray &baAnsi);

// The remaining time of a balance answer (decimal seconds) as the account
// windows show it.
QString BalanceText(const QByteArray &baSeconds);

// The longest code an exchange sends; a longer text is cut here (no code
// of the service is this long).
const int kMaxExchangeCodeLength = 128;
// The typed code as it is sent: white space around it removed, at most
// kMaxExchangeCodeLength characters.
QString ExchangeCodeForRequest(const QString &strTyped);
// The exchange request "http://HOST[:PORT]/codeWebService/interfaceDoCharge.corvane?id=USER,CODE"
// (port 9080 unless the host names one); the user name and the code are
// percent-encoded, so that "#", "&", "+" or spaces in them arrive whole.
// Invalid when the host is not a plain host[:port].
QUrl ExchangeRequestUrl(const QString &strHost, const QString &strUser, const QString &strCode);
