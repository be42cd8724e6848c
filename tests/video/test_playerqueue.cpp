// Packet queues and frame rings of the player: blocking, aborting, the serial
// protocol, the kept shown item and the slot limit.
#include "tests/support/testsupport.h"

#include "video/playerqueue.h"

#include <atomic>
#include <thread>

namespace {

// The payload is filled with 0x5a. With ppKeep the caller gets a second reference to the buffer,
// so the buffer outlives the packet and its reference count can still be read after the queue has
// dropped its own. The caller releases that reference with av_buffer_unref and the packet itself
// with av_packet_free, even after a put has emptied it.
AVPacket *MakePacket(int iSize, AVBufferRef **ppKeep = nullptr)
{
    AVPacket *p = av_packet_alloc();
    av_new_packet(p, iSize);
    memset(p->data, 0x5a, iSize);
    if (ppKeep)
        *ppKeep = av_buffer_ref(p->buf);
    return p;
}

// QCOMPARE and QVERIFY return from the test function when they fail, so the destructor is what
// makes sure the queue is destroyed on those paths too.
struct Queue
{
    _PacketFifo q;
    Queue() { PacketFifoInit(&q); }
    ~Queue() { PacketFifoDestroy(&q); }
};

}  // namespace

class TestPlayerQueue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots; the marker has to be ready because starting a
    // queue already puts it in.
    void initTestCase() { PrepareFlushPacket(); }

    void newQueueIsStoppedAndStartBeginsSerial()
    {
        Queue t;
        AVBufferRef *pKeep = nullptr;
        AVPacket *p = MakePacket(100, &pKeep);
        // A new queue refuses packets and frees them.
        QCOMPARE(PacketFifoPut(&t.q, p), -1);
        QVERIFY(!p->buf);
        // A count of 1 means only pKeep still refers to the buffer. It would be 2 if the refused
        // put had left the packet's own reference alive.
        QCOMPARE(av_buffer_get_ref_count(pKeep), 1);
        QCOMPARE(t.q.PacketCount, 0);

        const int iSerial = t.q.Serial;
        PacketFifoStart(&t.q);
        QCOMPARE(t.q.PacketCount, 1);
        QCOMPARE(t.q.Serial.load(), iSerial + 1);
        // ByteCount adds the size of the link to each packet's payload. The marker contributes no
        // payload, so one link is the whole sum.
        QCOMPARE(t.q.ByteCount, int(sizeof(_PacketLink)));
        AVPacket *pOut = av_packet_alloc();
        int iGotSerial = -1;
        QCOMPARE(PacketFifoGet(&t.q, pOut, 0, &iGotSerial), 1);
        QVERIFY(IsFlushPacket(pOut));
        QCOMPARE(iGotSerial, iSerial + 1);
        // With 0 as the third argument an empty queue answers 0 at once; with 1 this call would
        // wait, and nobody is there to add a packet.
        QCOMPARE(PacketFifoGet(&t.q, pOut, 0, nullptr), 0);
        av_packet_free(&pOut);
        av_packet_free(&p);
        av_buffer_unref(&pKeep);
    }

    void countsSerialsAndFlush()
    {
        Queue t;
        PacketFifoStart(&t.q);
        for (int i = 1; i <= 3; i++) {
            AVPacket *p = MakePacket(i * 10);
            QCOMPARE(PacketFifoPut(&t.q, p), 0);
            QVERIFY(!p->data);  // the queue took the data over
            av_packet_free(&p);
        }
        QCOMPARE(t.q.PacketCount, 4);
        // The payloads are 10 + 20 + 30 = 60 bytes; the four links belong to these three packets
        // and the marker that the start put in.
        QCOMPARE(t.q.ByteCount, 60 + 4 * int(sizeof(_PacketLink)));
        // A seek: flush, then the marker; the serial rises once.
        PacketFifoFlush(&t.q);
        QCOMPARE(t.q.PacketCount, 0);
        QCOMPARE(t.q.ByteCount, 0);
        // The start made the serial 1 and flushing leaves it there. It is the marker put next that
        // raises it to 2, which both following gets report.
        QCOMPARE(t.q.Serial.load(), 1);
        PacketFifoPut(&t.q, &FlushPacket);
        // The empty packet has size 0 and carries only the stream index 3. It takes the current
        // serial and does not begin a new one.
        QCOMPARE(PacketFifoPutEmpty(&t.q, 3), 0);
        AVPacket *pOut = av_packet_alloc();
        int iSerial = 0;
        QCOMPARE(PacketFifoGet(&t.q, pOut, 1, &iSerial), 1);
        QVERIFY(IsFlushPacket(pOut));
        QCOMPARE(iSerial, 2);
        QCOMPARE(PacketFifoGet(&t.q, pOut, 1, &iSerial), 1);
        QVERIFY(!IsFlushPacket(pOut));
        QCOMPARE(pOut->size, 0);
        QCOMPARE(pOut->stream_index, 3);
        QCOMPARE(iSerial, 2);
        // Each get takes off the link size as well as the payload, so a drained queue is back at
        // exactly 0.
        QCOMPARE(t.q.ByteCount, 0);
        av_packet_free(&pOut);
    }

    // A blocked get wakes up for a packet (1) or for the abort (-1).
    void blockingGetWakes_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("expected");
        QTest::newRow("packet appended") << false << 1;
        QTest::newRow("queue aborted") << true << -1;
    }
    void blockingGetWakes()
    {
        QFETCH(bool, abort);
        QFETCH(int, expected);
        Queue t;
        PacketFifoStart(&t.q);
        AVPacket *pOut = av_packet_alloc();
        // The marker has to be taken out first, or the get in the thread would return with it at
        // once and never block.
        QCOMPARE(PacketFifoGet(&t.q, pOut, 1, nullptr), 1);  // the marker
        // 99 is none of the results a get gives here (1, 0 or -1), so reading it later shows that
        // the call has not returned.
        std::atomic<int> iResult{99};
        std::thread th([&] { iResult = PacketFifoGet(&t.q, pOut, 1, nullptr); });
        SDL_Delay(50);
        QCOMPARE(iResult.load(), 99);  // still waiting
        if (abort) {
            PacketFifoAbort(&t.q);
        } else {
            AVPacket *p = MakePacket(8);
            PacketFifoPut(&t.q, p);
            av_packet_free(&p);
        }
        // The thread writes pOut, which is not protected, so its size may be read only after the
        // join.
        th.join();
        QCOMPARE(iResult.load(), expected);
        if (!abort)
            QCOMPARE(pOut->size, 8);
        // An aborted queue refuses puts.
        PacketFifoAbort(&t.q);
        AVPacket *p = MakePacket(8);
        QCOMPARE(PacketFifoPut(&t.q, p), -1);
        QVERIFY(!p->buf);
        av_packet_free(&p);
        av_packet_free(&pOut);
    }

    void ringSize_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("used");
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("20 gives 16") << 20 << 16;
    }
    void ringSize()
    {
        QFETCH(int, requested);
        QFETCH(int, used);
        Queue t;
        PacketFifoStart(&t.q);
        _FrameRing f;
        QCOMPARE(FrameRingInit(&f, &t.q, requested, 0), 0);
        QCOMPARE(f.MaxSize, used);
        // Slots from the used size upwards stay without a frame: with 3 requested, slots 0 to 2
        // have one and the others are null.
        for (int i = 0; i < FrameRingMaxSlots; i++)
            QCOMPARE(f.Slots[i].Frame != nullptr, i < used);
        // The producer fills every slot without waiting; then it would wait.
        for (int i = 0; i < used; i++) {
            // Peeking only hands out the slot at the write index; the push afterwards is what
            // counts it and moves the index on.
            QVERIFY(FrameRingPeekWritable(&f));
            FrameRingPush(&f);
        }
        QCOMPARE(f.Count, used);
        // The index wraps after the last slot; with 3 slots it goes 0, 1, 2 and back to 0.
        QCOMPARE(f.WriteIndex, 0);
        // The ring is full, so without the abort the next peek would wait for a consumer that does
        // not exist.
        PacketFifoAbort(&t.q);
        QVERIFY(!FrameRingPeekWritable(&f));  // aborted: no waiting
        FrameRingDestroy(&f);
    }

    void keepLastHoldsShownItem()
    {
        Queue t;
        PacketFifoStart(&t.q);
        _FrameRing f;
        QCOMPARE(FrameRingInit(&f, &t.q, 3, 1), 0);
        _FrameSlot *s = FrameRingPeekWritable(&f);
        s->Pts = 1.5;
        FrameRingPush(&f);
        QCOMPARE(FrameRingRemaining(&f), 1);
        QCOMPARE(FrameRingPeekReadable(&f), s);
        FrameRingNext(&f);
        // The first Next releases nothing: it only marks the slot as shown. Count stays 1, and
        // what remains is Count minus Shown, 1 - 1 = 0.
        QCOMPARE(f.Shown, 1);
        QCOMPARE(f.Count, 1);
        QCOMPARE(FrameRingRemaining(&f), 0);
        QCOMPARE(FrameRingPeekLast(&f), s);
        // Taking the shown mark away makes the same slot the next one to read again, without any
        // new push.
        QCOMPARE(FrameRingTakeShown(&f), 1);
        QCOMPARE(FrameRingRemaining(&f), 1);
        QCOMPARE(FrameRingPeek(&f), s);
        // Shown again, then a second item replaces it.
        FrameRingNext(&f);
        _FrameSlot *s2 = FrameRingPeekWritable(&f);
        QVERIFY(s2 != s);
        s2->Pts = 1.54;
        FrameRingPush(&f);
        // While an item is kept, Peek looks one slot past it, so it gives the new item and
        // PeekLast still gives the old one.
        QCOMPARE(FrameRingPeek(&f), s2);
        FrameRingNext(&f);  // releases the first; the second is now the kept one
        QCOMPARE(f.Count, 1);
        QCOMPARE(f.Shown, 1);
        QCOMPARE(FrameRingPeekLast(&f)->Pts, 1.54);
        FrameRingDestroy(&f);

        // Without keep-last the item leaves at once.
        QCOMPARE(FrameRingInit(&f, &t.q, 16, 0), 0);
        FrameRingPeekWritable(&f);
        FrameRingPush(&f);
        FrameRingNext(&f);
        QCOMPARE(f.Count, 0);
        QCOMPARE(f.Shown, 0);
        FrameRingDestroy(&f);
    }

    void blockedConsumerReleasedByAbort()
    {
        Queue t;
        PacketFifoStart(&t.q);
        _FrameRing f;
        FrameRingInit(&f, &t.q, 9, 1);
        std::atomic<int> iDone{0};
        // Starts as a non-null value, so the null check at the end proves that the blocked call
        // really returned null.
        _FrameSlot *pGot = reinterpret_cast<_FrameSlot *>(1);
        std::thread th([&] { pGot = FrameRingPeekReadable(&f); iDone = 1; });
        SDL_Delay(30);
        QCOMPARE(iDone.load(), 0);
        PacketFifoAbort(&t.q);
        // The wake comes after the abort, so that the consumer finds the queue already aborted
        // when it looks again.
        FrameRingWake(&f);
        th.join();
        QVERIFY(!pGot);
        FrameRingDestroy(&f);
    }

    // Byte position of the shown picture, only while it belongs to the
    // queue's current serial.
    void lastPosFollowsSerial()
    {
        Queue t;
        PacketFifoStart(&t.q);
        _FrameRing f;
        FrameRingInit(&f, &t.q, 3, 1);
        _FrameSlot *s = FrameRingPeekWritable(&f);
        s->Pos = 4096;
        // The producer stamps the slot with the queue's serial; the position counts only while the
        // two are equal.
        s->Serial = t.q.Serial;
        FrameRingPush(&f);
        QCOMPARE(FrameRingLastPos(&f), int64_t(-1));  // not shown yet
        FrameRingNext(&f);
        QCOMPARE(FrameRingLastPos(&f), int64_t(4096));
        // A seek starts a new serial.
        PacketFifoFlush(&t.q);
        PacketFifoPut(&t.q, &FlushPacket);
        QCOMPARE(FrameRingLastPos(&f), int64_t(-1));
        s = FrameRingPeekWritable(&f);
        s->Pos = 8192;
        s->Serial = t.q.Serial;
        FrameRingPush(&f);
        // The new item is waiting, but the shown one is still that of the old serial, so there is
        // no valid position until Next.
        QCOMPARE(FrameRingLastPos(&f), int64_t(-1));
        FrameRingNext(&f);
        QCOMPARE(FrameRingLastPos(&f), int64_t(8192));
        FrameRingDestroy(&f);
    }
};

ZELVO_TEST_MAIN(TestPlayerQueue)
#include "test_playerqueue.moc"
