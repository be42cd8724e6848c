// The account calls of the login dialog: one place that names the service's
// address, and the login that turns the library's answer into a sign-in text
// or a failure message.
#pragma once

#include <QString>

// subtitle_start with the service host and g_iServicePort.
int OpenServiceSession();

// Logs in with the user name and password (sent as Latin-1; other characters
// become question marks). 0: strMessage is the sign-in text and the
// connection is ended. Otherwise the library's negative result, with
// strMessage "登录失败：" and the library's error text; the connection is
// left as it is.
int LoginAccount(const QString &strUser, const QString &strPassword, QString &strMessage);
