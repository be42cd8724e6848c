// The reader thread: opens the media file, opens one audio, video and subtitle
// stream, then reads packets into the queues until the player is quit. Seeks
// and pause changes are carried out here.
#ifndef ZELVO_VIDEO_PLAYERREADER_H
#define ZELVO_VIDEO_PLAYERREADER_H

#include "video/playerstate.h"

// Limits of the packet queues while reading.
#define PLAYER_MAX_QUEUE_BYTES (15 * 1024 * 1024)
#define PLAYER_MIN_FRAMES 5

int ReaderThreadMain(void *pArg);
// Asks the reader to seek; ignored while another seek is pending.
void RequestSeek(VideoState *is, int64_t llTarget, int64_t llRelative, int iByBytes);
int OpenStreamComponent(VideoState *is, int iStreamIndex);
void CloseStreamComponent(VideoState *is, int iStreamIndex);
int DecodeInterruptCallback(void *pArg);
int IsRealtimeSource(AVFormatContext *ic);

#endif
