// A toast: a translucent dark rounded box with one line of large white text.
// Its owner places, shows and hides it.
#pragma once

#include <QWidget>

namespace Ui {
class InfoTipWidget;
}

class InfoTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit InfoTipWidget(QWidget *parent = nullptr);
    ~InfoTipWidget() override;
    void SetTipText(const QString &strText);
    QString TipText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::InfoTipWidget *ui;
};
