// The embedded media player: its whole interface to the rest of the program.
// Plain functions over one process-wide player; SDL 1.2 and the FFmpeg
// libraries underneath. No Qt.
#ifndef ZELVO_VIDEO_PLAYERENGINE_H
#define ZELVO_VIDEO_PLAYERENGINE_H

#include <stdint.h>

// Event codes given to the PlayEventCallback.
enum
{
    PlayEventPosition = 1001,  // data: double[2] {position s, duration s}
    PlayEventFinished = 1002,  // data: null; the very last event of a player
    PlayEventOpened = 1003,    // data: double[2] {0.0, duration s}
    PlayEventClick = 1004      // reserved, never sent
};

// Receives the player's events on the player's own threads. The data belongs
// to the player and is valid only during the call. Must not call back into the
// player's interface. The result is ignored.
typedef int (*PlayEventCallback)(int iEvent, void *pData, void *pUser);

// Plays the file (path in the local 8-bit code page) into the native window
// lWindowId (an X11 window; 0: no window, the dummy video driver is used) of
// iWidth x iHeight pixels, on the calling thread, until playback is quit.
// Returns 0 when playback was quit, -1 when the player could not start.
// PlayEventFinished is sent exactly once before it returns.
int PlayerRun(const char *pszFile, unsigned long lWindowId, int iWidth, int iHeight,
              PlayEventCallback pfnCallback, void *pUser);

// Pause or resume the running player; nothing while no player runs.
void PlayerTogglePause(void);

// Ask the running player to quit (an Escape key pushed into its event queue,
// with a quit flag beside it). Returns 0 when the request was made, -1 when no
// player runs.
int PlayerRequestQuit(void);

// 1 when the current or last player was asked to quit with PlayerRequestQuit,
// 0 when it ended by itself (a file it could not open, a failure). Read it in
// the PlayEventFinished callback; it holds until the next PlayerRun starts.
int PlayerQuitWasRequested(void);

// Seek to the container's start plus dFraction (clamped to 0..1) of its
// duration. Ignored while no player runs or it is shutting down, and for a
// fraction that is not a finite number.
void PlayerSeekRatio(double dFraction);

// The next PlayerRun opens its file paused at dSeconds from the container's
// start and shows the picture there; no sound reaches the device until the
// player is resumed, and it plays on from there. A negative or non-finite
// value: the next run plays from the start as usual. Call it before
// PlayerRun; the run takes it (a run that fails before opening drops it).
void PlayerStartPausedAt(double dSeconds);

// Mix volume 0..128 (64 at start), used from the next audio the device asks
// for. Ignored while a player is shutting down.
void PlayerSetVolume(int iVolume);

// The embedded window hears of no resize or expose from X itself: its owner
// passes them on. PlayerResizeWindow makes the surface iWidth x iHeight and
// centres the picture anew; PlayerExposeWindow draws the current picture
// again (also while paused). Both do nothing while no player runs.
void PlayerResizeWindow(int iWidth, int iHeight);
void PlayerExposeWindow(void);

// Diagnostics of the current or last player, read by tests and benchmarks.
struct _PlayerStats
{
    int iPicturesShown;    // pictures drawn into the surface
    int iEarlyDrops;       // pictures dropped before conversion
    int iLateDrops;        // pictures dropped by the refresh
    int iOverlaysMade;     // picture overlays created
    int iAudioDisplays;    // audio display frames drawn
    int iShowMode;         // -1 none, 0 video, 1 waves, 2 spectrum
    double dAvDiff;        // audio clock - video clock at the last picture (NaN: unknown)
    double dPosition;      // timestamp of the last picture shown (s)
    int iLastWidth;        // size of the last picture shown
    int iLastHeight;
};
void PlayerGetStats(struct _PlayerStats *pStats);

// Copies the video surface as 0xRRGGBB pixels, row by row, into pPixels (room
// for iMaxPixels). Gives the surface size in *piWidth, *piHeight. Returns 0,
// or -1 when there is no surface or the room is too small.
int PlayerCaptureSurface(uint32_t *pPixels, int iMaxPixels, int *piWidth, int *piHeight);

#endif
