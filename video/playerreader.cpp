/*
 * Reads one media file on a thread of its own: it opens the input, starts a decoder for the best
 * video, sound and subtitle streams, then moves packets into their queues until AbortRequest is
 * set. Other threads steer it through VideoState fields such as SeekRequest and Paused, which the
 * read loop looks at between packets; ContinueReadCondition cuts its waits short. A seek empties
 * the queues and appends flush markers, so that older data is known by its serial. At the end the
 * streams are closed before the container, and a failure is reported to the play thread as a quit
 * event.
 */
#include "video/playerreader.h"

#include "video/playeraudio.h"
#include "video/playerclock.h"
#include "video/playerdisplay.h"
#include "video/playerdecoder.h"
#include "video/playerqueue.h"
#include "video/playerrefresh.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
}

namespace {

// av_strerror returns a negative value for a code it has no text for; AVUNERROR then turns the
// code back into an errno value for strerror.
void LogOpenError(const char *pszFileName, int iError)
{
    char szError[128];
    const char *pszText = szError;
    if (av_strerror(iError, szError, sizeof(szError)) < 0)
        pszText = strerror(AVUNERROR(iError));
    av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", pszFileName, pszText);
}

// Tells whether a stream needs no more packets for now: it is not open, its queue is aborted, it
// is a cover picture, or more than PLAYER_MIN_FRAMES packets wait. Exactly PLAYER_MIN_FRAMES is
// not yet enough. st may be null, as for subtitles; then only the cover test is left out.
int QueueSatisfied(AVStream *st, int iIndex, _PacketFifo *q)
{
    return iIndex < 0 || q->AbortRequest || (st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
           || PacketFifoPacketCount(q) > PLAYER_MIN_FRAMES;
}

// The mutex is the reader's own and RequestSeek signals without holding it, so a signal can fall
// just before the wait begins. The timeout bounds the delay in that case.
void WaitForReader(VideoState *is, SDL_mutex *pMutex, int iMs)
{
    SDL_LockMutex(pMutex);
    SDL_CondWaitTimeout(is->ContinueReadCondition, pMutex, iMs);
    SDL_UnlockMutex(pMutex);
}

// The longest the sound of a seek waits for its first picture.
const double kSoundWaitForPicture = 5.0;

// The pointer is taken out of the state before the context is freed, so a later load finds null.
// avformat_close_input accepts a null context, which is what is left here when the open itself
// failed.
void CloseInput(VideoState *is)
{
    AVFormatContext *ic = is->FormatContext.exchange(nullptr);
    avformat_close_input(&ic);
}

}  // namespace

// FFmpeg polls this during blocking input calls and gives up when it is not 0. Without it a stuck
// read would keep ReadLoop from seeing AbortRequest.
int DecodeInterruptCallback(void *pArg)
{
    return static_cast<VideoState *>(pArg)->AbortRequest.load();
}

// Judged by the demuxer's name, or by the URL prefix when there is an I/O context. OpenInput uses
// the result to lift the queue limit for live sources.
int IsRealtimeSource(AVFormatContext *ic)
{
    const char *pszName = ic->iformat ? ic->iformat->name : "";
    if (!strcmp(pszName, "rtp") || !strcmp(pszName, "rtsp") || !strcmp(pszName, "sdp"))
        return 1;
    if (ic->pb && ic->url && (!strncmp(ic->url, "rtp:", 4) || !strncmp(ic->url, "udp:", 4)))
        return 1;
    return 0;
}

// Only leaves a request; ReadLoop carries it out in Seek. The target is in microseconds of
// container time, or a byte position with iByBytes. While one request is pending, further ones are
// dropped, not queued.
void RequestSeek(VideoState *is, int64_t llTarget, int64_t llRelative, int iByBytes)
{
    if (is->SeekRequest)
        return;
    is->SeekTarget = llTarget;
    is->SeekRelative = llRelative;
    // No any-frame flag: a decoder started on a picture whose references it
    // never saw shows garbage or nothing. The seek lands on the key frame at
    // or before the target, and the decoders leave out what comes before it.
    int iFlags = is->SeekFlags & ~(PlayerSeekByte | PlayerSeekAny);
    if (iByBytes)
        iFlags |= PlayerSeekByte;
    is->SeekFlags = iFlags;
    // Set after the target, distance and flags, because the reader takes those fields as soon as
    // it sees this one.
    is->SeekRequest = 1;
    SDL_CondSignal(is->ContinueReadCondition);
}

// Opens a decoder for the stream and starts its thread; gives 0 or a negative value. Until
// StreamDecoderInit gets avctx, each failure frees it here. After that it is left to the decoder,
// which CloseStreamComponent destroys.
int OpenStreamComponent(VideoState *is, int iStreamIndex)
{
    AVFormatContext *ic = is->FormatContext.load();
    if (!ic || iStreamIndex < 0 || iStreamIndex >= int(ic->nb_streams))
        return -1;
    AVStream *st = ic->streams[iStreamIndex];

    AVCodecContext *avctx = avcodec_alloc_context3(nullptr);
    if (!avctx)
        return AVERROR(ENOMEM);
    int iRet = avcodec_parameters_to_context(avctx, st->codecpar);
    if (iRet < 0) {
        avcodec_free_context(&avctx);
        return iRet;
    }
    avctx->pkt_timebase = st->time_base;
    const AVCodec *codec = avcodec_find_decoder(avctx->codec_id);
    if (!codec) {
        av_log(nullptr, AV_LOG_WARNING, "No codec could be found with id %d\n", int(avctx->codec_id));
        avcodec_free_context(&avctx);
        return -1;
    }
    avctx->codec_id = codec->id;
    avctx->lowres = 0;

    AVDictionary *pOptions = nullptr;
    av_dict_set(&pOptions, "threads", "auto", 0);
    iRet = avcodec_open2(avctx, codec, &pOptions);
    if (iRet < 0) {
        av_dict_free(&pOptions);
        avcodec_free_context(&avctx);
        return iRet;
    }
    // avcodec_open2 takes the options it used out of the dictionary, so an entry still there was
    // not recognised and the open is given up.
    const AVDictionaryEntry *pLeft = av_dict_get(pOptions, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (pLeft) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", pLeft->key);
        av_dict_free(&pOptions);
        avcodec_free_context(&avctx);
        return AVERROR_OPTION_NOT_FOUND;
    }
    av_dict_free(&pOptions);

    is->EndOfFile = 0;
    // OpenInput set every stream to be discarded; this turns on just the one being opened. The
    // failures before a decoder is set up turn it off again.
    st->discard = AVDISCARD_DEFAULT;
    switch (avctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        AudioDeviceParams device{};
        const int iSize = OpenAudioDevice(is, &avctx->ch_layout, avctx->ch_layout.nb_channels,
                                          avctx->sample_rate, &device);
        if (iSize < 0) {
            avcodec_free_context(&avctx);
            st->discard = AVDISCARD_ALL;
            return iSize;
        }
        // SDL's audio thread exists from the open on: the fields it reads are
        // set under its lock.
        SDL_LockAudio();
        av_channel_layout_uninit(&is->AudioTarget.ChannelLayout);
        is->AudioTarget = device;
        is->AudioHwBufSize = iSize;
        // The first frames are taken to be in the device format until they
        // prove otherwise.
        av_channel_layout_uninit(&is->AudioSource.ChannelLayout);
        is->AudioSource.SampleRate = is->AudioTarget.SampleRate;
        is->AudioSource.Channels = is->AudioTarget.Channels;
        av_channel_layout_copy(&is->AudioSource.ChannelLayout, &is->AudioTarget.ChannelLayout);
        is->AudioSource.SampleFormat = is->AudioTarget.SampleFormat;
        is->AudioSource.FrameSize = is->AudioTarget.FrameSize;
        is->AudioSource.BytesPerSec = is->AudioTarget.BytesPerSec;
        is->AudioBufferSize = 0;
        is->AudioBufferIndex = 0;
        // Weight for a running average: about 0.794, whose 20th power is 0.01. A difference
        // measured 20 steps ago thus counts for only one percent.
        is->AudioDiffAvgCoef = exp(log(0.01) / 20);
        is->AudioDiffAvgCount = 0;
        // The playing time of one device buffer in seconds. For example, 8192 bytes at 176400
        // bytes per second (44100 Hz, stereo, 16 bit) give about 0.046.
        is->AudioDiffThreshold = double(is->AudioHwBufSize) / is->AudioTarget.BytesPerSec;
        SDL_UnlockAudio();

        // Index and stream are set before the decoder thread starts. If the start fails, the index
        // still marks the stream as open, and ReaderThreadMain closes it on its way out.
        is->AudioStreamIndex = iStreamIndex;
        is->AudioStream = st;
        StreamDecoderInit(&is->AudioDecoder, avctx, &is->AudioQueue, is->ContinueReadCondition);
        if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK))
            && !ic->iformat->read_seek) {
            is->AudioDecoder.StartPts = st->start_time;
            is->AudioDecoder.StartPtsTb = st->time_base;
        }
        iRet = StreamDecoderStart(&is->AudioDecoder, AudioDecoderThreadMain, is);
        if (iRet < 0)
            return iRet;
        // SDL opens the device paused and does not call the audio callback until this line, so the
        // decoder and the buffers are in place before sound is asked for.
        SDL_PauseAudio(0);
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        is->VideoStreamIndex = iStreamIndex;
        is->VideoStream = st;
        StreamDecoderInit(&is->VideoDecoder, avctx, &is->VideoQueue, is->ContinueReadCondition);
        iRet = StreamDecoderStart(&is->VideoDecoder, VideoDecoderThreadMain, is);
        if (iRet < 0)
            return iRet;
        // Makes ReadLoop queue the cover picture if this stream is one; for ordinary video the
        // request is simply cleared there.
        is->QueueAttachmentsRequest = 1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->SubtitleStreamIndex = iStreamIndex;
        is->SubtitleStream = st;
        StreamDecoderInit(&is->SubtitleDecoder, avctx, &is->SubtitleQueue, is->ContinueReadCondition);
        iRet = StreamDecoderStart(&is->SubtitleDecoder, SubtitleDecoderThreadMain, is);
        if (iRet < 0)
            return iRet;
        break;
    default:
        avcodec_free_context(&avctx);
        st->discard = AVDISCARD_ALL;
        return -1;
    }
    return 0;
}

// Undoes OpenStreamComponent. It finds the stream through FormatContext and does nothing once that
// is null, so it has to run before CloseInput.
void CloseStreamComponent(VideoState *is, int iStreamIndex)
{
    AVFormatContext *ic = is->FormatContext.load();
    if (!ic || iStreamIndex < 0 || iStreamIndex >= int(ic->nb_streams))
        return;
    AVStream *st = ic->streams[iStreamIndex];
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        StreamDecoderAbort(&is->AudioDecoder, &is->SampleRing);
        // The abort comes first, so that a wait for a sound frame can end. The device is closed
        // next, which stops the callback, and only then are the resampler and the buffers freed.
        SDL_CloseAudio();
        StreamDecoderDestroy(&is->AudioDecoder);
        swr_free(&is->Resampler);
        av_freep(&is->ResampleBuffer);
        is->ResampleBufferCapacity = 0;
        is->AudioBuffer = nullptr;
        is->AudioBufferSize = 0;
        if (is->Rdft) {
            av_rdft_end(is->Rdft);
            is->Rdft = nullptr;
        }
        av_freep(&is->RdftData);
        is->RdftBits = 0;
        av_channel_layout_uninit(&is->AudioSource.ChannelLayout);
        av_channel_layout_uninit(&is->AudioTarget.ChannelLayout);
        is->AudioStream = nullptr;
        // An index of -1 marks the stream as not open: ReadLoop queues nothing for it and
        // ReaderThreadMain does not close it again.
        is->AudioStreamIndex = -1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        StreamDecoderAbort(&is->VideoDecoder, &is->PictureRing);
        StreamDecoderDestroy(&is->VideoDecoder);
        is->VideoStream = nullptr;
        is->VideoStreamIndex = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        StreamDecoderAbort(&is->SubtitleDecoder, &is->SubtitleRing);
        StreamDecoderDestroy(&is->SubtitleDecoder);
        is->SubtitleStream = nullptr;
        is->SubtitleStreamIndex = -1;
        break;
    default:
        break;
    }
    st->discard = AVDISCARD_ALL;
}

// Opens the file, chooses the streams and starts their decoders. Gives 0 when reading can begin,
// otherwise a negative value; whatever was opened by then is closed by ReaderThreadMain.
static int OpenInput(VideoState *is)
{
    AVFormatContext *ic = avformat_alloc_context();
    if (!ic) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
        return AVERROR(ENOMEM);
    }
    ic->interrupt_callback.callback = DecodeInterruptCallback;
    ic->interrupt_callback.opaque = is;

    // Only local files: a project can name any path, and no path may reach
    // a network or another protocol.
    AVDictionary *pOptions = nullptr;
    av_dict_set(&pOptions, "protocol_whitelist", "file", 0);
    bool bScanSet = false;
    if (!av_dict_get(pOptions, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
        av_dict_set(&pOptions, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
        bScanSet = true;
    }
    // On failure avformat_open_input frees the context itself, so only the dictionary is left to
    // free.
    int iRet = avformat_open_input(&ic, is->FileName, is->InputFormat, &pOptions);
    if (iRet < 0) {
        LogOpenError(is->FileName, iRet);
        av_dict_free(&pOptions);
        return -1;
    }
    // A null value deletes the entry. Demuxers without this option leave it in the dictionary, and
    // the check below would otherwise refuse their files because of an option set here.
    if (bScanSet)
        av_dict_set(&pOptions, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    const AVDictionaryEntry *pLeft = av_dict_get(pOptions, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (pLeft) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", pLeft->key);
        av_dict_free(&pOptions);
        avformat_close_input(&ic);
        return AVERROR_OPTION_NOT_FOUND;
    }
    av_dict_free(&pOptions);
    // From here on the state owns the context: later failures just return, and CloseInput frees
    // it.
    is->FormatContext = ic;

    av_format_inject_global_side_data(ic);
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", is->FileName);
        return -1;
    }
    // Probing can read a short file to its end. The mark is cleared so that a later read error is
    // not taken for the end of the file by avio_feof.
    if (ic->pb)
        ic->pb->eof_reached = 0;
    // Decided only while the setting is negative: 1 for formats whose timestamps may jump, except
    // ogg, and 0 for the rest.
    if (g_iSeekByBytes < 0)
        g_iSeekByBytes = (ic->iformat->flags & AVFMT_TS_DISCONT) && strcmp("ogg", ic->iformat->name) ? 1 : 0;
    is->MaxFrameDuration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    is->Realtime = IsRealtimeSource(ic);
    av_dump_format(ic, 0, is->FileName, 0);

    for (unsigned i = 0; i < ic->nb_streams; i++)
        ic->streams[i]->discard = AVDISCARD_ALL;
    // The sound is looked for in relation to the chosen video, and the subtitles in relation to
    // the sound, or to the video if there is no sound. In a file with several programs this
    // favours streams that belong together.
    const int iVideo = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int iAudio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, iVideo, nullptr, 0);
    const int iSubtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, iAudio >= 0 ? iAudio : iVideo,
                                              nullptr, 0);

    // Keeps the event loop from refreshing while the streams are being opened; the real mode is
    // set once the video stream has been tried.
    is->ShowMode = ShowModeNone;
    if (iVideo >= 0) {
        AVCodecParameters *par = ic->streams[iVideo]->codecpar;
        const AVRational sar = av_guess_sample_aspect_ratio(ic, ic->streams[iVideo], nullptr);
        if (par->width)
            SetDefaultWindowSize(par->width, par->height, sar);
    }
    // A file opened at a saved position is paused before its sound device
    // plays: the device gets silence until the user plays.
    if (!std::isnan(is->StartPausedAt)) {
        is->Paused = 1;
        is->AudioClock.Paused = is->VideoClock.Paused = is->ExternalClock.Paused = 1;
    }
    if (iAudio >= 0)
        OpenStreamComponent(is, iAudio);
    // Holds the result of the video stream only, and picks between pictures and the sound display.
    // Results for sound and subtitles are not looked at: the file plays with what could be opened.
    iRet = -1;
    if (iVideo >= 0)
        iRet = OpenStreamComponent(is, iVideo);
    if (is->ShowMode == ShowModeNone)
        is->ShowMode = iRet >= 0 ? ShowModeVideo : ShowModeRdft;
    if (iSubtitle >= 0)
        OpenStreamComponent(is, iSubtitle);

    if (is->VideoStreamIndex < 0 && is->AudioStreamIndex < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n", is->FileName);
        return -1;
    }
    if (g_iInfiniteBuffer < 0 && is->Realtime)
        g_iInfiniteBuffer = 1;
    if (!std::isnan(is->StartPausedAt)) {
        // The picture at the position is shown, then the player stands paused.
        double dAt = is->StartPausedAt;
        const double dDuration = PlayerContainerDuration(is);
        // An unknown duration is negative and sets no limit. Example: 90 s asked for in a file of
        // 60 s that starts at 1.4 s gives 60, and the seek goes to 61400000 microseconds. At 0 no
        // seek is needed, and stepping shows the first picture.
        if (dDuration > 0.0)
            dAt = FFMIN(dAt, dDuration);
        if (dAt > 0.0)
            RequestSeek(is, int64_t((PlayerContainerStart(is) + dAt) * 1000000.0), 0, 0);
        else
            StepToNextFrame(is);
    }
    // Sent after the streams are open and on this thread, since the engine reads the container's
    // times in its handler and accepts seeks from then on. The array lives on the stack, so it is
    // valid only during the call.
    if (is->Callback) {
        double adData[2] = {0.0, PlayerContainerDuration(is)};
        is->Callback(PlayEventOpened, adData, is->CallbackUser);
    }
    return 0;
}

// Runs on the reader thread, between two reads. It moves the container first and touches queues
// and clock only if that worked; after a failure playback goes on with the packets already queued.
static void Seek(VideoState *is, AVFormatContext *ic)
{
    const int64_t llTarget = is->SeekTarget;
    const int64_t llRelative = is->SeekRelative;
    // A relative seek must not land on the wrong side of where it began. Forward by 10000000 to
    // 50000000 gives a lower limit of 40000002; back by 10000000 to 30000000 gives an upper limit
    // of 39999998.
    const int64_t llMin = llRelative > 0 ? llTarget - llRelative + 2 : INT64_MIN;
    int64_t llMax = llRelative < 0 ? llTarget - llRelative - 2 : INT64_MAX;
    const int iFlags = is->SeekFlags;
    const bool bExact = !(iFlags & PlayerSeekByte);
    // The key frame at or before the target; a target before the first key
    // frame takes the first.
    if (bExact && llRelative == 0)
        llMax = llTarget;
    int iRet = avformat_seek_file(ic, -1, llMin, llTarget, llMax, iFlags);
    if (iRet < 0 && bExact && llRelative == 0)
        iRet = avformat_seek_file(ic, -1, llMin, llTarget, INT64_MAX, iFlags);
    if (iRet < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", is->FileName);
    } else {
        // The target and the serials it holds for are in place before the
        // decoders can take the first packet of the new serial (only this
        // thread appends flush markers, each adds one to its queue's serial).
        is->SeekPts = bExact ? llTarget / 1000000.0 : NAN;
        // With the queue at serial 4 this stores 5, the value the flush marker put below will
        // bring.
        if (is->VideoStreamIndex >= 0)
            is->VideoSeekSerial = is->VideoQueue.Serial + 1;
        AVStream *pVideo = is->VideoStream.load();
        if (is->AudioStreamIndex >= 0 && is->VideoStreamIndex >= 0 && pVideo
            && !(pVideo->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // The deadline is written before the flag that makes the sound wait. A cover picture
            // is left out above, as it has no moving pictures for the sound to wait for.
            is->SoundWaitUntil = PlayerNow() + kSoundWaitForPicture;
            is->SoundWaitsForPicture = 1;
        }
        if (is->AudioStreamIndex >= 0) {
            // The flush comes before the marker: it drops the old packets, and would take the
            // marker with them if the order were reversed.
            PacketFifoFlush(&is->AudioQueue);
            is->AudioSeekSerial = is->AudioQueue.Serial + 1;
            PacketFifoPut(&is->AudioQueue, &FlushPacket);
        }
        if (is->SubtitleStreamIndex >= 0) {
            PacketFifoFlush(&is->SubtitleQueue);
            PacketFifoPut(&is->SubtitleQueue, &FlushPacket);
        }
        if (is->VideoStreamIndex >= 0) {
            PacketFifoFlush(&is->VideoQueue);
            PacketFifoPut(&is->VideoQueue, &FlushPacket);
        }
        // A byte position says nothing about time, so the external clock is unknown after such a
        // seek. Otherwise it is set to the target in seconds: 12500000 becomes 12.5.
        if (iFlags & PlayerSeekByte)
            ClockSet(&is->ExternalClock, NAN, 0);
        else
            ClockSet(&is->ExternalClock, llTarget / 1000000.0, 0);
    }
    // Cleared late, so that RequestSeek could not change the target while it was in use. It is
    // cleared after a failure as well, or the loop would try the same seek again and again.
    is->SeekRequest = 0;
    // The flush also removed a cover picture, so it is queued anew. The end mark is reset to let
    // the end of the stream be announced again, and a paused player steps once to show the picture
    // at the new place.
    is->QueueAttachmentsRequest = 1;
    is->EndOfFile = 0;
    if (is->Paused)
        StepToNextFrame(is);
}

// Needs an input that OpenInput has opened. Gives 0 when AbortRequest ended it, or an error when a
// packet could not be allocated. Seeks come before the cover picture, because a seek asks for that
// picture again.
static int ReadLoop(VideoState *is, SDL_mutex *pWaitMutex)
{
    AVFormatContext *ic = is->FormatContext.load();
    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    int iRet = 0;
    for (;;) {
        if (is->AbortRequest)
            break;
        if (is->Paused != is->LastPaused) {
            is->LastPaused = is->Paused;
            is->ReadPauseResult = is->LastPaused ? av_read_pause(ic) : av_read_play(ic);
        }
        if (is->SeekRequest)
            Seek(is, ic);
        if (is->QueueAttachmentsRequest) {
            AVStream *st = is->VideoStream.load();
            if (st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                // PacketFifoPut takes over the data of the packet it gets, while attached_pic
                // stays with the stream, so a copy is queued. The empty packet after it makes the
                // decoder give out the single picture.
                AVPacket *pCopy = av_packet_clone(&st->attached_pic);
                if (!pCopy) {
                    iRet = AVERROR(ENOMEM);
                    break;
                }
                PacketFifoPut(&is->VideoQueue, pCopy);
                av_packet_free(&pCopy);
                PacketFifoPutEmpty(&is->VideoQueue, is->VideoStreamIndex);
            }
            is->QueueAttachmentsRequest = 0;
        }

        if (g_iInfiniteBuffer < 1) {
            const int iBytes = PacketFifoByteCount(&is->AudioQueue) + PacketFifoByteCount(&is->VideoQueue)
                               + PacketFifoByteCount(&is->SubtitleQueue);
            // Reading rests when the three queues together hold too many bytes, or when each
            // stream has enough. The continue returns to the top of the loop, so abort, pause and
            // seek are still seen while the queues are full.
            if (iBytes > PLAYER_MAX_QUEUE_BYTES
                || (QueueSatisfied(is->AudioStream, is->AudioStreamIndex, &is->AudioQueue)
                    && QueueSatisfied(is->VideoStream, is->VideoStreamIndex, &is->VideoQueue)
                    && QueueSatisfied(nullptr, is->SubtitleStreamIndex, &is->SubtitleQueue))) {
                WaitForReader(is, pWaitMutex, 10);
                continue;
            }
        }
        // At the end of playback nothing happens: the file plays once and the
        // last picture stays.

        const int iRead = av_read_frame(ic, pkt);
        if (iRead < 0) {
            // The empty packets make the decoders give out the frames they still hold. EndOfFile
            // lets this happen once, although the loop comes back here about every 10 ms. It keeps
            // running so that a seek can still lead back into the file.
            if ((iRead == AVERROR_EOF || avio_feof(ic->pb)) && !is->EndOfFile) {
                if (is->VideoStreamIndex >= 0)
                    PacketFifoPutEmpty(&is->VideoQueue, is->VideoStreamIndex);
                if (is->AudioStreamIndex >= 0)
                    PacketFifoPutEmpty(&is->AudioQueue, is->AudioStreamIndex);
                if (is->SubtitleStreamIndex >= 0)
                    PacketFifoPutEmpty(&is->SubtitleQueue, is->SubtitleStreamIndex);
                is->EndOfFile = 1;
            }
            if (ic->pb && ic->pb->error) {
                // A broken input ends only when the player is quit.
                while (!is->AbortRequest)
                    SDL_Delay(100);
                break;
            }
            WaitForReader(is, pWaitMutex, 10);
            continue;
        }
        is->EndOfFile = 0;
        // A queued packet is left blank by PacketFifoPut, so pkt can be used for the next read.
        // Packets of other streams are released here, as are cover pictures met while reading,
        // which are queued from attached_pic instead.
        if (pkt->stream_index == is->AudioStreamIndex) {
            PacketFifoPut(&is->AudioQueue, pkt);
        } else if (pkt->stream_index == is->VideoStreamIndex
                   && !(is->VideoStream.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            PacketFifoPut(&is->VideoQueue, pkt);
        } else if (pkt->stream_index == is->SubtitleStreamIndex) {
            PacketFifoPut(&is->SubtitleQueue, pkt);
        } else {
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    return iRet;
}

// Thread entry; the outcome is told by an event, not by the return value. The indices become -1
// before anything is opened, because the clean-up below goes by them even if OpenInput stops
// halfway.
int ReaderThreadMain(void *pArg)
{
    VideoState *is = static_cast<VideoState *>(pArg);
    SDL_mutex *pWaitMutex = SDL_CreateMutex();
    is->VideoStreamIndex = is->AudioStreamIndex = is->SubtitleStreamIndex = -1;
    is->LastVideoStream = is->LastAudioStream = is->LastSubtitleStream = -1;
    is->EndOfFile = 0;

    int iRet = pWaitMutex ? OpenInput(is) : AVERROR(ENOMEM);
    if (iRet == 0)
        iRet = ReadLoop(is, pWaitMutex);

    if (is->AudioStreamIndex >= 0)
        CloseStreamComponent(is, is->AudioStreamIndex);
    if (is->VideoStreamIndex >= 0)
        CloseStreamComponent(is, is->VideoStreamIndex);
    if (is->SubtitleStreamIndex >= 0)
        CloseStreamComponent(is, is->SubtitleStreamIndex);
    // Must follow the closing of the streams, which look themselves up in this context.
    CloseInput(is);

    // A result of 0 means the loop ended because of AbortRequest, so no event is needed. After a
    // failure this event makes RunEventLoop shut the player down.
    if (iRet != 0)
        PushStateEvent(PlayerEventQuit, is);
    if (pWaitMutex)
        SDL_DestroyMutex(pWaitMutex);
    return 0;
}
