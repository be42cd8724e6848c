/*
 * Keeps playing time as a position plus its offset from the monotonic time, so a clock advances
 * without being written. A clock counts while its serial equals that of the queue it points to;
 * otherwise it reads NaN, which callers must expect. The audio clock leads while an audio stream
 * is open, else the external one, which is pulled along when it is unset or far off. Pausing
 * re-anchors the clocks and sets their flags together.
 */
#include "video/playerclock.h"

#include "video/playerqueue.h"

#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

double PlayerNow(void)
{
    return av_gettime_relative() / 1000000.0;
}

double ClockGet(_PlayClock *c)
{
    if (c->Serial != c->QueueSerial->load())
        return NAN;
    if (c->Paused)
        return c->Pts;
    const double dNow = PlayerNow();
    // Works out as Pts + elapsed * Speed: a clock set to 5.0 and read 2 s later at speed 0.9 gives
    // 5.0 + 2 - 0.2 = 6.8.
    return c->PtsDrift + dNow - (dNow - c->LastUpdated) * (1.0 - c->Speed);
}

void ClockSetAt(_PlayClock *c, double dPts, int iSerial, double dTime)
{
    c->Pts = dPts;
    c->LastUpdated = dTime;
    c->PtsDrift = dPts - dTime;
    c->Serial = iSerial;
}

void ClockSet(_PlayClock *c, double dPts, int iSerial)
{
    ClockSetAt(c, dPts, iSerial, PlayerNow());
}

void ClockSetSpeed(_PlayClock *c, double dSpeed)
{
    // Anchors the clock at its present value first. Otherwise the new speed would also apply to
    // the time already elapsed and the clock would jump.
    ClockSet(c, ClockGet(c), c->Serial);
    c->Speed = dSpeed;
}

void ClockInit(_PlayClock *c, AtomicInt *pQueueSerial)
{
    c->Speed = 1.0;
    c->Paused = 0;
    c->QueueSerial = pQueueSerial;
    // The NaN position makes the clock read as unknown until it is first set.
    ClockSet(c, NAN, -1);
}

void ClockSyncToSlave(_PlayClock *c, _PlayClock *pSlave)
{
    const double dClock = ClockGet(c);
    const double dSlave = ClockGet(pSlave);
    // Differences of up to 10 s are left alone, so the clock does not jump at small deviations.
    if (!std::isnan(dSlave) && (std::isnan(dClock) || std::fabs(dClock - dSlave) > PLAYER_NOSYNC_THRESHOLD))
        ClockSet(c, dSlave, pSlave->Serial);
}

int MasterSyncType(VideoState *is)
{
    // The sync setting is audio: the audio clock leads while audio plays.
    if (is->AudioStream.load())
        return AvSyncAudioMaster;
    return AvSyncExternalClock;
}

double MasterClock(VideoState *is)
{
    switch (MasterSyncType(is)) {
    case AvSyncAudioMaster:
        return ClockGet(&is->AudioClock);
    case AvSyncVideoMaster:
        return ClockGet(&is->VideoClock);
    default:
        return ClockGet(&is->ExternalClock);
    }
}

void TogglePauseState(VideoState *is)
{
    if (is->Paused) {
        // Moves the picture timer on by the time since the video clock was last set, so that the
        // pause does not count as lateness.
        is->FrameTimer = is->FrameTimer + PlayerNow() - is->VideoClock.LastUpdated;
        if (is->ReadPauseResult != AVERROR(ENOSYS))
            is->VideoClock.Paused = 0;
        ClockSet(&is->VideoClock, ClockGet(&is->VideoClock), is->VideoClock.Serial);
    }
    // Must come before the flags change. On pausing it stores the running value that will then be
    // held; on resuming it ties the held value to the present time, so the pause is not added.
    ClockSet(&is->ExternalClock, ClockGet(&is->ExternalClock), is->ExternalClock.Serial);
    const int iPaused = !is->Paused;
    is->Paused = iPaused;
    is->AudioClock.Paused = iPaused;
    is->VideoClock.Paused = iPaused;
    is->ExternalClock.Paused = iPaused;
}

void TogglePause(VideoState *is)
{
    // During a step (a seek made while paused shows its picture) the player
    // runs only for that picture and counts as paused: a toggle then resumes
    // it, and the step does not pause it again.
    if (!(is->Step && !is->Paused))
        TogglePauseState(is);
    is->Step = 0;
}

void StepToNextFrame(VideoState *is)
{
    // Step first: the audio callback must not take the unpaused moment
    // before it for playing.
    is->Step = 1;
    if (is->Paused)
        TogglePauseState(is);
}

void AdjustExternalClockSpeed(VideoState *is)
{
    const bool bVideo = is->VideoStreamIndex >= 0;
    const bool bAudio = is->AudioStreamIndex >= 0;
    const int iVideoPackets = bVideo ? PacketFifoPacketCount(&is->VideoQueue) : 0;
    const int iAudioPackets = bAudio ? PacketFifoPacketCount(&is->AudioQueue) : 0;
    const double dSpeed = is->ExternalClock.Speed;
    // One stream running low is enough to slow down, but speeding up needs plenty in every stream
    // present. In between, the speed returns to 1.0 by one step, the fraction giving the sign:
    // 0.95 becomes 0.951.
    if ((bVideo && iVideoPackets <= PLAYER_EXTCLK_MIN_PACKETS)
        || (bAudio && iAudioPackets <= PLAYER_EXTCLK_MIN_PACKETS)) {
        ClockSetSpeed(&is->ExternalClock, FFMAX(PLAYER_EXTCLK_SPEED_MIN, dSpeed - PLAYER_EXTCLK_SPEED_STEP));
    } else if ((!bVideo || iVideoPackets > PLAYER_EXTCLK_MAX_PACKETS)
               && (!bAudio || iAudioPackets > PLAYER_EXTCLK_MAX_PACKETS)) {
        ClockSetSpeed(&is->ExternalClock, FFMIN(PLAYER_EXTCLK_SPEED_MAX, dSpeed + PLAYER_EXTCLK_SPEED_STEP));
    } else if (dSpeed != 1.0) {
        ClockSetSpeed(&is->ExternalClock,
                      dSpeed + PLAYER_EXTCLK_SPEED_STEP * (1.0 - dSpeed) / std::fabs(1.0 - dSpeed));
    }
}

double ComputeTargetDelay(double dDelay, double dDiff, double dMaxFrameDuration)
{
    // The tolerance is the delay itself, kept within 0.04..0.1 s. With a delay of 0.04, a picture
    // 0.1 s late gets 0 and one 0.1 s early gets 0.08; a delay of 0.2 with the picture 0.15 early
    // becomes 0.35. An unknown or very large difference changes nothing.
    const double dThreshold = FFMAX(PLAYER_SYNC_THRESHOLD_MIN, FFMIN(PLAYER_SYNC_THRESHOLD_MAX, dDelay));
    if (!std::isnan(dDiff) && std::fabs(dDiff) < dMaxFrameDuration) {
        if (dDiff <= -dThreshold)
            dDelay = FFMAX(0, dDelay + dDiff);
        else if (dDiff >= dThreshold && dDelay > PLAYER_FRAMEDUP_THRESHOLD)
            dDelay = dDelay + dDiff;
        else if (dDiff >= dThreshold)
            dDelay = 2 * dDelay;
    }
    return dDelay;
}

double TargetDelay(VideoState *is, double dDelay)
{
    // The video clock is never the master here.
    const double dDiff = ClockGet(&is->VideoClock) - MasterClock(is);
    return ComputeTargetDelay(dDelay, dDiff, is->MaxFrameDuration);
}

double ComputeFrameDuration(const _FrameSlot *pSlot, const _FrameSlot *pNext, double dMaxFrameDuration)
{
    // Times on either side of a serial change cannot be compared, so the old picture gets no
    // further time.
    if (pSlot->Serial != pNext->Serial)
        return 0.0;
    const double dDuration = pNext->Pts - pSlot->Pts;
    if (std::isnan(dDuration) || dDuration <= 0 || dDuration > dMaxFrameDuration)
        return pSlot->Duration;
    return dDuration;
}

double FrameDuration(VideoState *is, const _FrameSlot *pSlot, const _FrameSlot *pNext)
{
    return ComputeFrameDuration(pSlot, pNext, is->MaxFrameDuration);
}

void UpdateVideoClock(VideoState *is, double dPts, int iSerial)
{
    ClockSet(&is->VideoClock, dPts, iSerial);
    ClockSyncToSlave(&is->ExternalClock, &is->VideoClock);
}
