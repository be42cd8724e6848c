// The editor's content area: the player panel beside the subtitle table, the
// waveform strip below. The panels are children of this widget (made by its
// form) and are reached by the rest of the program only through the hub.
#pragma once

#include <QWidget>

namespace Ui {
class MainContentWidget;
}

class MainContentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainContentWidget(QWidget *parent = nullptr);
    ~MainContentWidget() override;

private:
    Ui::MainContentWidget *ui;
};
