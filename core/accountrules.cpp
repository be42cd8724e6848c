/*
 * Turns typed text and service answers into what the windows show or send, without keeping any
 * state. A record answer is split at line feeds, decoded line by line, split at commas and given
 * its kind and duration. BalanceText handles its number as a record line does: text that is not an
 * int counts as 0 seconds.
 */
#include "core/accountrules.h"

#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/weburl.h"

#include <QStringList>

QString CheckPasswordChange(const QString &strOld, const QString &strNew, const QString &strConfirm)
{
    if (strOld.isEmpty())
        return QStringLiteral("原密码不能为空！");
    if (strNew.isEmpty())
        return QStringLiteral("新密码不能为空！");
    // The mismatch test comes last, so an empty confirmation gets its own message instead of being
    // reported as different.
    if (strConfirm.isEmpty())
        return QStringLiteral("确认密码不能为空！");
    if (strNew != strConfirm)
        return QStringLiteral("两次输入密码不一致！");
    return QString();
}

QString ConsumeKindText(const QString &strSign)
{
    // simplified turns tabs and line breaks into single spaces, which remove then takes out: " \t+
    // " becomes "+". An empty sign ends up as an exchange.
    const QString strTrimmed = strSign.simplified().remove(QLatin1Char(' '));
    if (strTrimmed == QLatin1String("+"))
        return QStringLiteral("充值");
    if (strTrimmed == QLatin1String("-"))
        return QStringLiteral("消费");
    return QStringLiteral("兑换");
}

bool ParseConsumeRecordLine(const QString &strLine, _ConsumeRecord &record)
{
    // Empty parts are kept so that positions hold: "t,+,,60" still has four fields, with the
    // seconds at index 3.
    const QStringList fields = strLine.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() < 4)
        return false;
    record.strTime = fields.at(0);
    record.strKind = ConsumeKindText(fields.at(1));
    record.strAmount = fields.at(2);
    bool bOk = false;
    const int iSeconds = fields.at(3).trimmed().toInt(&bOk, 10);
    record.strDuration.clear();
    FormatDuration(bOk ? iSeconds : 0, record.strDuration);
    return true;
}

std::vector<_ConsumeRecord> ParseConsumeRecords(const QByteArray &baAnsi)
{
    std::vector<_ConsumeRecord> records;
    // An answer ending in a line feed yields an empty last piece; it has one field and is dropped.
    for (const QByteArray &baLine : baAnsi.split('\n')) {
        _ConsumeRecord record;
        if (ParseConsumeRecordLine(AnsiToUnicode(baLine), record))
            records.push_back(record);
    }
    return records;
}

QString BalanceText(const QByteArray &baSeconds)
{
    bool bOk = false;
    const int iSeconds = baSeconds.trimmed().toInt(&bOk, 10);
    QString strText;
    FormatDuration(bOk ? iSeconds : 0, strText);
    return strText;
}

QString ExchangeCodeForRequest(const QString &strTyped)
{
    // Trimming comes before the cut, so surrounding blanks do not use up the 128 characters.
    return strTyped.trimmed().left(kMaxExchangeCodeLength);
}

QUrl ExchangeRequestUrl(const QString &strHost, const QString &strUser, const QString &strCode)
{
    QUrl url = WebPageUrl(strHost, QStringLiteral("/codeWebService/interfaceDoCharge.corvane"));
    if (!url.isValid())
        return QUrl();
    // QUrl reports -1 when the host names no port.
    if (url.port() < 0)
        url.setPort(9080);
    // Each part is encoded separately, so the comma between them stays the only literal one: user
    // "a,b" with code "x+1" gives "id=a%2Cb,x%2B1".
    const QByteArray baQuery = "id=" + QUrl::toPercentEncoding(strUser) + ',' +
                               QUrl::toPercentEncoding(ExchangeCodeForRequest(strCode));
    url.setQuery(QString::fromLatin1(baQuery), QUrl::StrictMode);
    return url;
}
