// The account calls of the account windows, each on its own service handle
// with the signed-in session: the remaining time, the consumption record,
// the password change, the log-out and the recharge page. A failure returns
// the library's negative result with the window's prefix and the library's
// text in strError; the handle is then left as it is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The remaining seconds as the service's decimal text.
int QueryBalance(QByteArray &baSeconds, QString &strError);
// The newest 200 entries of the consumption record (local code page).
int QueryConsumeRecord(QByteArray &baLines, QString &strError);
// Sends the change with the typed current password ("更新密码失败" prefix).
int UpdateAccountPassword(const QString &strUser, const QString &strOld, const QString &strNew,
                          QString &strError);
// Ends the sign-in on the service; the result is not looked at.
void LogoutAccount();
// The recharge page the service names; invalid when it names none.
QUrl RechargePageUrl();
