// Puts every file dialog in the middle of the window that opened it when it
// is shown, and every dialog made without a parent (the message boxes) in the
// middle of the window the user is working in. The file pickers are opened
// from many places, most through QFileDialog's static functions, which place
// the dialog before it takes its final size; without a window manager it
// then opens off-centre. A dialog without a parent would open in the middle
// of the screen, away from a window that was moved.
#pragma once

#include <QObject>

class DialogPlacer : public QObject
{
    Q_OBJECT
public:
    // Installs the one placer on the application (once; later calls do
    // nothing).
    static void Install();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    using QObject::QObject;
};
