#include "core/dialogplacer.h"

#include "core/windowplacement.h"

#include <QCoreApplication>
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
    if (pEvent->type() == QEvent::Show) {
        auto *pDialog = qobject_cast<QFileDialog *>(pWatched);
        if (pDialog && pDialog->isWindow() && pDialog->parentWidget())
            CentreOnOpener(pDialog, pDialog->parentWidget());
    }
    return QObject::eventFilter(pWatched, pEvent);
}
