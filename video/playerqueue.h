// Packet queues (reader to decoder) and frame rings (decoder to consumer).
// Every flush starts a new serial; packets, frames and clocks remember the
// serial they belong to, so stale data is recognised without more locking.
#ifndef ZELVO_VIDEO_PLAYERQUEUE_H
#define ZELVO_VIDEO_PLAYERQUEUE_H

#include "video/playerstate.h"

// Packet queue. A new queue is stopped (aborted) until PacketFifoStart.
int PacketFifoInit(_PacketFifo *q);
// Takes over the packet's data (the caller's packet is left blank); on
// failure the data is freed. FlushPacket is put as a marker. 0 or -1.
int PacketFifoPut(_PacketFifo *q, AVPacket *pPacket);
int PacketFifoPutLocked(_PacketFifo *q, AVPacket *pPacket);
// Appends an empty packet (end of stream) for the stream index.
int PacketFifoPutEmpty(_PacketFifo *q, int iStreamIndex);
// 1: a packet was moved into pPacket; 0: empty and not blocking; -1: aborted.
int PacketFifoGet(_PacketFifo *q, AVPacket *pPacket, int iBlock, int *piSerial);
void PacketFifoFlush(_PacketFifo *q);
void PacketFifoAbort(_PacketFifo *q);
void PacketFifoStart(_PacketFifo *q);
void PacketFifoDestroy(_PacketFifo *q);
// Thread-safe reads of the counters.
int PacketFifoPacketCount(_PacketFifo *q);
int PacketFifoByteCount(_PacketFifo *q);

// Frame ring. 0, or -12 when a mutex, condition or frame cannot be made.
int FrameRingInit(_FrameRing *f, _PacketFifo *q, int iMaxSize, int iKeepLast);
void FrameRingDestroy(_FrameRing *f);
void FrameRingWake(_FrameRing *f);
_FrameSlot *FrameRingPeek(_FrameRing *f);
_FrameSlot *FrameRingPeekNext(_FrameRing *f);
_FrameSlot *FrameRingPeekLast(_FrameRing *f);
// Blocks for room (producer) or an item (consumer); null once the queue is aborted.
_FrameSlot *FrameRingPeekWritable(_FrameRing *f);
_FrameSlot *FrameRingPeekReadable(_FrameRing *f);
// As FrameRingPeekReadable, but gives up (null) after iTimeoutMs.
_FrameSlot *FrameRingPeekReadableTimed(_FrameRing *f, int iTimeoutMs);
void FrameRingPush(_FrameRing *f);
void FrameRingNext(_FrameRing *f);
int FrameRingTakeShown(_FrameRing *f);
int FrameRingRemaining(_FrameRing *f);
int64_t FrameRingLastPos(_FrameRing *f);
// Drops what a slot holds (frame data, subtitle).
void FrameSlotRelease(_FrameSlot *pSlot);

#endif
