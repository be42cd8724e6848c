#include "core/dialogplacer.h"

#include "core/windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>

void DialogPlacer::Install()
{
    QCoreApplication *pApp = QCoreApplication::instance();
    if (!pApp || pApp->findChild<DialogPlacer *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    pApp->installEventFilter(new DialogPlacer(pApp));
}

bool DialogPlacer::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() != QEvent::Show)
        return QObject::eventFilter(pWatched, pEvent);
    auto *pDialog = qobject_cast<QDialog *>(pWatched);
    if (!pDialog || !pDialog->isWindow())
        return QObject::eventFilter(pWatched, pEvent);
    if (QWidget *pParent = pDialog->parentWidget()) {
        // Qt centres other dialogs on their parent already.
        if (qobject_cast<QFileDialog *>(pDialog))
            CentreOnOpener(pDialog, pParent);
    } else {
        // A message box made without a parent opens on the window the user
        // was working in when it came, not in the middle of the screen.
        QWidget *pActive = QApplication::activeWindow();
        if (pActive && pActive != pDialog && pActive->isVisible())
            CentreOnOpener(pDialog, pActive);
    }
    return QObject::eventFilter(pWatched, pEvent);
}
