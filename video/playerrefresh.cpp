// The picture refresh of the play thread: shows each picture when it is due on
// the master clock, drops late ones, releases expired subtitles, draws the
// audio display, and writes the status line and the position event.
#include "video/playerdisplay.h"
#include "video/playerengine.h"
#include "video/playerrefresh.h"

#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

static const double kAudioDisplayInterval = 0.02;  // seconds between audio display frames
static const int64_t kStatusInterval = 30000;      // microseconds between status lines

// Seconds a step waits for its picture: a seek decodes from the key frame
// before its target, up to some seconds of pictures.
static const double kStepPatience = 5.0;

static int64_t s_llLastStatusTime = 0;
static double s_dStepStarted = 0; // when the current step began waiting, 0: none
static double s_dLastPosition = 0; // last position sent, and the queue serials it belongs to
static int s_iLastPositionSerials = -1;

void ResetRefreshState()
{
    s_llLastStatusTime = 0;
    s_dStepStarted = 0;
    s_dLastPosition = 0;
    s_iLastPositionSerials = -1;
}

static void WriteStatus(VideoState *is)
{
    const int64_t llNow = av_gettime_relative();
    if (s_llLastStatusTime && llNow - s_llLastStatusTime < kStatusInterval)
        return;

    const int iAudioBytes = is->AudioStream ? PacketFifoByteCount(&is->AudioQueue) : 0;
    const int iVideoBytes = is->VideoStream ? PacketFifoByteCount(&is->VideoQueue) : 0;
    const int iSubBytes = is->SubtitleStream ? PacketFifoByteCount(&is->SubtitleQueue) : 0;
    double dDiff = 0;
    const char *pszKind = "   ";
    if (is->AudioStream && is->VideoStream) {
        pszKind = "A-V";
        dDiff = ClockGet(&is->AudioClock) - ClockGet(&is->VideoClock);
    } else if (is->VideoStream) {
        pszKind = "M-V";
        dDiff = MasterClock(is) - ClockGet(&is->VideoClock);
    } else if (is->AudioStream) {
        pszKind = "M-A";
        dDiff = MasterClock(is) - ClockGet(&is->AudioClock);
    }
    long long llFaultyDts = 0, llFaultyPts = 0;
    if (is->VideoStream && is->VideoDecoder.CodecContext) {
        llFaultyDts = is->VideoDecoder.CodecContext->pts_correction_num_faulty_dts;
        llFaultyPts = is->VideoDecoder.CodecContext->pts_correction_num_faulty_pts;
    }
    const double dMaster = MasterClock(is);
    av_log(NULL, AV_LOG_INFO, "%7.2f %s:%7.3f fd=%4d aq=%5dKB vq=%5dKB sq=%5dB f=%lld/%lld   \r", dMaster, pszKind,
           dDiff, is->EarlyDrops + is->LateDrops, iAudioBytes / 1024, iVideoBytes / 1024, iSubBytes,
           llFaultyDts, llFaultyPts);

    // Positions are reported from the container's start, so that a file whose
    // timestamps begin later (a transport stream) runs from 0 to its duration.
    // Between seeks the position never goes back: an audio device that
    // runs late makes the audio clock step back by the delay, which the
    // caller's slider need not follow.
    double dStart = 0, dDuration = 0;
    if (is->Callback && PlayerOpenedTimes(&dStart, &dDuration) == 0) {
        double aData[2] = {dMaster - dStart, dDuration};
        const int iSerials = is->AudioQueue.Serial + is->VideoQueue.Serial;
        if (iSerials == s_iLastPositionSerials && aData[0] < s_dLastPosition)
            aData[0] = s_dLastPosition;
        if (aData[0] <= dDuration - 0.01) {
            s_dLastPosition = aData[0];
            s_iLastPositionSerials = iSerials;
            is->Callback(PlayEventPosition, aData, is->CallbackUser);
        }
    }
    s_llLastStatusTime = av_gettime_relative();
}

void RefreshPicture(VideoState *is, double *pdRemaining)
{
    if (!is->Paused && MasterSyncType(is) == AvSyncExternalClock && is->Realtime)
        AdjustExternalClockSpeed(is);

    if (is->ShowMode != ShowModeVideo && is->AudioStream) {
        const double dNow = av_gettime_relative() / 1000000.0;
        if (is->ForceRefresh || is->LastAudioDisplayTime + kAudioDisplayInterval < dNow) {
            DisplayPicture(is);
            is->LastAudioDisplayTime = dNow;
        }
        *pdRemaining = FFMIN(*pdRemaining, is->LastAudioDisplayTime + kAudioDisplayInterval - dNow);
    }

    int iPictureShown = 0;
    if (is->VideoStream) {
        _FrameRing *pRing = &is->PictureRing;
        int iRedisplay = is->ForceRefresh ? FrameRingTakeShown(pRing) : 0;
        for (;;) {
            if (FrameRingRemaining(pRing) == 0)
                break;
            _FrameSlot *pLast = FrameRingPeekLast(pRing);
            _FrameSlot *pNext = FrameRingPeek(pRing);
            if (pNext->Serial != is->VideoQueue.Serial) {
                FrameRingNext(pRing);
                iRedisplay = 0;
                continue;
            }
            if (pLast->Serial != pNext->Serial && !iRedisplay)
                is->FrameTimer = av_gettime_relative() / 1000000.0;

            if (!is->Paused) {
                const double dDelay = iRedisplay ? 0.0 : TargetDelay(is, FrameDuration(is, pLast, pNext));
                const double dNow = av_gettime_relative() / 1000000.0;
                if (dNow < is->FrameTimer + dDelay && !iRedisplay) {
                    *pdRemaining = FFMIN(is->FrameTimer + dDelay - dNow, *pdRemaining);
                    return;
                }
                is->FrameTimer = is->FrameTimer + dDelay;
                if (dDelay > 0 && dNow - is->FrameTimer > PLAYER_SYNC_THRESHOLD_MAX)
                    is->FrameTimer = dNow;

                SDL_LockMutex(pRing->Mutex);
                if (!iRedisplay && !std::isnan(pNext->Pts))
                    UpdateVideoClock(is, pNext->Pts, pNext->Serial);
                SDL_UnlockMutex(pRing->Mutex);

                if (FrameRingRemaining(pRing) > 1) {
                    _FrameSlot *pAfter = FrameRingPeekNext(pRing);
                    const double dDuration = FrameDuration(is, pNext, pAfter);
                    if (!is->Step && dNow > is->FrameTimer + dDuration) {
                        if (!iRedisplay)
                            ++is->LateDrops;
                        FrameRingNext(pRing);
                        iRedisplay = 0;
                        continue;
                    }
                }

                if (is->SubtitleStream) {
                    _FrameRing *pSubs = &is->SubtitleRing;
                    while (FrameRingRemaining(pSubs) > 0) {
                        _FrameSlot *pSub = FrameRingPeek(pSubs);
                        _FrameSlot *pSub2 = FrameRingRemaining(pSubs) > 1 ? FrameRingPeekNext(pSubs) : nullptr;
                        const double dVideo = is->VideoClock.Pts;
                        if (pSub->Serial != is->SubtitleQueue.Serial ||
                            dVideo > pSub->Pts + ((float)pSub->Subtitle.end_display_time / 1000) ||
                            (pSub2 && dVideo > pSub2->Pts + ((float)pSub2->Subtitle.start_display_time / 1000)))
                            FrameRingNext(pSubs);
                        else
                            break;
                    }
                }
            }

            // Display.
            if (is->ShowMode == ShowModeVideo)
                DisplayPicture(is);
            iPictureShown = 1;
            // The first picture of a seek's place is up: the sound follows.
            if (!iRedisplay && pNext->Serial == is->VideoSeekSerial)
                is->SoundWaitsForPicture = 0;
            FrameRingNext(pRing);
            break;
        }
    }

    // A step (a seek while paused) pauses again once its picture has been
    // shown; a refresh that comes before the new picture is decoded waits,
    // but not for ever (a seek to the very end brings none).
    if (!is->Step)
        s_dStepStarted = 0; // a step ended by a pause toggle starts no clock for the next
    else if (!is->Paused) {
        const double dNow = av_gettime_relative() / 1000000.0;
        if (!s_dStepStarted)
            s_dStepStarted = dNow;
        if (iPictureShown || !is->VideoStream || dNow - s_dStepStarted > kStepPatience) {
            TogglePauseState(is);
            s_dStepStarted = 0;
        }
    }
    is->ForceRefresh = 0;
    WriteStatus(is);
}
