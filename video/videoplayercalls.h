// The player panel's calls into the player library, made through one table so
// that the offscreen tests can put a stand-in that records them in its place.
// Only the panel (VideoWidget and its controls) calls the player through it.
#pragma once

#include "video/playerengine.h"

struct VideoPlayerCalls
{
    int (*Run)(const char *pszFile, unsigned long lWindowId, int iWidth, int iHeight,
               PlayEventCallback pfnCallback, void *pUser);
    void (*TogglePause)();
    int (*RequestQuit)();
    int (*QuitWasRequested)();
    void (*SeekRatio)(double dFraction);
    void (*SetVolume)(int iVolume);
    void (*ResizeWindow)(int iWidth, int iHeight);
    void (*ExposeWindow)();
    void (*GetStats)(struct _PlayerStats *pStats);
    void (*StartPausedAt)(double dSeconds);
};

// The table in use: the player library's functions unless a test replaced it.
const VideoPlayerCalls &PanelPlayer();

// Puts pCalls in place of the player library (null: the library again). The
// table must outlive its use; set it only while no play thread runs.
void SetPanelPlayerCalls(const VideoPlayerCalls *pCalls);
