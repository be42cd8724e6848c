// The result window of an invitation-code exchange: the service's answer as
// plain text and "好的". Deletes itself when closed.
#pragma once

#include <QWidget>

namespace Ui {
class ExchangeTipWidget;
}

class ExchangeTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExchangeTipWidget(QWidget *parent = nullptr);
    ~ExchangeTipWidget() override;

    // Shown as plain text: the service's answer is never read as markup.
    void SetTipText(const QString &strText);
    QString TipText() const;

public slots:
    void slot_clickOkButton();

private:
    Ui::ExchangeTipWidget *ui;
};
