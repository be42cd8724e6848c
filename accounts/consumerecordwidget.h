// The consumption record window "消费记录": the remaining service time and,
// on "查看消费记录", the account's recharges, consumption and exchanges,
// newest first. Made anew by the start window for every request.
#pragma once

#include <QWidget>

namespace Ui {
class ConsumeRecordWidget;
}

class ConsumeRecordWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConsumeRecordWidget(QWidget *parent = nullptr);
    ~ConsumeRecordWidget() override;

    void InitTableWidget();
    // Puts the remaining time into the line edit; a failure is shown in a
    // message box and the line edit stays as it was.
    void UpdateLeftTime();

public slots:
    void slot_clickLookupButton();

private:
    Ui::ConsumeRecordWidget *ui;
};
