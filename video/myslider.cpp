/*
 * Maps a pointer position to a slider value and signals left presses that fall away from the
 * current position.
 */
#include "video/myslider.h"

#include <QMouseEvent>

MySlider::MySlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
}

int MySlider::ValueAt(int iMinimum, int iMaximum, int x, int iWidth)
{
    if (iWidth <= 0)
        return iMinimum;
    // Dividing as double keeps the fraction: x = 50 of 200 pixels in 0..100 gives 25, where
    // integer division would give 0.
    const int iValue = iMinimum + (int)((double)(iMaximum - iMinimum) * ((double)x / (double)iWidth));
    return qBound(iMinimum, iValue, iMaximum);
}

void MySlider::mousePressEvent(QMouseEvent *event)
{
    // The slider's own handling first, so that the handle can be dragged.
    QSlider::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int iValue = ValueAt(minimum(), maximum(), event->pos().x(), width());
    if (iValue != sliderPosition())
        emit signal_click(iValue);
}
