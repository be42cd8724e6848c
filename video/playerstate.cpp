/*
 * Builds and tears down the record that the player's threads share, and holds the process-wide
 * values beside it. Opening prepares the flush marker, allocates the record, sets up the queues
 * before the rings that refer to them, then the clocks, and starts the reader thread last. Closing
 * raises the abort flag, joins the reader and only then frees. Container times are converted from
 * microseconds to seconds, with fallbacks while no container is set.
 */
#include "video/playerstate.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include "video/playerclock.h"
#include "video/playerqueue.h"
#include "video/playerreader.h"

#include <cmath>
#include <new>
#include <cstring>

std::atomic<VideoState *> g_pVideoState{nullptr};
std::atomic<int> g_iMixVolume{64};
int g_iWindowWidth = 0, g_iWindowHeight = 0;
int g_iDefaultWidth = 640, g_iDefaultHeight = 480;
AVPacket FlushPacket;
int g_iSeekByBytes = -1;
int g_iInfiniteBuffer = -1;
std::atomic<int64_t> g_llAudioCallbackTime{0};
std::atomic<double> g_dStartPausedAt{NAN};

void PrepareFlushPacket(void)
{
    memset(&FlushPacket, 0, sizeof(FlushPacket));
    FlushPacket.pts = AV_NOPTS_VALUE;
    FlushPacket.dts = AV_NOPTS_VALUE;
    FlushPacket.pos = -1;
    FlushPacket.data = reinterpret_cast<uint8_t *>(&FlushPacket);
}

// Compares the data address, not the packet's own, so a struct copy of the marker is recognised
// too; null packets and null data give 0.
int IsFlushPacket(const AVPacket *pPacket)
{
    return pPacket && pPacket->data && pPacket->data == reinterpret_cast<const uint8_t *>(&FlushPacket);
}

double PlayerContainerDuration(const VideoState *is)
{
    // Loaded once, so that the null check and the reads below use the same pointer. A duration of
    // 12500000 gives 12.5; an unknown one gives about -9.2e12.
    AVFormatContext *ic = is->FormatContext.load();
    if (!ic || ic->duration == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE / 1000000.0;
    return ic->duration / 1000000.0;
}

double PlayerContainerStart(const VideoState *is)
{
    AVFormatContext *ic = is->FormatContext.load();
    if (!ic || ic->start_time == AV_NOPTS_VALUE)
        return 0.0;
    return ic->start_time / 1000000.0;
}

// Also clears up a partly built state. The reader must have ended or never started, since nothing
// here stops it.
static void FreeState(VideoState *is)
{
    av_freep(&is->FileName);
    PacketFifoDestroy(&is->VideoQueue);
    PacketFifoDestroy(&is->AudioQueue);
    PacketFifoDestroy(&is->SubtitleQueue);
    FrameRingDestroy(&is->PictureRing);
    FrameRingDestroy(&is->SampleRing);
    FrameRingDestroy(&is->SubtitleRing);
    if (is->ContinueReadCondition)
        SDL_DestroyCond(is->ContinueReadCondition);
    sws_freeContext(is->Scaler);
    sws_freeContext(is->RgbScaler);
    sws_freeContext(is->LateScaler);
    sws_freeContext(is->SizeScaler);
    // Only the first plane pointer is freed, so the others must not own blocks of their own.
    av_freep(&is->ScaledPicture[0]);
    delete is;
}

VideoState *OpenPlayerState(const char *pszFileName, PlayEventCallback pfnCallback, void *pUser)
{
    PrepareFlushPacket();
    // The parentheses zero the members, so after an early failure FreeState finds null pointers
    // for what was not yet created.
    VideoState *is = new (std::nothrow) VideoState();
    if (!is)
        return nullptr;
    // The whole path is kept: a cut path would name another file.
    is->FileName = av_strdup(pszFileName ? pszFileName : "");
    if (!is->FileName) {
        delete is;
        return nullptr;
    }
    // The sink is in place before the reader can report.
    is->Callback = pfnCallback;
    is->CallbackUser = pUser ? pUser : is;
    is->InputFormat = nullptr;
    is->XLeft = 0;
    is->YTop = 0;
    // 0 is a valid stream index, so "none" has to be -1.
    is->AudioStreamIndex = is->VideoStreamIndex = is->SubtitleStreamIndex = -1;
    is->LastAudioStream = is->LastVideoStream = is->LastSubtitleStream = -1;
    is->ShowMode = ShowModeNone;

    if (PacketFifoInit(&is->VideoQueue) < 0 || PacketFifoInit(&is->AudioQueue) < 0
        || PacketFifoInit(&is->SubtitleQueue) < 0
        || FrameRingInit(&is->PictureRing, &is->VideoQueue, PictureRingSize, 1) < 0
        || FrameRingInit(&is->SubtitleRing, &is->SubtitleQueue, SubtitleRingSize, 0) < 0
        || FrameRingInit(&is->SampleRing, &is->AudioQueue, SampleRingSize, 1) < 0) {
        FreeState(is);
        return nullptr;
    }
    is->ContinueReadCondition = SDL_CreateCond();
    if (!is->ContinueReadCondition) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateCond(): %s\n", SDL_GetError());
        FreeState(is);
        return nullptr;
    }
    ClockInit(&is->VideoClock, &is->VideoQueue.Serial);
    ClockInit(&is->AudioClock, &is->AudioQueue.Serial);
    // Follows its own serial, so a flush of a packet queue does not make it outdated.
    ClockInit(&is->ExternalClock, &is->ExternalClock.Serial);
    is->AudioBufferEndSerial = -1;
    is->SyncType = AvSyncAudioMaster;
    is->SeekPts = NAN;
    is->VideoSeekSerial = is->AudioSeekSerial = -1;
    // Taking the value also resets it, so it applies to one state only.
    is->StartPausedAt = g_dStartPausedAt.exchange(NAN);

    // Comes last because the reader may use any field at once.
    is->ReadThread = SDL_CreateThread(ReaderThreadMain, is);
    if (!is->ReadThread) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateThread(): %s\n", SDL_GetError());
        FreeState(is);
        return nullptr;
    }
    return is;
}

void ClosePlayerState(VideoState *is)
{
    if (!is)
        return;
    is->AbortRequest = 1;
    // Blocks until the reader returns, so this must not be called on the reader thread itself.
    SDL_WaitThread(is->ReadThread, nullptr);
    is->ReadThread = nullptr;
    FreeState(is);
}
