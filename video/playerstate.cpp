#include "video/playerstate.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include "video/playerqueue.h"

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

void PrepareFlushPacket(void)
{
    memset(&FlushPacket, 0, sizeof(FlushPacket));
    FlushPacket.pts = AV_NOPTS_VALUE;
    FlushPacket.dts = AV_NOPTS_VALUE;
    FlushPacket.pos = -1;
    FlushPacket.data = reinterpret_cast<uint8_t *>(&FlushPacket);
}

int IsFlushPacket(const AVPacket *pPacket)
{
    return pPacket && pPacket->data && pPacket->data == reinterpret_cast<const uint8_t *>(&FlushPacket);
}

double PlayerContainerDuration(const VideoState *is)
{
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
