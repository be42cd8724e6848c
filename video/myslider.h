// The player panel's seek bar: a horizontal 0..100 slider that also reports a
// left click on its groove as the value under the pointer.
#pragma once

#include <QSlider>

class MySlider : public QSlider
{
    Q_OBJECT
public:
    explicit MySlider(QWidget *parent = nullptr);

    // The value under x for a slider of iWidth pixels: minimum + (maximum -
    // minimum) * x / width, truncated, kept within the range.
    static int ValueAt(int iMinimum, int iMaximum, int x, int iWidth);

signals:
    // A left click at a value other than the current position. The slider does
    // not move there itself; the receiver sets the value.
    void signal_click(int i);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
