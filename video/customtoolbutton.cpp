/*
 * Turns the pointer's horizontal position during a drag into a mix volume and a matching icon.
 * Press and release set one flag; the move handler acts while it is set and a player runs, and
 * passes the level found to the player, the saved volume and the style sheet.
 */
#include "video/customtoolbutton.h"
#include "core/globals.h"
#include "video/videoplayercalls.h"

#include <QMouseEvent>

CustomToolButton::CustomToolButton(QWidget *parent) : QToolButton(parent)
{
    setMouseTracking(true);
}

bool CustomToolButton::LevelAt(int x, int *piVolume, int *piIcon)
{
    struct Level
    {
        int iLast; // last x of the level
        int iVolume;
    };
    // The bounds are inclusive and ascending, so the first match wins: x = 7 passes 0 and 6, stops
    // at 13 and gives volume 40 with icon 2.
    static const Level s_levels[] = {{0, 0}, {6, 25}, {13, 40}, {19, 64}, {26, 90}, {32, 128}};
    if (x < 0 || x > 32)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (x <= s_levels[i].iLast) {
            *piVolume = s_levels[i].iVolume;
            *piIcon = i;
            return true;
        }
    }
    return false;
}

QString CustomToolButton::IconStyle(int iIcon)
{
    return QStringLiteral("border-image:url(:/image/main/volume_%1.png)").arg(iIcon);
}

// Press and release only mark the drag: the button never shows a pressed
// state and never emits clicked().
void CustomToolButton::mousePressEvent(QMouseEvent *)
{
    m_bPressed = true;
}

void CustomToolButton::mouseReleaseEvent(QMouseEvent *)
{
    m_bPressed = false;
}

void CustomToolButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bPressed || !IsPlayerRunning())
        return;
    int iVolume = 0;
    int iIcon = 0;
    if (LevelAt(event->pos().x(), &iVolume, &iIcon)) {
        PanelPlayer().SetVolume(iVolume);
        g_iSavedVolume = iVolume;
        setStyleSheet(IconStyle(iIcon));
    }
    if (g_iSavedVolume != 0)
        emit signal_noticePlayvolumeChanged();
}
