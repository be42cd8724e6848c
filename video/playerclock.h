// The player's three clocks (audio, video, external), the choice of the master
// clock, pause and single-step, the external clock's speed control and the
// delay arithmetic of the picture timing.
#ifndef ZELVO_VIDEO_PLAYERCLOCK_H
#define ZELVO_VIDEO_PLAYERCLOCK_H

#include "video/playerstate.h"

// Thresholds of the picture timing (seconds).
#define PLAYER_SYNC_THRESHOLD_MIN 0.04
#define PLAYER_SYNC_THRESHOLD_MAX 0.1
#define PLAYER_FRAMEDUP_THRESHOLD 0.1
#define PLAYER_NOSYNC_THRESHOLD 10.0
// External clock speed control.
#define PLAYER_EXTCLK_MIN_PACKETS 2
#define PLAYER_EXTCLK_MAX_PACKETS 10
#define PLAYER_EXTCLK_SPEED_MIN 0.900
#define PLAYER_EXTCLK_SPEED_MAX 1.010
#define PLAYER_EXTCLK_SPEED_STEP 0.001
// Status line and position event interval (microseconds).
#define PLAYER_STATUS_INTERVAL 30000
// Audio display refresh (seconds).
#define PLAYER_SPECTRUM_INTERVAL 0.02

// Seconds of the media library's monotonic clock.
double PlayerNow(void);

double ClockGet(_PlayClock *c);
void ClockSetAt(_PlayClock *c, double dPts, int iSerial, double dTime);
void ClockSet(_PlayClock *c, double dPts, int iSerial);
void ClockSetSpeed(_PlayClock *c, double dSpeed);
void ClockInit(_PlayClock *c, AtomicInt *pQueueSerial);
void ClockSyncToSlave(_PlayClock *c, _PlayClock *pSlave);

int MasterSyncType(VideoState *is);
double MasterClock(VideoState *is);

void TogglePauseState(VideoState *is);
void TogglePause(VideoState *is);
void StepToNextFrame(VideoState *is);
void AdjustExternalClockSpeed(VideoState *is);

// The delay arithmetic alone: nominal delay, video minus master clock (NaN
// when unknown) and the largest difference still corrected.
double ComputeTargetDelay(double dDelay, double dDiff, double dMaxFrameDuration);
// Delay before the next picture, given the previous picture's duration.
double TargetDelay(VideoState *is, double dDelay);
// How long the picture pSlot stays before pNext.
double ComputeFrameDuration(const _FrameSlot *pSlot, const _FrameSlot *pNext, double dMaxFrameDuration);
double FrameDuration(VideoState *is, const _FrameSlot *pSlot, const _FrameSlot *pNext);
void UpdateVideoClock(VideoState *is, double dPts, int iSerial);

#endif
