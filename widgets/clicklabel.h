// A label that acts as a flat menu entry or click target: it changes its
// background on hover and press (unless the effect is off) and emits
// signal_click on every mouse release it receives.
#pragma once

#include <QLabel>

class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);
    void SetHoverEffect(bool b) { m_bHoverEffect = b; }

signals:
    void signal_click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_bHoverEffect = true;
};
