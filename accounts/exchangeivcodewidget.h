// The invitation-code exchange window "兑换码": sends the user name and the
// typed code to the exchange web service in one HTTP GET and shows the
// service's answer in a result window. Each window serves one exchange: the
// answer closes it (it deletes itself when closed).
#pragma once

#include <QPointer>
#include <QWidget>

#include "accounts/exchangetipwidget.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class ExchangeIvCodeWidget;
}

class ExchangeIvCodeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExchangeIvCodeWidget(QWidget *parent = nullptr);
    ~ExchangeIvCodeWidget() override;

    // How long a request may take before it counts as failed.
    static const int kRequestTimeoutMs = 15000;

    // The result window of the last answer (null before one, or once it is
    // closed).
    ExchangeTipWidget *TipWindow() const { return m_pTipWidget; }

public slots:
    void slot_clickExchangeButton();
    void slot_NetAccessFinished(QNetworkReply *reply);

private:
    Ui::ExchangeIvCodeWidget *ui;
    QPointer<ExchangeTipWidget> m_pTipWidget;
    QNetworkAccessManager *m_pNetManager;
    bool m_bAnswered = false;
};
