#include "video/videoarea.h"
#include "video/videoplayercalls.h"

#include <QGuiApplication>
#include <QResizeEvent>

#include <X11/Xlib.h>

VideoArea::VideoArea(QWidget *parent) : QLabel(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // A window of its own from its first show, without making the panel, its
    // ancestors or its sibling widgets native (asking for the id of a shown
    // alien widget would make the ancestors native; Qt makes the siblings of
    // a native widget native unless the application says otherwise). The
    // program has no other native child widgets.
    m_bSurface = true;
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

unsigned long VideoArea::SurfaceWindowId()
{
    if (!m_bSurface || !internalWinId())
        return 0;
    return (unsigned long)internalWinId();
}

void VideoArea::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (m_bSurface && !m_bBackgroundSet && internalWinId()) {
        m_bBackgroundSet = true;
        SetWindowBackground();
    }
}

QSize VideoArea::SurfaceSize() const
{
    const qreal dRatio = devicePixelRatioF();
    return QSize(qMax(1, qRound(width() * dRatio)), qMax(1, qRound(height() * dRatio)));
}

QPaintEngine *VideoArea::paintEngine() const
{
    return m_bSurface ? nullptr : QLabel::paintEngine();
}

// The area's dark colour as the X window's own background: the server fills
// what becomes visible (a larger area, an uncovered part) until the player
// draws again.
void VideoArea::SetWindowBackground()
{
    Display *pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return;
    const Window window = (Window)winId();
    XColor colour;
    colour.red = colour.green = colour.blue = 40 * 257;
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(pDisplay, DefaultColormap(pDisplay, DefaultScreen(pDisplay)), &colour)) {
        XSetWindowBackground(pDisplay, window, colour.pixel);
        XClearWindow(pDisplay, window);
    }
    XCloseDisplay(pDisplay);
}

void VideoArea::paintEvent(QPaintEvent *event)
{
    if (!m_bSurface) {
        QLabel::paintEvent(event);
        return;
    }
    // Uncovered or shown again: the player draws its picture anew.
    PanelPlayer().ExposeWindow();
}

void VideoArea::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_bSurface) {
        const QSize size = SurfaceSize();
        PanelPlayer().ResizeWindow(size.width(), size.height());
    }
}
