// The login state: whether a user is logged in and the sign-in text that the
// service's login returned, which every later service call passes.
#pragma once

#include <QString>

class UserSession
{
public:
    static UserSession *Instance();

    bool IsLogin() const { return m_bLogin; }
    void SetLogin(bool b) { m_bLogin = b; }
    QString GetSignInText() const { return m_strSignIn; }
    void SetSignInText(const QString &strText) { m_strSignIn = strText; }

private:
    UserSession() = default;
    bool m_bLogin = false;
    QString m_strSignIn;
};

extern UserSession *g_pUserSession;
