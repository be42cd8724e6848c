#include "accounts/updatepwdwidget.h"

#include "ui_updatepwdwidget.h"

#include "widgets/centreonscreen.h"
#include "core/accountcalls.h"
#include "core/accountrules.h"
#include "core/globals.h"
#include "core/settings.h"
#include "widgets/msgbox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

// The pattern is the one LoginWidget uses, so a new password can be typed there too. An empty
// field remains possible and reaches CheckPasswordChange.
UpdatePwdWidget::UpdatePwdWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::UpdatePwdWidget),
      m_pValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[A-Za-z0-9@_]+$")), this))
{
    ui->setupUi(this);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    CentreOnScreen(this);
    setWindowModality(Qt::ApplicationModal);
    ui->lineEdit_OriginPwd->setValidator(m_pValidator);
    ui->lineEdit_NewPwd->setValidator(m_pValidator);
    ui->lineEdit_ConfirmPwd->setValidator(m_pValidator);
    connect(ui->pushButton_Confirm, SIGNAL(clicked()), this, SLOT(slot_clickConfirmButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCacelButton()));
}

UpdatePwdWidget::~UpdatePwdWidget()
{
    delete ui;
}

void UpdatePwdWidget::slot_clickConfirmButton()
{
    // Trimmed as in the login dialog, so both send the same form of a password.
    const QString strOld = ui->lineEdit_OriginPwd->text().trimmed();
    const QString strNew = ui->lineEdit_NewPwd->text().trimmed();
    const QString strConfirm = ui->lineEdit_ConfirmPwd->text().trimmed();
    const QString strProblem = CheckPasswordChange(strOld, strNew, strConfirm);
    if (!strProblem.isEmpty()) {
        MsgBox::ShowNotice(strProblem, this);
        return;
    }
    QString strError;
    if (UpdateAccountPassword(g_strUserName, strOld, strNew, strError) < 0) {
        MsgBox::ShowNotice(strError, this);
        return;
    }
    // The login keeps the password for the next (automatic) login: it must
    // be the new one now, or that login would fail.
    g_strUserPwd = strNew;
    WriteSetting(QStringLiteral("/BaseSet/UserPwd"), strNew);
    // Only hidden, not deleted: the object still serves as the parent of the notice, and its
    // release is left to the owner.
    hide();
    MsgBox::ShowNotice(QStringLiteral("更新密码成功！"), this);
}

void UpdatePwdWidget::slot_clickCacelButton()
{
    hide();
}
