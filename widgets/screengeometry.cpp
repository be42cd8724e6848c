/*
 * Tries the screen at the point, then the primary one, then a fixed rectangle.
 */
#include "widgets/screengeometry.h"

#include <QGuiApplication>
#include <QScreen>

QRect AvailableGeometryAt(const QPoint &point)
{
    QScreen *pScreen = QGuiApplication::screenAt(point);
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1280, 720);
}
