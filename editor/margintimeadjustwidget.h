// The dialog "字幕边界时间批量调整": two sliders move every start and every
// end of the subtitle list by up to one second either way, and a box picks
// how overlaps that result are resolved. On confirmation it sends the three
// values on the hub; the subtitle table carries them out. The editor window
// makes a new one for every request; it deletes itself when closed.
#pragma once

#include <QWidget>

namespace Ui {
class MarginTimeAdjustWidget;
}

class MarginTimeAdjustWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MarginTimeAdjustWidget(QWidget *parent = nullptr);
    ~MarginTimeAdjustWidget() override;

    // The texts beside a slider for value v: the direction word (the later
    // and the earlier word given) and the amount, a field of six characters.
    static QString StateText(int v, const QString &strLater, const QString &strEarlier);
    static QString ValueText(int v);

public slots:
    void slot_clickConfirmButton();
    void slot_clickCancelButton();
    void slot_StarttimeSliderValueChanged(int i);
    void slot_EndtimeSliderValueChanged(int i);

private:
    Ui::MarginTimeAdjustWidget *ui;
};
