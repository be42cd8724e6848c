// Puts a window without a parent in the middle of the primary screen's
// available area, rather than wherever the window system puts new windows.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

inline void CentreOnScreen(QWidget *pWidget)
{
    if (const QScreen *pScreen = QGuiApplication::primaryScreen()) {
        const QRect rcScreen = pScreen->availableGeometry();
        pWidget->move(rcScreen.x() + (rcScreen.width() - pWidget->width()) / 2,
                      rcScreen.y() + (rcScreen.height() - pWidget->height()) / 2);
    }
}
