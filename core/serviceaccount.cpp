/*
 * Opens a session with the service and logs an account in, turning the outcome into text for the
 * user.
 */
#include "core/serviceaccount.h"

#include "core/globals.h"
#include "core/servicehosts.h"
#include "core/textcodec.h"
#include "service/zelvoclient.h"

#include <QByteArray>
#include <cstdlib>

int OpenServiceSession()
{
    const QByteArray baHost = ServiceHost().toUtf8();
    return subtitle_start(baHost.constData(), g_iServicePort);
}

int LoginAccount(const QString &strUser, const QString &strPassword, QString &strMessage)
{
    const QByteArray baUser = strUser.toLatin1();
    QByteArray baPassword = strPassword.toLatin1();
    const int iHandle = OpenServiceSession();
    char *pszSignIn = nullptr;
    const int iResult = subtitle_login(iHandle, baUser.constData(), baPassword.constData(), &pszSignIn);
    // Wipes the local copy of the password once the call is over, before either way out; the
    // caller's string is not touched.
    baPassword.fill('\0');
    if (iResult < 0) {
        strMessage = QString::fromUtf8("登录失败：") + AnsiToUnicode(QByteArray(subtitle_strerror(errnum)));
        return iResult;
    }
    // The answer may be null, which gives an empty message; the text is released with free after
    // it has been converted.
    strMessage = pszSignIn ? AnsiToUnicode(QByteArray(pszSignIn)) : QString();
    std::free(pszSignIn);
    subtitle_end(iHandle);
    return 0;
}
