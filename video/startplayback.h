// The play thread's one call into the player.
#pragma once

#include "video/playerengine.h"

#include <QString>

// Plays strMediaFile into the native window lWindowId (0: none) of iWidth x
// iHeight pixels on the calling thread and returns when playback has ended,
// with the player's result (0 quit, -1 could not start). The path is handed
// to the player in the file system's own encoding, so any name that exists on
// disk opens.
int StartPlayback(const QString &strMediaFile, unsigned long lWindowId, int iWidth, int iHeight,
                  PlayEventCallback pfnCallback, void *pUser);
