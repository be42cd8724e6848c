// The play thread's side of the player: the picture refresh, the event loop
// and the orderly shutdown.
#ifndef ZELVO_VIDEO_PLAYERREFRESH_H
#define ZELVO_VIDEO_PLAYERREFRESH_H

#include "video/playerstate.h"
#include "video/playerclock.h"
#include "video/playerqueue.h"

// Shows the picture that is due (or the audio display) and writes the status
// line and the position event; lowers *pdRemaining to the time until the next
// refresh is needed.
void RefreshPicture(VideoState *is, double *pdRemaining);
// Forgets the time of the last status line (a new player starts).
void ResetRefreshState();

// Waits for the next SDL event, refreshing the picture while none is pending.
// 0 with an event, -1 when the player must shut down (a quit request or a
// fatal display error) without an event.
int WaitEventWithRefresh(VideoState *is, SDL_Event *pEvent);
// Handles events until the player has been shut down.
void RunEventLoop(VideoState *is);
// Ends the event loop's wait between two refreshes early: called after an
// event was pushed, so that it is handled at once and not at the next
// refresh (a decoder thread waiting for its overlay loses no time). Any
// thread.
void WakeEventLoop();
// Pushes an event into SDL's queue and wakes the loop; SDL_PushEvent's
// result. Any thread.
int PushLoopEvent(SDL_Event *pEvent);
// Pushes one of the player's own events (PlayerEvent...) for the state `is`.
void PushStateEvent(Uint32 uType, VideoState *is);

// The orderly end of a player (is may be null): closes the state, the media
// library's network layer and SDL, then sends PlayEventFinished once.
void ShutdownPlayer(VideoState *is);

// Start time and duration (seconds) of the opened container; -1 while the
// container is not open yet.
int PlayerOpenedTimes(double *pdStart, double *pdDuration);
// 1 once a quit has been requested for the current player.
int PlayerQuitRequested();

#endif
