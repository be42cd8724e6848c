// The dialog "去除重叠": a picture of two overlapping subtitles and, beside
// three choices, a picture of each way of making them meet. Apply sends the
// chosen way on the hub and the subtitle table resolves every detected
// overlap so. The editor window makes a new one for every request; it
// deletes itself when closed.
#pragma once

#include <QWidget>

namespace Ui {
class RemoveOverlayWidget;
}

class RemoveOverlayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoveOverlayWidget(QWidget *parent = nullptr);
    ~RemoveOverlayWidget() override;

public slots:
    void slot_clickApplyButton();
    void slot_clickCancelButton();

private:
    Ui::RemoveOverlayWidget *ui;
};
