// The task choice page: three cards for the three kinds of work. The first
// two ask the project area for their start page (signal_SwitchSrtPage with 1
// for aligning a transcript, 2 for recognising speech); the third asks the
// start window, through the hub, for the batch window.
#pragma once

#include <QWidget>

namespace Ui {
class SrtTypechoiceWidget;
}

class SrtTypechoiceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SrtTypechoiceWidget(QWidget *parent = nullptr);
    ~SrtTypechoiceWidget() override;

    void InitItems();

signals:
    void signal_SwitchSrtPage(int iType);

public slots:
    void slot_ClickSrtTaskItem();

private:
    Ui::SrtTypechoiceWidget *ui;
};
