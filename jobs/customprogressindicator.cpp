/*
 * Draws and turns a busy ring driven by a single QObject timer. The timer id doubles as the
 * running state, -1 meaning stopped, and starting, stopping and changing the delay keep it in step
 * with the real timer. Each tick only moves the angle and asks for a repaint; paintEvent derives
 * the sizes afresh from the current widget size.
 */
#include "jobs/customprogressindicator.h"

#include <QPainter>
#include <QTimerEvent>

CustomProgressIndicator::Geometry CustomProgressIndicator::RingGeometry(int iWidth, int iHeight)
{
    const int iSide = qMin(iWidth, iHeight);
    Geometry g;
    // Each size is cut to whole pixels. A side of 20 gives radii 9 and 3 (from 9.5 and 3.61), a
    // capsule 6 high and 2 wide (6 * 0.35 = 2.1) and a corner of 1.
    g.outerRadius = int((iSide - 1) * 0.5);
    g.innerRadius = int((iSide - 1) * 0.5 * 0.38);
    g.capsuleHeight = g.outerRadius - g.innerRadius;
    g.capsuleWidth = iSide > 32 ? int(g.capsuleHeight * 0.23) : int(g.capsuleHeight * 0.35);
    g.cornerRadius = g.capsuleWidth / 2;
    return g;
}

CustomProgressIndicator::CustomProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize CustomProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int CustomProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void CustomProgressIndicator::startAnimation()
{
    m_iAngle = 0;
    // A second start only resets the angle; another timer here would lose the id of the first.
    if (m_iTimerId == -1)
        m_iTimerId = startTimer(m_iDelay);
}

void CustomProgressIndicator::stopAnimation()
{
    if (m_iTimerId != -1)
        killTimer(m_iTimerId);
    m_iTimerId = -1;
    update();
}

void CustomProgressIndicator::setAnimationDelay(int delay)
{
    const bool bRunning = m_iTimerId != -1;
    // A running timer keeps its interval, so a new delay needs a new timer. The angle is kept and
    // the ring does not jump.
    if (bRunning)
        killTimer(m_iTimerId);
    m_iTimerId = -1;
    m_iDelay = delay;
    if (bRunning)
        m_iTimerId = startTimer(m_iDelay);
}

void CustomProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_bDisplayedWhenStopped = state;
    update();
}

void CustomProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CustomProgressIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_iTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    m_iAngle = (m_iAngle + 30) % 360;
    update();
}

void CustomProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!m_bDisplayedWhenStopped && !isAnimated())
        return;
    const Geometry g = RingGeometry(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor c = m_color;
        // Opacity falls from 1 for the first capsule to 1/12 for the last.
        c.setAlphaF(1.0 - i / 12.0);
        p.setBrush(c);
        p.save();
        p.translate(QRectF(rect()).center());
        // Later capsules lie further counterclockwise, so the fading tail follows the clockwise
        // turn.
        p.rotate(m_iAngle - i * 30.0);
        p.drawRoundedRect(QRectF(-g.capsuleWidth * 0.5, -(g.innerRadius + g.capsuleHeight), g.capsuleWidth,
                                 g.capsuleHeight),
                          g.cornerRadius, g.cornerRadius, Qt::AbsoluteSize);
        p.restore();
    }
}
