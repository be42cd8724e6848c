// The editor's floating zoom tool bar: three image buttons that ask, through
// the hub, for the margin-time dialog, a zoom in and a zoom out of the
// waveform. It does nothing itself; its owner places, shows and hides it.
#pragma once

#include <QWidget>

namespace Ui {
class BottomToolWidget;
}

class BottomToolWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BottomToolWidget(QWidget *parent = nullptr);
    ~BottomToolWidget() override;

public slots:
    void slot_clickSwitchButton();
    void slot_clickZoomInButton();
    void slot_clickZoomOutButton();

private:
    Ui::BottomToolWidget *ui;
};
