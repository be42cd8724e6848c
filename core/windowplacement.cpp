#include "core/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void CentreOnOpener(QWidget *pWindow, const QWidget *pOpener)
{
    if (!pWindow)
        return;
    const QWidget *pOwner = pOpener ? pOpener->window() : nullptr;
    QScreen *pScreen = nullptr;
    QRect rcRef;
    if (pOwner && pOwner->isVisible()) {
        rcRef = pOwner->frameGeometry();
        pScreen = QGuiApplication::screenAt(rcRef.center());
    }
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    const QRect rcArea = pScreen ? pScreen->availableGeometry() : QRect();
    if (rcRef.isEmpty())
        rcRef = rcArea;
    if (rcRef.isEmpty())
        return;
    // A window not yet shown has no frame; its frame size is then its size.
    const QSize size = pWindow->isVisible() ? pWindow->frameSize() : pWindow->size();
    int x = rcRef.x() + (rcRef.width() - size.width()) / 2;
    int y = rcRef.y() + (rcRef.height() - size.height()) / 2;
    // Its title strip stays on the screen, where it can be grabbed.
    if (!rcArea.isEmpty()) {
        x = std::max(rcArea.left(), x);
        y = std::max(rcArea.top(), y);
    }
    pWindow->move(x, y);
}
