/*
 * Paints the play-head around the item's origin: with the origin at scene y 108, the head covers y
 * 8 to 30 and the line ends at 208.
 */
#include "editor/spinitem.h"

#include <QPainter>
#include <QPolygonF>

SpinItem::SpinItem(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    setZValue(1); // above the time blocks
}

QRectF SpinItem::boundingRect() const
{
    // The shape spans -10..10 by -100..100; widened by the pen width.
    return QRectF(-12, -102, 22, 202);
}

void SpinItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor blue(71, 179, 249);
    painter->setPen(Qt::NoPen);
    painter->setBrush(blue);
    const QPointF head[5] = {QPointF(0, -78), QPointF(-10, -88), QPointF(-10, -100),
                             QPointF(10, -100), QPointF(10, -88)};
    painter->drawPolygon(head, 5);
    // Drawn after the head, whose fill would otherwise cover it: this dark line marks the exact
    // time inside the head, and the blue one continues from the tip.
    painter->setPen(QPen(QColor(42, 42, 42), 1));
    painter->drawLine(QPointF(0, -88), QPointF(0, -78));
    painter->setPen(QPen(blue, 2));
    painter->drawLine(QPointF(0, -78), QPointF(0, 100));
}
