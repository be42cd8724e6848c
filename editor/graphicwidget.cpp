/*
 * Swallows wheel events in an empty handler, so QGraphicsView's own scrolling never runs.
 */
#include "editor/graphicwidget.h"

GraphicWidget::GraphicWidget(QWidget *parent) : QGraphicsView(parent) {}

void GraphicWidget::wheelEvent(QWheelEvent *) {}
