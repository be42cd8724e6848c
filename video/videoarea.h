// The video area of the player panel (its label_video). On the X11 platform
// it is a native child window that Qt never paints: no paint engine, no
// background of Qt's own; the X server fills what becomes visible with the
// dark background and the player draws the picture. Such an embedded window
// hears of no resize or expose from X, so the area passes both on to the
// running player. Elsewhere (offscreen) it is an ordinary dark label and the
// player draws into memory.
#pragma once

#include <QLabel>

class VideoArea : public QLabel
{
    Q_OBJECT
public:
    explicit VideoArea(QWidget *parent = nullptr);

    // The native window for the player (the area has been shown), or 0 where
    // the platform is not X11 (the player then uses its dummy video driver).
    unsigned long SurfaceWindowId();
    // The size of the area in device pixels.
    QSize SurfaceSize() const;
    bool IsSurface() const { return m_bSurface; }

    QPaintEngine *paintEngine() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SetWindowBackground();

    bool m_bSurface = false; // the player draws here; Qt paints nothing
    bool m_bBackgroundSet = false;
};
