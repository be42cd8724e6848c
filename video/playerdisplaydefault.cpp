// Stand-ins for the picture display while it is not linked in: pictures are
// queued without an overlay. The display's own definitions replace these.
#include "video/playerdecoder.h"
#include "video/playerqueue.h"
#include "video/playerreader.h"

__attribute__((weak)) int QueuePicture(VideoState *is, AVFrame *pFrame, double dPts, double dDuration,
                                       int64_t llPos, int iSerial)
{
    _FrameSlot *pSlot = FrameRingPeekWritable(&is->PictureRing);
    if (!pSlot)
        return -1;
    pSlot->Sar = pFrame->sample_aspect_ratio;
    pSlot->Width = pFrame->width;
    pSlot->Height = pFrame->height;
    pSlot->Pts = dPts;
    pSlot->Duration = dDuration;
    pSlot->Pos = llPos;
    pSlot->Serial = iSerial;
    FrameRingPush(&is->PictureRing);
    return 0;
}

__attribute__((weak)) void SetDefaultWindowSize(int iWidth, int iHeight, AVRational)
{
    g_iDefaultWidth = iWidth;
    g_iDefaultHeight = iHeight;
}
