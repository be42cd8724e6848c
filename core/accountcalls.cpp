/*
 * Runs each account request through the service library and turns its outcome into a return code,
 * a byte array or a URL. The query and password calls return 0 and end their handle on success, or
 * pass a negative result on with strError filled. Answers stay raw bytes in the local code page,
 * so decoding is left to the caller. RechargePageUrl needs no handle.
 */
#include "core/accountcalls.h"

#include "core/globals.h"
#include "core/serviceaccount.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "service/zelvoclient.h"

#include <cstring>
#include <vector>

namespace {

QByteArray SignIn()
{
    // The returned temporary lives until the end of the calling expression, so
    // SignIn().constData() stays valid for the length of a library call but must not be kept in a
    // pointer.
    return UnicodeToAnsi(UserSession::Instance()->GetSignInText());
}

QString LibraryError(const char *pszPrefix)
{
    return QString::fromUtf8(pszPrefix) + AnsiToUnicode(QByteArray(subtitle_strerror(errnum)));
}

// Overwrites the bytes of a password copy before it is released.
void Wipe(QByteArray &ba)
{
    // fill detaches a shared array first, so a second QByteArray sharing these bytes would keep
    // the password.
    ba.fill('\0');
}

} // namespace

int QueryBalance(QByteArray &baSeconds, QString &strError)
{
    const int iHandle = OpenServiceSession();
    char *pszAnswer = nullptr;
    const int iResult = subtitle_balance(iHandle, SignIn().constData(), &pszAnswer);
    if (iResult < 0) {
        strError = LibraryError("查询失败：");
        return iResult;
    }
    // A null answer becomes an empty array, and strError is not touched on success.
    baSeconds = QByteArray(pszAnswer ? pszAnswer : "");
    subtitle_end(iHandle);
    return 0;
}

int QueryConsumeRecord(QByteArray &baLines, QString &strError)
{
    const int iHandle = OpenServiceSession();
    char *pszAnswer = nullptr;
    const int iResult = subtitle_costlog(iHandle, SignIn().constData(), 0, 200, &pszAnswer);
    if (iResult < 0) {
        strError = LibraryError("查询失败：");
        return iResult;
    }
    baLines = QByteArray(pszAnswer ? pszAnswer : "");
    subtitle_end(iHandle);
    return 0;
}

int UpdateAccountPassword(const QString &strUser, const QString &strOld, const QString &strNew,
                          QString &strError)
{
    const QByteArray baUser = UnicodeToAnsi(strUser);
    QByteArray baOld = UnicodeToAnsi(strOld);
    QByteArray baNew = UnicodeToAnsi(strNew);
    const int iHandle = OpenServiceSession();
    const int iResult = subtitle_update(iHandle, baUser.constData(), baOld.constData(), baNew.constData());
    // Both copies are wiped before the result is looked at, so the failing path clears them too.
    Wipe(baOld);
    Wipe(baNew);
    if (iResult < 0) {
        strError = LibraryError("更新密码失败");
        return iResult;
    }
    subtitle_end(iHandle);
    return 0;
}

void LogoutAccount()
{
    const int iHandle = OpenServiceSession();
    subtitle_logout(iHandle, SignIn().constData());
    subtitle_end(iHandle);
}

QUrl RechargePageUrl()
{
    std::vector<char> buffer(4096, '\0');
    subtitle_alipay(SignIn().constData(), UnicodeToAnsi(g_strUserName).constData(), buffer.data());
    // The buffer starts zeroed, so an untouched one gives length 0 and an invalid URL; the bound
    // of 4096 stops the scan when no terminator was written.
    const QByteArray baAddress(buffer.data(), int(strnlen(buffer.data(), buffer.size())));
    if (baAddress.isEmpty())
        return QUrl();
    return QUrl(QString::fromUtf8(baAddress), QUrl::TolerantMode);
}
