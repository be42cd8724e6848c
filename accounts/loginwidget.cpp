#include "accounts/loginwidget.h"

#include "ui_loginwidget.h"

#include "core/globals.h"
#include "core/serviceaccount.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "widgets/msgbox.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace {

// What a user name or a password may hold; the line edits allow 40 characters.
const char *const kAccountTextPattern = "^[A-Za-z0-9@_]+$";

// PersonTipWidget writes the automatic-login key and UpdatePwdWidget the password key with their
// own literals; a key changed here has to change there as well.
const QString kKeyUserName = QStringLiteral("/BaseSet/UserName");
const QString kKeyUserPwd = QStringLiteral("/BaseSet/UserPwd");
const QString kKeyRememberPwd = QStringLiteral("/BaseSet/IsRememberPwd");
const QString kKeyAutoLogin = QStringLiteral("/BaseSet/IsAutoLogin");

} // namespace

LoginWidget::LoginWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::LoginWidget),
      m_pValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kAccountTextPattern)), this))
{
    ui->setupUi(this);
    // Fixed before the centring below, which reads width() and height(). On an available area of
    // 1920 x 1040 at 0,0 the dialog lands at (1920 - 310) / 2 = 805 and (1040 - 150) / 2 = 445.
    setFixedSize(310, 150);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    // Without a parent to centre on, the dialog opens in the middle of the
    // screen rather than wherever the window system puts new windows.
    if (const QScreen *pScreen = QGuiApplication::primaryScreen()) {
        const QRect rcScreen = pScreen->availableGeometry();
        move(rcScreen.x() + (rcScreen.width() - width()) / 2, rcScreen.y() + (rcScreen.height() - height()) / 2);
    }
    ui->lineEdit_UserName->setValidator(m_pValidator);
    ui->lineEdit_UserPwd->setValidator(m_pValidator);
    connect(ui->pushButton_Login, SIGNAL(clicked()), this, SLOT(slot_clickLoginButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCancelButton()));
    connect(ui->checkBox_RememberPwd, SIGNAL(toggled(bool)), this, SLOT(slot_RememberPwdCheckState(bool)));
    connect(ui->checkBox_AutoLogin, SIGNAL(toggled(bool)), this, SLOT(slot_AutoLoginCheckState(bool)));
}

LoginWidget::~LoginWidget()
{
    delete ui;
}

void LoginWidget::LoadSavedLogin()
{
    if (FillFromSavedLogin())
        slot_clickLoginButton();
}

void LoginWidget::RefreshSavedLogin()
{
    FillFromSavedLogin();
}

// Automatic login is tested first because it implies a remembered password. setChecked emits
// toggled when the state changes, so filling the boxes can run the two check-state slots and write
// settings. After PersonTipWidget has cancelled the automatic login, for example, the second case
// applies: the password is still filled in, but nothing logs in.
bool LoginWidget::FillFromSavedLogin()
{
    if (g_bAutoLogin) {
        ui->lineEdit_UserName->setText(g_strUserName);
        ui->lineEdit_UserPwd->setText(g_strUserPwd);
        ui->checkBox_RememberPwd->setChecked(true);
        ui->checkBox_AutoLogin->setChecked(true);
        return true;
    }
    if (g_bRememberPwd) {
        ui->lineEdit_UserName->setText(g_strUserName);
        ui->lineEdit_UserPwd->setText(g_strUserPwd);
        ui->checkBox_RememberPwd->setChecked(true);
        ui->checkBox_AutoLogin->setChecked(false);
        return false;
    }
    ui->lineEdit_UserName->clear();
    ui->lineEdit_UserPwd->clear();
    ui->checkBox_RememberPwd->setChecked(false);
    ui->checkBox_AutoLogin->setChecked(false);
    return false;
}

void LoginWidget::slot_clickLoginButton()
{
    const QString strUser = ui->lineEdit_UserName->text().trimmed();
    const QString strPassword = ui->lineEdit_UserPwd->text().trimmed();
    // An empty field leaves the dialog open for correction, whereas a login refused further down
    // hides it after the message.
    if (strUser.isEmpty()) {
        ShowError(QStringLiteral("用户名不能为空！"));
        return;
    }
    if (strPassword.isEmpty()) {
        ShowError(QStringLiteral("密码不能为空！"));
        return;
    }

    // Blocks until the service answers; a service that cannot be reached
    // answers at once with its connection error.
    QString strMessage;
    // Zero is the only success. strMessage carries the error text on failure and the sign-in text
    // on success.
    if (LoginAccount(strUser, strPassword, strMessage) != 0) {
        ShowError(strMessage);
        hide();
        return;
    }

    // The session, the globals and the settings are updated before the signal, so a slot called
    // directly from the emit already finds the new login in place.
    UserSession::Instance()->SetLogin(true);
    UserSession::Instance()->SetSignInText(strMessage);
    g_strUserName = strUser;
    WriteSetting(kKeyUserName, g_strUserName);
    // Both are kept after every login; the settings store the password
    // protected, whatever the options say.
    g_strUserPwd = strPassword;
    WriteSetting(kKeyUserPwd, g_strUserPwd);
    emit g_pSignalProxy->signal_LoginSuccess(strUser);
    hide();
}

void LoginWidget::slot_clickCancelButton()
{
    hide();
}

// Unticking this option also ends the automatic login. Unticking the other box runs
// slot_AutoLoginCheckState only if it was ticked, so the flag and the setting are written here as
// well.
void LoginWidget::slot_RememberPwdCheckState(bool b)
{
    g_bRememberPwd = b;
    if (b) {
        WriteSetting(kKeyRememberPwd, QString::number(1));
        return;
    }
    // Without a remembered password there is nothing to log in with.
    ui->checkBox_AutoLogin->setChecked(false);
    g_bAutoLogin = false;
    WriteSetting(kKeyAutoLogin, QString::number(0));
    WriteSetting(kKeyRememberPwd, QString::number(0));
}

// Ticking this option also ticks the remembered password, but unticking it leaves that one alone.
// The two slots cannot call each other endlessly, because toggled is emitted only on a real
// change.
void LoginWidget::slot_AutoLoginCheckState(bool b)
{
    g_bAutoLogin = b;
    if (!b) {
        WriteSetting(kKeyAutoLogin, QString::number(0));
        return;
    }
    ui->checkBox_RememberPwd->setChecked(true);
    g_bRememberPwd = true;
    WriteSetting(kKeyAutoLogin, QString::number(1));
    WriteSetting(kKeyRememberPwd, QString::number(1));
}

void LoginWidget::ShowError(const QString &strMessage)
{
    MsgBox::ShowNotice(strMessage, this);
}
