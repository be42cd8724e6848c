// Where the program's dialogs open: in the middle of the window that opened
// them, so that they appear where the user is looking even when no window
// manager places new windows (a kiosk, a remote desktop, a tiling setup).
#pragma once

class QWidget;

// Moves pWindow (a top-level window, shown or not) so that its centre is the
// centre of the window holding pOpener; its top-left corner is kept inside
// the available area of the screen that window is on. Without a visible opener it goes to the middle of
// the primary screen.
void CentreOnOpener(QWidget *pWindow, const QWidget *pOpener);
