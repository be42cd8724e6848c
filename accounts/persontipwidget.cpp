#include "accounts/persontipwidget.h"

#include "ui_persontipwidget.h"

#include "core/accountcalls.h"
#include "core/accountrules.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "core/weburl.h"
#include "widgets/msgbox.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

PersonTipWidget::PersonTipWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::PersonTipWidget), m_pTimer(new QTimer(this))
{
    ui->setupUi(this);
    // Sized now, not at the first show, so that the start window centres it
    // under the button by its real width.
    resize(size().expandedTo(minimumSizeHint()));
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    m_pTimer->setObjectName(QStringLiteral("autoHideTimer"));
    // Single shot: each show allows one timeout, and showEvent arms it again.
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_timeout()));
    connect(ui->toolButton_Charge, SIGNAL(clicked()), this, SLOT(slot_clickChargeButton()));
    connect(ui->label_LookConsumeRecord, SIGNAL(signal_click()), this, SLOT(slot_clickLookupConsumeLabel()));
    connect(ui->label_AlterPwd, SIGNAL(signal_click()), this, SLOT(slot_clickAlterPwdLabel()));
    connect(ui->label_CancelAutoLogin, SIGNAL(signal_click()), this, SLOT(slot_clickCancelAutoLogin()));
    connect(ui->label_Loginout, SIGNAL(signal_click()), this, SLOT(slot_clickLoginoutLabel()));
    connect(ui->label_InvitationCode, SIGNAL(signal_click()), this, SLOT(slot_clickInvitationCodeLabel()));
}

PersonTipWidget::~PersonTipWidget()
{
    delete ui;
}

void PersonTipWidget::Refresh()
{
    ui->label_CancelAutoLogin->setVisible(g_bAutoLogin);
    QueryBalance();
}

void PersonTipWidget::QueryBalance()
{
    QByteArray baSeconds;
    QString strError;
    // The :: is needed: inside the class the plain name finds the member without parameters, which
    // hides the free function.
    if (::QueryBalance(baSeconds, strError) < 0) {
        MsgBox::ShowNotice(strError, this);
        return;
    }
    ui->label_LeftTime->setText(BalanceText(baSeconds));
}

void PersonTipWidget::enterEvent(QEvent *event)
{
    m_pTimer->stop();
    QWidget::enterEvent(event);
}

void PersonTipWidget::leaveEvent(QEvent *event)
{
    hide();
    QWidget::leaveEvent(event);
}

void PersonTipWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(QPen(QColor(105, 105, 105), 1));
    // The half-pixel offsets centre the 1-pixel outline on whole pixels. At a width of 200 the box
    // runs from 0.5 to 199.5, and the top 12 pixels stay free for the arrow, whose base then spans
    // 88 to 112 with its tip at 100.
    painter.drawRoundedRect(QRectF(0.5, 12.5, width() - 1, height() - 13), 5, 5, Qt::AbsoluteSize);
    // The arrow at the middle of the top edge covers the outline where it
    // joins the box.
    const int iHalf = width() / 2;
    QPainterPath arrow;
    arrow.moveTo(iHalf - 12, 13);
    arrow.lineTo(iHalf, 0);
    arrow.lineTo(iHalf + 12, 13);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(arrow, QColor(255, 255, 255));
}

void PersonTipWidget::showEvent(QShowEvent *event)
{
    // Starting a timer that still runs restarts it, so each show gets the full second.
    m_pTimer->start(1000);
    QWidget::showEvent(event);
}

void PersonTipWidget::slot_timeout()
{
    hide();
}

void PersonTipWidget::slot_clickChargeButton()
{
    const QUrl url = RechargePageUrl();
    // Hidden before the browser opens; an empty address only hides the pop-up.
    hide();
    // Only an http or https address with a host reaches the browser.
    if (!url.isEmpty())
        OpenWebPage(url);
}

void PersonTipWidget::slot_clickLookupConsumeLabel()
{
    qDebug() << "click lookup";
    emit g_pSignalProxy->signal_NoticeShowConsumeRecordWidget();
    hide();
}

void PersonTipWidget::slot_clickAlterPwdLabel()
{
    qDebug() << "click alter pwd label";
    emit g_pSignalProxy->signal_NoticeShowUpdatePwdWidget();
    hide();
}

void PersonTipWidget::slot_clickCancelAutoLogin()
{
    // The flag acts at once, in Refresh and in the login dialog's next filling, while the setting
    // keeps the choice for later. The remembered password is not touched.
    g_bAutoLogin = false;
    WriteSetting(QStringLiteral("/BaseSet/IsAutoLogin"), QStringLiteral("0"));
    hide();
}

void PersonTipWidget::slot_clickLoginoutLabel()
{
    qDebug() << "click login out";
    LogoutAccount();
    // Cleared before the signal, so a slot called directly from the emit already sees the session
    // as logged out.
    UserSession::Instance()->SetLogin(false);
    emit g_pSignalProxy->signal_NoticeLogout();
    hide();
}

void PersonTipWidget::slot_clickInvitationCodeLabel()
{
    emit g_pSignalProxy->signal_NoticeShowExchangeIvCodeWidget();
}
