// The login dialog: user name, password and the two login options
// ("记住密码", "自动登录"). Built once by the start window and afterwards only
// shown and hidden. A successful login marks the session as logged in,
// remembers the name and the password (the settings keep the password only
// in its protected form) and announces the name on the hub with
// signal_LoginSuccess.
#pragma once

#include <QWidget>

class QRegularExpressionValidator;

namespace Ui {
class LoginWidget;
}

class LoginWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoginWidget(QWidget *parent = nullptr);
    ~LoginWidget() override;

    // Fills the dialog from the saved login and, when automatic login is on,
    // logs in at once. Called once, right after construction.
    void LoadSavedLogin();
    // The same filling without the login; called before every show.
    void RefreshSavedLogin();

public slots:
    void slot_clickLoginButton();
    void slot_clickCancelButton();
    void slot_RememberPwdCheckState(bool b);
    void slot_AutoLoginCheckState(bool b);

private:
    // Returns true when the saved login asks for an automatic login.
    bool FillFromSavedLogin();
    void ShowError(const QString &strMessage);

    Ui::LoginWidget *ui;
    QRegularExpressionValidator *m_pValidator;
};
