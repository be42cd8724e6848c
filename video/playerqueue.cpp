/*
 * Carries data between threads in two stages: a linked list of packets, and a fixed ring of
 * decoded frames whose slots are reused. Each packet is stamped with the queue's serial, which a
 * flush marker raises, so data from before a flush can be told from newer data. The ring has no
 * abort flag of its own: its waits test the one of its packet queue, so ending them takes
 * PacketFifoAbort first and FrameRingWake after it.
 */
#include "video/playerqueue.h"

#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

int PacketFifoInit(_PacketFifo *q)
{
    q->First = q->Last = nullptr;
    q->PacketCount = 0;
    q->ByteCount = 0;
    q->Serial = 0;
    q->Mutex = SDL_CreateMutex();
    q->Cond = SDL_CreateCond();
    if (!q->Mutex || !q->Cond) {
        if (q->Mutex)
            SDL_DestroyMutex(q->Mutex);
        if (q->Cond)
            SDL_DestroyCond(q->Cond);
        q->Mutex = nullptr;
        q->Cond = nullptr;
        return AVERROR(ENOMEM);
    }
    // A new queue starts aborted: puts and gets return -1 until PacketFifoStart.
    q->AbortRequest = 1;
    return 0;
}

// Needs q->Mutex held. On success the contents have moved into the link and pPacket is blank; on
// failure pPacket is untouched and still the caller's to release.
int PacketFifoPutLocked(_PacketFifo *q, AVPacket *pPacket)
{
    if (q->AbortRequest)
        return -1;
    _PacketLink *pLink = static_cast<_PacketLink *>(av_malloc(sizeof(_PacketLink)));
    if (!pLink)
        return -1;
    pLink->Packet = av_packet_alloc();
    if (!pLink->Packet) {
        av_free(pLink);
        return -1;
    }
    if (IsFlushPacket(pPacket)) {
        pLink->Packet->data = FlushPacket.data;
        // Raised before the stamp below, so the marker already carries the new serial: from 0, the
        // marker and the packets after it get 1, the next marker 2.
        q->Serial++;
    } else {
        av_packet_move_ref(pLink->Packet, pPacket);
    }
    pLink->Next = nullptr;
    pLink->Serial = q->Serial;
    if (!q->Last)
        q->First = pLink;
    else
        q->Last->Next = pLink;
    q->Last = pLink;
    q->PacketCount++;
    q->ByteCount += pLink->Packet->size + static_cast<int>(sizeof(*pLink));
    SDL_CondSignal(q->Cond);
    return 0;
}

// Takes over the packet's contents whatever the result: they are queued or released, and the flush
// marker alone is left as it is. Making the data refcounted may copy it, so that happens before
// the lock is taken.
int PacketFifoPut(_PacketFifo *q, AVPacket *pPacket)
{
    const bool bFlush = IsFlushPacket(pPacket);
    if (!bFlush && av_packet_make_refcounted(pPacket) < 0) {
        av_packet_unref(pPacket);
        return -1;
    }
    SDL_LockMutex(q->Mutex);
    const int iRet = PacketFifoPutLocked(q, pPacket);
    SDL_UnlockMutex(q->Mutex);
    if (iRet < 0 && !bFlush)
        av_packet_unref(pPacket);
    return iRet;
}

int PacketFifoPutEmpty(_PacketFifo *q, int iStreamIndex)
{
    AVPacket *pPacket = av_packet_alloc();
    if (!pPacket)
        return -1;
    pPacket->data = nullptr;
    pPacket->size = 0;
    pPacket->stream_index = iStreamIndex;
    const int iRet = PacketFifoPut(q, pPacket);
    av_packet_free(&pPacket);
    return iRet;
}

// Returns 1 with a packet, 0 when empty and not blocking, -1 once aborted, even if packets are
// still queued. pPacket must be initialised, as its old contents are released.
int PacketFifoGet(_PacketFifo *q, AVPacket *pPacket, int iBlock, int *piSerial)
{
    int iRet;
    SDL_LockMutex(q->Mutex);
    for (;;) {
        if (q->AbortRequest) {
            iRet = -1;
            break;
        }
        _PacketLink *pLink = q->First;
        if (pLink) {
            q->First = pLink->Next;
            if (!q->First)
                q->Last = nullptr;
            q->PacketCount--;
            // Must come before the move below, which resets the size in the link's packet.
            q->ByteCount -= pLink->Packet->size + static_cast<int>(sizeof(*pLink));
            av_packet_unref(pPacket);
            if (pLink->Packet->data == FlushPacket.data) {
                // A marker: only its identity matters.
                pPacket->data = FlushPacket.data;
                pPacket->size = 0;
            } else {
                av_packet_move_ref(pPacket, pLink->Packet);
            }
            if (piSerial)
                *piSerial = pLink->Serial;
            pLink->Packet->data = nullptr;
            av_packet_free(&pLink->Packet);
            av_free(pLink);
            iRet = 1;
            break;
        }
        if (!iBlock) {
            iRet = 0;
            break;
        }
        SDL_CondWait(q->Cond, q->Mutex);
    }
    SDL_UnlockMutex(q->Mutex);
    return iRet;
}

// Leaves Serial and AbortRequest alone; only queueing FlushPacket makes data already taken out
// count as old.
void PacketFifoFlush(_PacketFifo *q)
{
    SDL_LockMutex(q->Mutex);
    _PacketLink *pLink = q->First;
    while (pLink) {
        _PacketLink *pNext = pLink->Next;
        if (pLink->Packet->data == FlushPacket.data)
            pLink->Packet->data = nullptr;
        av_packet_free(&pLink->Packet);
        av_free(pLink);
        pLink = pNext;
    }
    q->First = q->Last = nullptr;
    q->PacketCount = 0;
    q->ByteCount = 0;
    SDL_UnlockMutex(q->Mutex);
}

void PacketFifoAbort(_PacketFifo *q)
{
    SDL_LockMutex(q->Mutex);
    q->AbortRequest = 1;
    SDL_CondSignal(q->Cond);
    SDL_UnlockMutex(q->Mutex);
}

void PacketFifoStart(_PacketFifo *q)
{
    SDL_LockMutex(q->Mutex);
    // Cleared first, or PacketFifoPutLocked would refuse the marker that opens the new serial.
    q->AbortRequest = 0;
    PacketFifoPutLocked(q, &FlushPacket);
    SDL_UnlockMutex(q->Mutex);
}

void PacketFifoDestroy(_PacketFifo *q)
{
    if (!q->Mutex)
        return;
    PacketFifoFlush(q);
    SDL_DestroyMutex(q->Mutex);
    SDL_DestroyCond(q->Cond);
    q->Mutex = nullptr;
    q->Cond = nullptr;
}

int PacketFifoPacketCount(_PacketFifo *q)
{
    SDL_LockMutex(q->Mutex);
    const int n = q->PacketCount;
    SDL_UnlockMutex(q->Mutex);
    return n;
}

int PacketFifoByteCount(_PacketFifo *q)
{
    SDL_LockMutex(q->Mutex);
    const int n = q->ByteCount;
    SDL_UnlockMutex(q->Mutex);
    return n;
}

// ---------------------------------------------------------------- frame ring

void FrameSlotRelease(_FrameSlot *pSlot)
{
    if (pSlot->Frame)
        av_frame_unref(pSlot->Frame);
    avsubtitle_free(&pSlot->Subtitle);
}

// A failure leaves a partly built ring that FrameRingDestroy can take down, since the memset made
// the unfilled pointers null.
int FrameRingInit(_FrameRing *f, _PacketFifo *q, int iMaxSize, int iKeepLast)
{
    memset(f, 0, sizeof(*f));
    f->Mutex = SDL_CreateMutex();
    f->Cond = SDL_CreateCond();
    if (!f->Mutex || !f->Cond)
        return AVERROR(ENOMEM);
    f->Queue = q;
    f->MaxSize = iMaxSize < FrameRingMaxSlots ? iMaxSize : FrameRingMaxSlots;
    // At least one slot, because MaxSize is the divisor in the peek functions.
    if (f->MaxSize < 1)
        f->MaxSize = 1;
    f->KeepLast = iKeepLast != 0;
    for (int i = 0; i < f->MaxSize; i++) {
        f->Slots[i].Frame = av_frame_alloc();
        if (!f->Slots[i].Frame)
            return AVERROR(ENOMEM);
    }
    return 0;
}

void FrameRingDestroy(_FrameRing *f)
{
    for (int i = 0; i < f->MaxSize; i++) {
        _FrameSlot *pSlot = &f->Slots[i];
        FrameSlotRelease(pSlot);
        av_frame_free(&pSlot->Frame);
        if (pSlot->Overlay) {
            SDL_FreeYUVOverlay(pSlot->Overlay);
            pSlot->Overlay = nullptr;
        }
        av_freep(&pSlot->Rgb);
    }
    if (f->Mutex)
        SDL_DestroyMutex(f->Mutex);
    if (f->Cond)
        SDL_DestroyCond(f->Cond);
    f->Mutex = nullptr;
    f->Cond = nullptr;
    f->MaxSize = 0;
}

void FrameRingWake(_FrameRing *f)
{
    // Holding the mutex keeps the signal from falling between a waiter's abort test and its wait,
    // where it would be lost.
    SDL_LockMutex(f->Mutex);
    SDL_CondSignal(f->Cond);
    SDL_UnlockMutex(f->Mutex);
}

// The next frame to show, skipping a kept one: with MaxSize 3, ReadIndex 2 and Shown 1 it is slot
// 0. Nothing is checked here, so the caller must know that a frame is there.
_FrameSlot *FrameRingPeek(_FrameRing *f)
{
    return &f->Slots[(f->ReadIndex + f->Shown) % f->MaxSize];
}

_FrameSlot *FrameRingPeekNext(_FrameRing *f)
{
    return &f->Slots[(f->ReadIndex + f->Shown + 1) % f->MaxSize];
}

_FrameSlot *FrameRingPeekLast(_FrameRing *f)
{
    return &f->Slots[f->ReadIndex];
}

static int QueueAborted(_FrameRing *f)
{
    return f->Queue->AbortRequest.load();
}

// Blocks while the ring is full; null after an abort, even with room. The slot is not counted
// until FrameRingPush, so the writer can fill it without the lock.
_FrameSlot *FrameRingPeekWritable(_FrameRing *f)
{
    SDL_LockMutex(f->Mutex);
    while (f->Count >= f->MaxSize && !QueueAborted(f))
        SDL_CondWait(f->Cond, f->Mutex);
    const int iAbort = QueueAborted(f);
    SDL_UnlockMutex(f->Mutex);
    if (iAbort)
        return nullptr;
    return &f->Slots[f->WriteIndex];
}

_FrameSlot *FrameRingPeekReadable(_FrameRing *f)
{
    SDL_LockMutex(f->Mutex);
    while (f->Count - f->Shown <= 0 && !QueueAborted(f))
        SDL_CondWait(f->Cond, f->Mutex);
    const int iAbort = QueueAborted(f);
    SDL_UnlockMutex(f->Mutex);
    if (iAbort)
        return nullptr;
    return FrameRingPeek(f);
}

// Waits once instead of looping, so null can mean a timeout, an early wake-up or an abort.
_FrameSlot *FrameRingPeekReadableTimed(_FrameRing *f, int iTimeoutMs)
{
    SDL_LockMutex(f->Mutex);
    if (f->Count - f->Shown <= 0 && !QueueAborted(f))
        SDL_CondWaitTimeout(f->Cond, f->Mutex, iTimeoutMs > 0 ? iTimeoutMs : 0);
    const int iReady = f->Count - f->Shown > 0 && !QueueAborted(f);
    SDL_UnlockMutex(f->Mutex);
    return iReady ? FrameRingPeek(f) : nullptr;
}

// WriteIndex moves outside the lock, which allows one writer thread only; the slot must be
// complete before Count makes it visible to the reader.
void FrameRingPush(_FrameRing *f)
{
    if (++f->WriteIndex == f->MaxSize)
        f->WriteIndex = 0;
    SDL_LockMutex(f->Mutex);
    f->Count++;
    SDL_CondSignal(f->Cond);
    SDL_UnlockMutex(f->Mutex);
}

void FrameRingNext(_FrameRing *f)
{
    // The first call only marks the frame as shown and keeps its slot. With Count 3, that leaves 2
    // remaining; the second call frees the slot, giving Count 2 and 1 remaining.
    if (f->KeepLast && !f->Shown) {
        f->Shown = 1;
        return;
    }
    // Released before Count drops, since a waiting writer may take the slot right after.
    FrameSlotRelease(&f->Slots[f->ReadIndex]);
    if (++f->ReadIndex == f->MaxSize)
        f->ReadIndex = 0;
    SDL_LockMutex(f->Mutex);
    f->Count--;
    SDL_CondSignal(f->Cond);
    SDL_UnlockMutex(f->Mutex);
}

// Clearing Shown makes the kept frame the current one again for FrameRingPeek, and
// FrameRingRemaining grows by one.
int FrameRingTakeShown(_FrameRing *f)
{
    const int iShown = f->Shown;
    f->Shown = 0;
    return iShown;
}

int FrameRingRemaining(_FrameRing *f)
{
    SDL_LockMutex(f->Mutex);
    const int n = f->Count - f->Shown;
    SDL_UnlockMutex(f->Mutex);
    return n;
}

// Position of the kept frame, or -1 when none is kept or a flush has since raised the queue's
// serial.
int64_t FrameRingLastPos(_FrameRing *f)
{
    _FrameSlot *pSlot = &f->Slots[f->ReadIndex];
    SDL_LockMutex(f->Queue->Mutex);
    const int iSerial = f->Queue->Serial.load();
    SDL_UnlockMutex(f->Queue->Mutex);
    if (f->Shown && pSlot->Serial == iSerial)
        return pSlot->Pos;
    return -1;
}
