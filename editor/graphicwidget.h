// The view of the waveform strip. The mouse wheel neither scrolls nor zooms
// it: the strip is scrolled by its scroll bar and by the play-head.
#pragma once

#include <QGraphicsView>

class GraphicWidget : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphicWidget(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
