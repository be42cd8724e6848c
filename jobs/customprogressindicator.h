// A small spinning busy indicator: twelve rounded capsules in a ring, each
// fainter than the one before it, the ring turning one step (30 degrees) on
// every tick of its timer.
#pragma once

#include <QColor>
#include <QWidget>

class CustomProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    // The sizes of the ring for a widget of a given size, in whole pixels.
    struct Geometry
    {
        int outerRadius;
        int innerRadius;
        int capsuleHeight;
        int capsuleWidth;
        int cornerRadius;
    };
    static Geometry RingGeometry(int iWidth, int iHeight);

    explicit CustomProgressIndicator(QWidget *parent = nullptr);

    int animationDelay() const { return m_iDelay; }
    bool isAnimated() const { return m_iTimerId != -1; }
    bool isDisplayedWhenStopped() const { return m_bDisplayedWhenStopped; }
    const QColor &color() const { return m_color; }
    int angle() const { return m_iAngle; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor &color);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iAngle = 0;       // 0 to 330 in steps of 30
    int m_iTimerId = -1;    // the running animation timer, -1 when none
    int m_iDelay = 50;      // milliseconds between steps
    bool m_bDisplayedWhenStopped = false;
    QColor m_color = QColor(71, 179, 249);
};
