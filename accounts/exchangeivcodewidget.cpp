#include "accounts/exchangeivcodewidget.h"

#include "ui_exchangeivcodewidget.h"

#include "widgets/centreonscreen.h"
#include "accounts/exchangetipwidget.h"
#include "core/accountrules.h"
#include "core/globals.h"
#include "core/servicehosts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

ExchangeIvCodeWidget::ExchangeIvCodeWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ExchangeIvCodeWidget), m_pNetManager(nullptr)
{
    ui->setupUi(this);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    CentreOnScreen(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_pNetManager = new QNetworkAccessManager(this);
    connect(m_pNetManager, SIGNAL(finished(QNetworkReply *)), this, SLOT(slot_NetAccessFinished(QNetworkReply *)));
    connect(ui->pushButton_Exchange, SIGNAL(clicked()), this, SLOT(slot_clickExchangeButton()));
}

ExchangeIvCodeWidget::~ExchangeIvCodeWidget()
{
    delete ui;
}

void ExchangeIvCodeWidget::slot_clickExchangeButton()
{
    if (m_bAnswered || !ui->pushButton_Exchange->isEnabled())
        return;
    // An empty code is sent as well; the service refuses it.
    const QUrl url = ExchangeRequestUrl(ExchangeHost(), g_strUserName, ui->lineEdit_InvitationCode->text());
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMs);
    // One request at a time: the button waits for the answer.
    ui->pushButton_Exchange->setEnabled(false);
    m_pNetManager->get(request);
}

void ExchangeIvCodeWidget::slot_NetAccessFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_bAnswered)
        return;
    // A network error or timeout counts as the answer too, so another try needs a new window.
    m_bAnswered = true;
    QString strResult;
    if (reply->error() != QNetworkReply::NoError)
        strResult = QStringLiteral("兑换失败!!!");
    else
        strResult = QString::fromUtf8(reply->readAll());
    // WA_DeleteOnClose deletes through the event loop, so the members used below are still valid.
    close();
    // Made without a parent: as a child it would be destroyed together with this window.
    m_pTipWidget = new ExchangeTipWidget(nullptr);
    m_pTipWidget->SetTipText(strResult);
    m_pTipWidget->show();
}
