// The play-head of the waveform strip: a blue marker whose head sits on the
// ruler's lower edge and whose line runs down through the wave. Placed at
// (x, 108) in the scene, x being the playing time's scene x.
#pragma once

#include <QGraphicsItem>

class SpinItem : public QGraphicsItem
{
public:
    static const int kY = 108; // scene y of the item's origin

    explicit SpinItem(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
