// Where the program's windows are placed: the part of a screen that windows
// may take.
#pragma once

#include <QPoint>
#include <QRect>

// The available geometry of the screen that holds the point (the primary
// screen when none does; 1280 x 720 at the origin without any screen).
QRect AvailableGeometryAt(const QPoint &point);
