// The speech balloon shown once shortly after start under the title bar's
// logo: what material the service handles, a link to the tips page, and
// "不再提醒", which switches the balloon off for later starts at once.
#pragma once

#include <QWidget>

class QLabel;

namespace Ui {
class SystemTipWidget;
}

class SystemTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SystemTipWidget(QWidget *parent = nullptr);
    ~SystemTipWidget() override;

public slots:
    void slot_checkboxtoggled(bool b);
    void slot_clickConfirmButton();
    void slot_clickMoreButton();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::SystemTipWidget *ui;
    QLabel *m_pConfirmCaption;
};
