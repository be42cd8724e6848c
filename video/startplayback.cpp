/*
 * Encodes the path and runs the player through the panel's call table, blocking until playback
 * ends.
 */
#include "video/startplayback.h"
#include "video/videoplayercalls.h"

#include <QFile>

int StartPlayback(const QString &strMediaFile, unsigned long lWindowId, int iWidth, int iHeight,
                  PlayEventCallback pfnCallback, void *pUser)
{
    // Named so that the bytes outlive the whole blocking Run.
    const QByteArray baPath = QFile::encodeName(strMediaFile);
    return PanelPlayer().Run(baPath.constData(), lWindowId, iWidth, iHeight, pfnCallback, pUser);
}
