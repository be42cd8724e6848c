// Stream decoders: one thread per open stream takes packets from its queue,
// decodes them and puts the stamped frames into its ring.
#ifndef ZELVO_VIDEO_PLAYERDECODER_H
#define ZELVO_VIDEO_PLAYERDECODER_H

#include "video/playerstate.h"

void StreamDecoderInit(_StreamDecoder *d, AVCodecContext *pContext, _PacketFifo *q, SDL_cond *pEmptyQueueCond);
int StreamDecoderStart(_StreamDecoder *d, int (*pfnThread)(void *), void *pArg);
void StreamDecoderAbort(_StreamDecoder *d, _FrameRing *f);
// Frees the decoder's packet and codec context.
void StreamDecoderDestroy(_StreamDecoder *d);
// 1: a frame (or subtitle) was produced; 0: drained for the current serial;
// -1: the queue was aborted.
int DecodeOneFrame(_StreamDecoder *d, AVFrame *pFrame, AVSubtitle *pSubtitle);

int AudioDecoderThreadMain(void *pArg);
int VideoDecoderThreadMain(void *pArg);
int SubtitleDecoderThreadMain(void *pArg);

// One picture, dropped early when it is already late: 1 picture, 0 none, -1 aborted.
int GetVideoFrame(VideoState *is, AVFrame *pFrame);

// 1 when a frame of the serial at dPts lasting dDuration seconds ends before
// the target of the seek that began iSeekSerial: it is not shown or played.
int BeforeSeekTarget(VideoState *is, int iSerial, int iSeekSerial, double dPts, double dDuration);

// A palette entry 0xAARRGGBB as 0xAAYYUUVV (studio-range BT.601).
uint32_t PaletteRgbaToYuva(uint32_t uRgba);

#endif
