// The player panel's volume button: dragging across it with the button held
// sets one of six volume levels by the pointer's horizontal position. It has
// no click action of its own.
#pragma once

#include <QToolButton>

class CustomToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CustomToolButton(QWidget *parent = nullptr);

    // The level for x pixels inside the 32-pixel button: false for a position
    // outside 0..32; else the mix volume (0..128) and the icon number 0..5.
    static bool LevelAt(int x, int *piVolume, int *piIcon);
    // "border-image:url(:/image/main/volume_N.png)" for icon number N.
    static QString IconStyle(int iIcon);

signals:
    // After each move handled while pressed, while the saved volume is not 0.
    void signal_noticePlayvolumeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_bPressed = false;
};
