/*
 * Turns queued packets into decoded frames, with one thread function each for audio, video and
 * subtitles. They share DecodeOneFrame, which pulls packets from the stream's queue, feeds the
 * codec and returns one result at a time; the threads then stamp it with time and serial and put
 * it into a ring for playback. The serial ties a frame to the stretch of the stream between two
 * seeks, so that leftovers from before a seek can be told apart and dropped. A decoder is
 * initialised, started, aborted and only then destroyed, since the abort waits for its thread to
 * end.
 */
#include "video/playerdecoder.h"

#include "video/playerclock.h"
#include "video/playerdisplay.h"
#include "video/playerqueue.h"

#include <cmath>

// Prepares the decoder without starting it. The codec context is handed over: StreamDecoderDestroy
// frees it. With StartPts unset, audio frames without a timestamp stay without one until a timed
// frame has come.
void StreamDecoderInit(_StreamDecoder *d, AVCodecContext *pContext, _PacketFifo *q, SDL_cond *pEmptyQueueCond)
{
    d->Packet = av_packet_alloc();
    d->Queue = q;
    d->CodecContext = pContext;
    d->PacketSerial = 0;
    d->Finished = 0;
    d->PacketPending = 0;
    d->EmptyQueueCond = pEmptyQueueCond;
    d->StartPts = AV_NOPTS_VALUE;
    d->StartPtsTb = AVRational{0, 1};
    d->NextPts = AV_NOPTS_VALUE;
    d->NextPtsTb = AVRational{0, 1};
    d->Thread = nullptr;
}

int StreamDecoderStart(_StreamDecoder *d, int (*pfnThread)(void *), void *pArg)
{
    // The queue is started before the thread exists, because the first thing DecodeOneFrame looks
    // at is the queue's abort flag.
    PacketFifoStart(d->Queue);
    d->Thread = SDL_CreateThread(pfnThread, pArg);
    if (!d->Thread) {
        av_log(nullptr, AV_LOG_ERROR, "SDL_CreateThread(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    return 0;
}

void StreamDecoderAbort(_StreamDecoder *d, _FrameRing *f)
{
    // The thread may be waiting for a packet or for a free ring slot, so both are woken before the
    // join; otherwise SDL_WaitThread could block forever. The queue is flushed last, when the
    // thread no longer reads it.
    PacketFifoAbort(d->Queue);
    FrameRingWake(f);
    if (d->Thread)
        SDL_WaitThread(d->Thread, nullptr);
    d->Thread = nullptr;
    PacketFifoFlush(d->Queue);
}

void StreamDecoderDestroy(_StreamDecoder *d)
{
    if (d->Packet && IsFlushPacket(d->Packet))
        d->Packet->data = nullptr;
    av_packet_free(&d->Packet);
    avcodec_free_context(&d->CodecContext);
}

static void RestartSerial(_StreamDecoder *d)
{
    // Drops the frames and references the codec holds from before the seek, and lets a codec that
    // had been drained take packets again. Clearing Finished marks the stream as running once
    // more, and the predicted audio time returns to its start value.
    avcodec_flush_buffers(d->CodecContext);
    d->Finished = 0;
    d->NextPts = d->StartPts;
    d->NextPtsTb = d->StartPtsTb;
}

// Takes frames the codec already holds for the current serial.
// 1 frame, 0 drained, AVERROR(EAGAIN) wants a packet, -1 aborted.
static int ReceiveFrame(_StreamDecoder *d, AVFrame *pFrame)
{
    AVCodecContext *ctx = d->CodecContext;
    for (;;) {
        if (d->Queue->AbortRequest)
            return -1;
        const int iRet = avcodec_receive_frame(ctx, pFrame);
        if (iRet == AVERROR_EOF) {
            // Drained by an end-of-stream packet; ready for a later serial.
            d->Finished = d->PacketSerial;
            avcodec_flush_buffers(ctx);
            return 0;
        }
        if (iRet == AVERROR(EAGAIN))
            return iRet;
        if (iRet < 0)
            continue;  // a broken frame: skip it
        if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
            pFrame->pts = pFrame->best_effort_timestamp;
        } else if (ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
            // Audio times are converted to units of one sample. A pts of 500 in milliseconds at
            // 48000 Hz becomes 24000; with 1024 samples NextPts is then 25024, which a following
            // frame without a timestamp receives.
            const AVRational tb{1, pFrame->sample_rate};
            if (pFrame->pts != AV_NOPTS_VALUE)
                pFrame->pts = av_rescale_q(pFrame->pts, ctx->pkt_timebase, tb);
            else if (d->NextPts != AV_NOPTS_VALUE)
                pFrame->pts = av_rescale_q(d->NextPts, d->NextPtsTb, tb);
            if (pFrame->pts != AV_NOPTS_VALUE) {
                d->NextPts = pFrame->pts + pFrame->nb_samples;
                d->NextPtsTb = tb;
            }
        }
        return 1;
    }
}

// Takes the next packet of the current serial; flush markers restart the
// codec on the way. 0, or -1 when the queue was aborted.
static int FetchPacket(_StreamDecoder *d)
{
    for (;;) {
        // Signalled before the queue is read, so that a thread waiting on this condition can go on
        // and supply packets.
        if (PacketFifoPacketCount(d->Queue) == 0)
            SDL_CondSignal(d->EmptyQueueCond);
        if (d->Packet && IsFlushPacket(d->Packet))
            d->Packet->data = nullptr;
        // Releases the previous packet's data before the next one is written into the same
        // structure; otherwise it would leak.
        av_packet_unref(d->Packet);
        if (PacketFifoGet(d->Queue, d->Packet, 1, &d->PacketSerial) < 0)
            return -1;
        if (IsFlushPacket(d->Packet)) {
            RestartSerial(d);
            continue;
        }
        // A packet queued before the latest seek carries an older serial than the queue. It is
        // passed over, and the top of the loop releases it.
        if (d->PacketSerial == d->Queue->Serial)
            return 0;
    }
}

// Returns 1 with a frame or subtitle, 0 when the stream is drained and -1 on abort. Audio and
// video need pFrame, subtitles need pSubtitle; the other one may be null. Frames the codec already
// holds are taken before a new packet is sent, as one packet can yield several.
int DecodeOneFrame(_StreamDecoder *d, AVFrame *pFrame, AVSubtitle *pSubtitle)
{
    AVCodecContext *ctx = d->CodecContext;
    for (;;) {
        if (d->Queue->AbortRequest)
            return -1;
        // After a seek the queue's serial is ahead of PacketSerial, so the codec's old frames are
        // not fetched; FetchPacket comes first and meets the flush marker.
        if (ctx->codec_type != AVMEDIA_TYPE_SUBTITLE && d->PacketSerial == d->Queue->Serial) {
            const int iRet = ReceiveFrame(d, pFrame);
            if (iRet != AVERROR(EAGAIN))
                return iRet;
        }
        // A packet kept back because the codec was full is sent again on the next round, unless a
        // seek has made it stale.
        if (!d->PacketPending || d->PacketSerial != d->Queue->Serial) {
            if (FetchPacket(d) < 0)
                return -1;
            d->PacketPending = 1;
        }

        AVPacket *pkt = d->Packet;
        if (ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int iGot = 0;
            const int iRet = avcodec_decode_subtitle2(ctx, pSubtitle, &iGot, pkt);
            if (iRet < 0) {
                d->PacketPending = 0;  // undecodable: skip it
                continue;
            }
            if (pkt->size > 0) {
                d->PacketPending = 0;  // subtitles are consumed whole
                if (iGot)
                    return 1;
                continue;
            }
            // An end-of-stream packet: drain what the codec still holds.
            if (iGot)
                return 1;
            // Reached once the empty packet yields nothing more. As long as it yields subtitles it
            // stays pending, and the next call decodes it again.
            d->PacketPending = 0;
            d->Finished = d->PacketSerial;
            return 0;
        }

        // Audio and video: an empty packet starts draining.
        const int iRet = avcodec_send_packet(ctx, pkt->size > 0 ? pkt : nullptr);
        if (iRet == AVERROR(EAGAIN)) {
            // The codec is full: take its frames first, keep the packet.
            continue;
        }
        // The packet was taken or could not be decoded; in both cases it is done with, and the
        // loop goes back to collect frames.
        d->PacketPending = 0;
        if (iRet == AVERROR_EOF) {
            // A second end-of-stream packet while drained.
            d->Finished = d->PacketSerial;
            return 0;
        }
        // A packet that fails to decode is skipped.
    }
}

// ---------------------------------------------------------------- audio

int AudioDecoderThreadMain(void *pArg)
{
    VideoState *is = static_cast<VideoState *>(pArg);
    AVFrame *pFrame = av_frame_alloc();
    if (!pFrame)
        return AVERROR(ENOMEM);
    for (;;) {
        const int iGot = DecodeOneFrame(&is->AudioDecoder, pFrame, nullptr);
        if (iGot < 0)
            break;
        // Drained is not the end of the thread: the next call waits for further packets, so a seek
        // back from the end of the stream still works.
        if (iGot == 0)
            continue;
        const double dRate = pFrame->sample_rate;
        // Sound wholly before a seek's target is left out here; the frame
        // that holds the target is cut when it is played.
        if (pFrame->pts != AV_NOPTS_VALUE
            && BeforeSeekTarget(is, is->AudioDecoder.PacketSerial, is->AudioSeekSerial, pFrame->pts / dRate,
                                pFrame->nb_samples / dRate)) {
            av_frame_unref(pFrame);
            continue;
        }
        _FrameSlot *pSlot = FrameRingPeekWritable(&is->SampleRing);
        if (!pSlot)
            break;
        // The pts counts samples at this point, so dividing by the rate gives seconds: 24000 /
        // 48000 = 0.5.
        pSlot->Pts = pFrame->pts == AV_NOPTS_VALUE ? NAN : pFrame->pts / dRate;
        pSlot->Pos = pFrame->pkt_pos;
        pSlot->Serial = is->AudioDecoder.PacketSerial;
        pSlot->Duration = pFrame->nb_samples / dRate;
        // Moves the data into the slot without copying and leaves pFrame empty for the next round.
        // The slot is pushed only after all its fields are set, because the reader may take it at
        // once.
        av_frame_move_ref(pSlot->Frame, pFrame);
        FrameRingPush(&is->SampleRing);
    }
    av_frame_free(&pFrame);
    return 0;
}

// ---------------------------------------------------------------- video

int GetVideoFrame(VideoState *is, AVFrame *pFrame)
{
    const int iGot = DecodeOneFrame(&is->VideoDecoder, pFrame, nullptr);
    if (iGot <= 0)
        return iGot;
    AVStream *st = is->VideoStream.load();
    double dPts = NAN;
    if (pFrame->pts != AV_NOPTS_VALUE)
        dPts = av_q2d(st->time_base) * pFrame->pts;
    pFrame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->FormatContext.load(), st, pFrame);

    // Late pictures are dropped before conversion: video is never the master.
    if (pFrame->pts != AV_NOPTS_VALUE) {
        const double dDiff = dPts - MasterClock(is);
        // A picture at 4.9 s with the master clock at 5.0 s is dropped. One that is 10 s or more
        // behind is kept, as such a gap points to unrelated timestamps rather than lateness. The
        // serial check keeps pictures after a seek from being judged by the old clock, and the
        // last queued picture is kept too.
        if (!std::isnan(dDiff) && std::fabs(dDiff) < PLAYER_NOSYNC_THRESHOLD && dDiff < 0
            && is->VideoDecoder.PacketSerial == is->VideoClock.Serial
            && PacketFifoPacketCount(&is->VideoQueue) > 0) {
            is->EarlyDrops++;
            av_frame_unref(pFrame);
            // The same result as for a drained stream; VideoDecoderThreadMain tells them apart by
            // Finished.
            return 0;
        }
    }
    return 1;
}

int BeforeSeekTarget(VideoState *is, int iSerial, int iSeekSerial, double dPts, double dDuration)
{
    // Only frames of the serial that the seek started are compared with its target; others, and
    // frames without a time, are kept.
    if (iSerial != iSeekSerial || std::isnan(dPts))
        return 0;
    // For a target of 10.0, a frame at 9.96 lasting 0.04 ends at the target and is left out, while
    // one at 9.98 lasting 0.04 reaches past it and is kept.
    const double dTarget = is->SeekPts;
    // A frame that ends at or before the target (a millisecond's slack for
    // timestamps rounded to their time base).
    return !std::isnan(dTarget) && dPts + dDuration <= dTarget + 0.001;
}

int VideoDecoderThreadMain(void *pArg)
{
    VideoState *is = static_cast<VideoState *>(pArg);
    AVFrame *pFrame = av_frame_alloc();
    // The last picture left out before a seek's target: shown when the stream
    // ends before it (a seek to the very end).
    AVFrame *pHeld = av_frame_alloc();
    if (!pFrame || !pHeld) {
        av_frame_free(&pFrame);
        av_frame_free(&pHeld);
        return AVERROR(ENOMEM);
    }
    int iHeldSerial = -1;
    AVStream *st = is->VideoStream.load();
    const AVRational tb = st->time_base;
    const AVRational rate = av_guess_frame_rate(is->FormatContext.load(), st, nullptr);
    // The duration is the inverse of the frame rate: 25/1 gives 0.04 s. An unknown rate gives 0.
    const double dDuration = (rate.num && rate.den) ? av_q2d(AVRational{rate.den, rate.num}) : 0.0;
    for (;;) {
        int iGot = GetVideoFrame(is, pFrame);
        if (iGot < 0)
            break;
        // Read after decoding, because DecodeOneFrame may have moved on to a new serial while
        // fetching packets.
        const int iSerial = is->VideoDecoder.PacketSerial;
        if (iGot == 0) {
            // The held picture is used only if it exists, belongs to this serial and the decoder
            // has finished that serial. A late picture dropped in GetVideoFrame also gives 0 but
            // ends up here at continue.
            if (!pHeld->buf[0] || iHeldSerial != iSerial || is->VideoDecoder.Finished != iSerial)
                continue;
            av_frame_move_ref(pFrame, pHeld);
        } else {
            const double dPts = pFrame->pts == AV_NOPTS_VALUE ? NAN : pFrame->pts * av_q2d(tb);
            if (BeforeSeekTarget(is, iSerial, is->VideoSeekSerial, dPts, dDuration)) {
                // The older held picture must be released first, as av_frame_move_ref overwrites
                // its destination. Only the latest picture before the target is kept.
                av_frame_unref(pHeld);
                av_frame_move_ref(pHeld, pFrame);
                iHeldSerial = iSerial;
                continue;
            }
        }
        // A picture is about to be shown, so an earlier held one is no longer needed. If the held
        // one itself was moved to pFrame, this does nothing.
        av_frame_unref(pHeld);
        const double dPts = pFrame->pts == AV_NOPTS_VALUE ? NAN : pFrame->pts * av_q2d(tb);
        const int iRet = QueuePicture(is, pFrame, dPts, dDuration, pFrame->pkt_pos, iSerial);
        av_frame_unref(pFrame);
        if (iRet < 0)
            break;
    }
    av_frame_free(&pFrame);
    av_frame_free(&pHeld);
    return 0;
}

// ---------------------------------------------------------------- subtitles

uint32_t PaletteRgbaToYuva(uint32_t uRgba)
{
    const int r = (uRgba >> 16) & 0xff;
    const int g = (uRgba >> 8) & 0xff;
    const int b = uRgba & 0xff;
    // Fixed-point factors scaled by 1024; 16896 is 16 * 1024 plus 512 for rounding, so y runs from
    // 16 to 235. White 0xFFFFFFFF gives y = 241041 >> 10 = 235 and u = v = 128, packed as
    // 0xFFEB8080. Alpha stays in the top byte.
    const int y = (263 * r + 516 * g + 100 * b + 16896) >> 10;
    const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
    const int v = ((450 * r - 377 * g - 73 * b + 511) >> 10) + 128;
    return (uRgba & 0xff000000u) | (uint32_t(y & 0xff) << 16) | (uint32_t(u & 0xff) << 8) | uint32_t(v & 0xff);
}

int SubtitleDecoderThreadMain(void *pArg)
{
    VideoState *is = static_cast<VideoState *>(pArg);
    for (;;) {
        // The slot is claimed before decoding because the subtitle is decoded straight into it. A
        // slot that is not pushed is simply used again on the next round.
        _FrameSlot *pSlot = FrameRingPeekWritable(&is->SubtitleRing);
        if (!pSlot)
            break;
        const int iGot = DecodeOneFrame(&is->SubtitleDecoder, nullptr, &pSlot->Subtitle);
        if (iGot < 0)
            break;
        if (iGot == 0)
            continue;
        if (pSlot->Subtitle.format == 0) {
            const AVSubtitle &sub = pSlot->Subtitle;
            // Subtitle times are in microseconds: 2500000 becomes 2.5 s. A missing time counts as
            // 0.
            pSlot->Pts = sub.pts != AV_NOPTS_VALUE ? sub.pts / 1000000.0 : 0.0;
            pSlot->Serial = is->SubtitleDecoder.PacketSerial;
            // The palettes are converted in place, which has to happen before the push hands the
            // slot to the reader.
            for (unsigned i = 0; i < sub.num_rects; i++) {
                AVSubtitleRect *pRect = sub.rects[i];
                uint32_t *pPalette = reinterpret_cast<uint32_t *>(pRect->data[1]);
                for (int j = 0; pPalette && j < pRect->nb_colors; j++)
                    pPalette[j] = PaletteRgbaToYuva(pPalette[j]);
            }
            FrameRingPush(&is->SubtitleRing);
        } else {
            // This slot is not pushed, so its contents must be freed here before the next subtitle
            // is decoded over them.
            avsubtitle_free(&pSlot->Subtitle);  // text subtitles are not shown
        }
    }
    return 0;
}
