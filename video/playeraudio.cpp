/*
 * Opens the SDL audio device in 16-bit format and feeds it from the ring of decoded sound frames.
 * SDL calls AudioDeviceCallback whenever the device needs data; it plays the current chunk piece
 * by piece and, once that is used up, has DecodeAudioChunk convert and trim the next frame. The
 * two share the AudioBuffer fields of VideoState, whose contents hold until the next chunk is
 * requested. AudioTarget must describe the opened device, since chunk sizes and clock sums are
 * worked out from it. A request ends by setting the audio clock from the position played.
 */
#include "video/playeraudio.h"

#include "video/playerclock.h"
#include "video/playerqueue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

namespace {

// Next channel count to try, indexed by min(7, current count); 0: next rate.
const int kNextChannels[] = {0, 0, 1, 6, 2, 6, 4, 6};
// Rates to fall back to, tried from the largest below the wanted one.
const int kNextRates[] = {0, 44100, 48000, 96000, 192000};

const int kMaxEnvChannels = 8;

// Replaces a layout with the library's standard one for the channel count. The old layout is
// released first because a custom one can own memory that would be lost by overwriting it. A count
// without a standard layout yields an order other than AV_CHANNEL_ORDER_NATIVE, which
// OpenAudioDevice tests for.
void DefaultLayout(AVChannelLayout *pLayout, int iChannels)
{
    av_channel_layout_uninit(pLayout);
    av_channel_layout_default(pLayout, iChannels);
}

}  // namespace

int AudioChannelsFromEnvironment(void)
{
    const char *pszEnv = SDL_getenv("SDL_AUDIO_CHANNELS");
    if (!pszEnv || !*pszEnv)
        return 0;
    // Text that does not start with a number gives 0 here and so counts as unset.
    const int iChannels = atoi(pszEnv);
    if (iChannels < 1)
        return 0;
    return iChannels > kMaxEnvChannels ? kMaxEnvChannels : iChannels;
}

int AudioDeviceBufferSamples(int iRate)
{
    // The result is a power of two, at least 512. For 48000 Hz: 48000 / 30 = 1600, av_log2 gives
    // 10, and 2 << 10 = 2048 samples, about 23 callbacks per second. For 8000 Hz: 266 gives 8, so
    // 512.
    return FFMAX(512, 2 << av_log2(iRate / 30));
}

// Tries the wanted format first, then fewer or other channel counts, then lower rates.
// pDevice->ChannelLayout must be zeroed or valid on entry, since it is released before being
// replaced. pDevice is filled only after the device's format and channels are accepted, but the
// last size check can still return -1 with it filled.
int OpenAudioDevice(VideoState *is, const AVChannelLayout *pWantedLayout, int iWantedChannels,
                    int iWantedRate, AudioDeviceParams *pDevice)
{
    AVChannelLayout layout{};
    if (pWantedLayout)
        av_channel_layout_copy(&layout, pWantedLayout);

    // The environment's count overrides the stream's, so the layout has to be rebuilt to match it.
    const int iEnvChannels = AudioChannelsFromEnvironment();
    if (iEnvChannels > 0) {
        iWantedChannels = iEnvChannels;
        DefaultLayout(&layout, iWantedChannels);
    }
    // From here on the layout is the standard one for the count unless the caller's was already in
    // native order with the right number of channels.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels != iWantedChannels)
        DefaultLayout(&layout, iWantedChannels);
    iWantedChannels = layout.nb_channels;

    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        av_log(nullptr, AV_LOG_WARNING, "No sound device: the sound is left out\n");
        av_channel_layout_uninit(&layout);
        return -1;
    }
    if (iWantedRate <= 0 || iWantedChannels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        av_channel_layout_uninit(&layout);
        return -1;
    }

    // Finds the largest fallback rate below the wanted one. For 48000 the index stops at 1
    // (44100); for 44100 or less it stops at 0, whose entry ends the search.
    int iRateIndex = FF_ARRAY_ELEMS(kNextRates) - 1;
    while (iRateIndex > 0 && kNextRates[iRateIndex] >= iWantedRate)
        iRateIndex--;

    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = iWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(iWantedChannels);
    wanted.silence = 0;
    wanted.samples = static_cast<Uint16>(AudioDeviceBufferSamples(wanted.freq));
    wanted.callback = AudioDeviceCallback;
    wanted.userdata = is;
    // With 6 channels wanted at 48000 Hz, refusals lead through 6, 4, 2 and 1 channels at 48000,
    // then the same four at 44100, and then the 0 entry of kNextRates ends the loop with -1.
    while (SDL_OpenAudio(&wanted, &obtained) < 0) {
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d Hz): %s\n", wanted.channels, wanted.freq,
               SDL_GetError());
        wanted.channels = static_cast<Uint8>(kNextChannels[FFMIN(7, int(wanted.channels))]);
        if (!wanted.channels) {
            wanted.freq = kNextRates[iRateIndex--];
            // Each new rate starts again from the full channel count, not from the last one that
            // was refused.
            wanted.channels = static_cast<Uint8>(iWantedChannels);
            if (!wanted.freq) {
                av_log(nullptr, AV_LOG_ERROR, "No more combinations to try, audio open failed\n");
                av_channel_layout_uninit(&layout);
                return -1;
            }
            // The buffer length depends on the rate, so it is worked out again to keep the
            // callback interval in the same range.
            wanted.samples = static_cast<Uint16>(AudioDeviceBufferSamples(wanted.freq));
        }
        // The layout has to follow the count being tried, because it is stored in pDevice if this
        // attempt succeeds.
        DefaultLayout(&layout, wanted.channels);
    }
    // Because SDL was given a place for the obtained format, it may open the device with other
    // settings than those asked for. Another sample format is refused, since mixing, the sample
    // display and AV_SAMPLE_FMT_S16 below all rely on 16-bit samples.
    if (obtained.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", obtained.format);
        SDL_CloseAudio();
        av_channel_layout_uninit(&layout);
        return -1;
    }
    if (obtained.channels != wanted.channels) {
        DefaultLayout(&layout, obtained.channels);
        if (layout.order != AV_CHANNEL_ORDER_NATIVE) {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", obtained.channels);
            SDL_CloseAudio();
            av_channel_layout_uninit(&layout);
            return -1;
        }
    }

    pDevice->SampleFormat = AV_SAMPLE_FMT_S16;
    pDevice->SampleRate = obtained.freq;
    av_channel_layout_uninit(&pDevice->ChannelLayout);
    av_channel_layout_copy(&pDevice->ChannelLayout, &layout);
    pDevice->Channels = obtained.channels;
    // Alignment 1 means no padding, so these are exact byte counts. Stereo at 48000 Hz gives 2 * 2
    // = 4 bytes per frame and 192000 bytes per second.
    pDevice->FrameSize = av_samples_get_buffer_size(nullptr, pDevice->Channels, 1, pDevice->SampleFormat, 1);
    pDevice->BytesPerSec = av_samples_get_buffer_size(nullptr, pDevice->Channels, pDevice->SampleRate,
                                                      pDevice->SampleFormat, 1);
    av_channel_layout_uninit(&layout);
    if (pDevice->BytesPerSec <= 0 || pDevice->FrameSize <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        SDL_CloseAudio();
        return -1;
    }
    return static_cast<int>(obtained.size);
}

int SynchronizeAudio(VideoState *, int iSamples)
{
    // The audio clock is the master whenever audio plays: never stretched.
    return iSamples;
}

// Makes the next piece of sound ready in AudioBuffer, in the device format, and returns its size
// in bytes. 0 is possible when a seek trims the whole frame; a negative result means there is
// nothing to play now, and the callback uses silence. It also records the chunk's end time and
// serial for the clock.
int DecodeAudioChunk(VideoState *is)
{
    // Never wait without bound here: SDL holds its audio lock around the
    // callback, and the threads that open, pause or close the device need it.
    // Wait in short slices, looking at the pause and abort flags between
    // them, for at most about one device buffer.
    const int iBudgetMs = is->AudioTarget.BytesPerSec > 0
                              ? FFMAX(10, int(1000LL * is->AudioHwBufSize / is->AudioTarget.BytesPerSec))
                              : 10;
    // With 192000 bytes per second and an 8192-byte device buffer the budget is 42 ms, so the
    // fifth empty 10 ms slice, at 50 ms, gives up.
    int iWaitedMs = 0;
    _FrameSlot *pSlot = nullptr;
    for (;;) {
        // A step (a seek made while paused, waiting to show its picture)
        // counts as paused here: the sound waits at the place sought.
        if (is->Paused || is->Step || is->AudioQueue.AbortRequest)
            return -1;
        // The wait ends when there is no video stream, when the video decoder has finished this
        // serial with no pictures left, or when SoundWaitUntil has passed. Without the deadline, a
        // picture that is slow to come could hold the sound back indefinitely.
        if (is->SoundWaitsForPicture) {
            // After a seek the sound starts with the first picture there.
            const bool bVideoDone = is->VideoDecoder.Finished == is->VideoQueue.Serial
                                    && FrameRingRemaining(&is->PictureRing) == 0;
            if (is->VideoStreamIndex >= 0 && !bVideoDone && PlayerNow() < is->SoundWaitUntil)
                return -1;
            is->SoundWaitsForPicture = 0;
        }
        pSlot = FrameRingPeekReadableTimed(&is->SampleRing, 10);
        if (!pSlot) {
            iWaitedMs += 10;
            if (iWaitedMs >= iBudgetMs)
                return -1;
            continue;
        }
        // Frames with an older serial were decoded before a seek; they are taken off the ring here
        // and the loop looks at the next one.
        FrameRingNext(&is->SampleRing);
        if (pSlot->Serial == is->AudioQueue.Serial)
            break;
    }

    AVFrame *pFrame = pSlot->Frame;
    const int iFrameChannels = pFrame->ch_layout.nb_channels;
    // A local copy, because a frame whose channel order is not native gets the standard layout
    // instead. The comparison, the converter and AudioSource then all work with the same layout.
    AVChannelLayout layout{};
    if (pFrame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && iFrameChannels > 0)
        av_channel_layout_copy(&layout, &pFrame->ch_layout);
    else
        av_channel_layout_default(&layout, iFrameChannels);
    const int iWanted = SynchronizeAudio(is, pFrame->nb_samples);

    if (pFrame->format != is->AudioSource.SampleFormat
        || av_channel_layout_compare(&layout, &is->AudioSource.ChannelLayout) != 0
        || pFrame->sample_rate != is->AudioSource.SampleRate
        || (iWanted != pFrame->nb_samples && !is->Resampler)) {
        // AudioSource describes the input the present converter was built for. It is updated only
        // after a successful build, so after a failure the next frame that still differs tries
        // again.
        swr_free(&is->Resampler);
        const int iRet = swr_alloc_set_opts2(&is->Resampler, &is->AudioTarget.ChannelLayout,
                                             is->AudioTarget.SampleFormat, is->AudioTarget.SampleRate, &layout,
                                             static_cast<AVSampleFormat>(pFrame->format), pFrame->sample_rate, 0,
                                             nullptr);
        if (iRet < 0 || !is->Resampler || swr_init(is->Resampler) < 0) {
            char szIn[64] = "", szOut[64] = "";
            av_channel_layout_describe(&layout, szIn, sizeof(szIn));
            av_channel_layout_describe(&is->AudioTarget.ChannelLayout, szOut, sizeof(szOut));
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   pFrame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(pFrame->format)),
                   iFrameChannels, is->AudioTarget.SampleRate, av_get_sample_fmt_name(is->AudioTarget.SampleFormat),
                   is->AudioTarget.Channels);
            swr_free(&is->Resampler);
            av_channel_layout_uninit(&layout);
            return -1;
        }
        av_channel_layout_uninit(&is->AudioSource.ChannelLayout);
        av_channel_layout_copy(&is->AudioSource.ChannelLayout, &layout);
        is->AudioSource.Channels = iFrameChannels;
        is->AudioSource.SampleRate = pFrame->sample_rate;
        is->AudioSource.SampleFormat = static_cast<AVSampleFormat>(pFrame->format);
    }
    av_channel_layout_uninit(&layout);

    int iSize;
    // No converter means that the frame already has the format in AudioSource and is played
    // straight from its own data.
    if (is->Resampler) {
        const uint8_t **ppIn = const_cast<const uint8_t **>(pFrame->extended_data);
        // Room for the converted samples plus 256 spare ones, as the converter may hold back
        // samples from earlier calls. 1024 samples from 44100 to 48000 Hz give 1114 + 256 = 1370.
        // The product is taken in 64 bits so that it cannot overflow int.
        const int iOutCount = int(int64_t(iWanted) * is->AudioTarget.SampleRate / pFrame->sample_rate) + 256;
        const int iOutSize = av_samples_get_buffer_size(nullptr, is->AudioTarget.Channels, iOutCount,
                                                        is->AudioTarget.SampleFormat, 0);
        if (iOutSize < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        if (iWanted != pFrame->nb_samples) {
            const int iDelta = (iWanted - pFrame->nb_samples) * is->AudioTarget.SampleRate / pFrame->sample_rate;
            const int iDistance = iWanted * is->AudioTarget.SampleRate / pFrame->sample_rate;
            if (swr_set_compensation(is->Resampler, iDelta, iDistance) < 0) {
                av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
                return -1;
            }
        }
        // The buffer is kept between calls and only reallocated when too small. Overwriting it is
        // possible because the callback asks for a new chunk only after using up the last.
        av_fast_malloc(&is->ResampleBuffer, &is->ResampleBufferCapacity, iOutSize);
        if (!is->ResampleBuffer)
            return AVERROR(ENOMEM);
        uint8_t *pOut = is->ResampleBuffer;
        const int iConverted = swr_convert(is->Resampler, &pOut, iOutCount, ppIn, pFrame->nb_samples);
        if (iConverted < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        // A completely filled output suggests that samples were left inside the converter.
        // Starting it anew drops them, so that they do not pile up as delay.
        if (iConverted == iOutCount) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(is->Resampler) < 0)
                swr_free(&is->Resampler);
        }
        is->AudioBuffer = is->ResampleBuffer;
        iSize = iConverted * is->AudioTarget.Channels * av_get_bytes_per_sample(is->AudioTarget.SampleFormat);
    } else {
        is->AudioBuffer = pFrame->data[0];
        iSize = av_samples_get_buffer_size(nullptr, iFrameChannels, pFrame->nb_samples,
                                           static_cast<AVSampleFormat>(pFrame->format), 1);
    }

    // The frame that holds a seek's target plays from the target on.
    if (pSlot->Serial == is->AudioSeekSerial && !std::isnan(pSlot->Pts)) {
        const double dCut = is->SeekPts - pSlot->Pts;
        if (dCut > 0.0) {
            // The cut is rounded to whole samples before it becomes bytes, so the channels stay in
            // step. A frame starting 0.01 s before the target at 48000 Hz stereo loses 480 * 4 =
            // 1920 bytes. A cut longer than the chunk leaves 0 bytes.
            const int iSkip = int(std::lround(dCut * is->AudioTarget.SampleRate)) * is->AudioTarget.FrameSize;
            const int iLeft = FFMAX(0, iSize - iSkip);
            is->AudioBuffer += iSize - iLeft;
            iSize = iLeft;
        }
    }

    // The end time comes from the source frame's own length and rate, so neither conversion nor
    // trimming shifts it. The callback counts back from this end to find what is being heard.
    if (!std::isnan(pSlot->Pts))
        is->AudioBufferEndPts = pSlot->Pts + double(pFrame->nb_samples) / pFrame->sample_rate;
    else
        is->AudioBufferEndPts = NAN;
    is->AudioBufferEndSerial = pSlot->Serial;
    return iSize;
}

// Copies 16-bit samples into the display ring, splitting the copy where the ring ends. With 10
// places left, 25 samples go in as 10 at the end and 15 at the start. The index counts samples,
// not bytes.
void UpdateSampleDisplay(VideoState *is, const int16_t *pSamples, int iBytes)
{
    int iCount = iBytes / 2;
    while (iCount > 0) {
        const int iIndex = is->SampleDisplayIndex;
        const int iPiece = FFMIN(SampleDisplaySize - iIndex, iCount);
        memcpy(is->SampleDisplayRing + iIndex, pSamples, iPiece * sizeof(int16_t));
        pSamples += iPiece;
        iCount -= iPiece;
        is->SampleDisplayIndex = (iIndex + iPiece) % SampleDisplaySize;
    }
}

static void UseSilence(VideoState *is)
{
    is->AudioBuffer = is->SilenceBuffer;
    // The size is cut to whole sample frames so that the sound after it starts on the first
    // channel: 100 bytes with 12-byte frames would give 96. A frame size not yet known counts as
    // 1, which avoids a division by zero.
    const int iFrame = is->AudioTarget.FrameSize > 0 ? is->AudioTarget.FrameSize : 1;
    is->AudioBufferSize = SilenceBufferSize / iFrame * iFrame;
}

void AudioDeviceCallback(void *pOpaque, Uint8 *pStream, int iLength)
{
    VideoState *is = static_cast<VideoState *>(pOpaque);
    // Taken before any chunk is requested, because DecodeAudioChunk may wait for several slices.
    // The clock is set for this moment further down, so that the wait does not shift it.
    const int64_t llStart = av_gettime_relative();
    g_llAudioCallbackTime = llStart;

    AVFormatContext *ic = is->FormatContext.load();
    const double dDuration = PlayerContainerDuration(is);
    const bool bKnownDuration = ic && ic->duration != AV_NOPTS_VALUE;
    const double dStart = PlayerContainerStart(is);

    // Once a chunk request has found nothing to play (the sound has ended,
    // or the decoder is behind), the rest of this request is silence: one
    // bounded wait per device request, not one per silence piece.
    bool bStarved = false;
    while (iLength > 0) {
        if (is->AudioBufferIndex >= int(is->AudioBufferSize)) {
            const int iSize = bStarved ? -1 : DecodeAudioChunk(is);
            if (iSize < 0) {
                // While paused or stepping, DecodeAudioChunk returns at once, so asking again for
                // each silence piece costs no wait.
                if (!is->Paused && !is->Step)
                    bStarved = true;
                UseSilence(is);
            } else {
                if (is->ShowMode != ShowModeVideo)
                    UpdateSampleDisplay(is, reinterpret_cast<const int16_t *>(is->AudioBuffer), iSize);
                is->AudioBufferSize = iSize;
            }
            is->AudioBufferIndex = 0;
        }
        // A chunk may span several requests and a request several chunks, so only what both have
        // left is played. A chunk of 0 bytes uses up none of the request, and the loop goes on.
        const int iPiece = FFMIN(int(is->AudioBufferSize) - is->AudioBufferIndex, iLength);
        if (ic) {
            // Positions count from the container's start. A container without
            // a known duration has no end to compare with: it plays.
            // The first sound after a start or seek sets the clock: it
            // plays from its own timestamps until then.
            double dMaster = MasterClock(is);
            if (std::isnan(dMaster) && is->AudioBufferEndSerial == is->AudioQueue.Serial)
                dMaster = is->AudioBufferEndPts;
            if (!std::isnan(dMaster) && (!bKnownDuration || dMaster - dStart <= dDuration)) {
                // Read again for each piece, so a volume change can take effect within a request;
                // the value is held to 0..128.
                const int iVolume = FFMAX(0, FFMIN(SDL_MIX_MAXVOLUME, g_iMixVolume.load()));
                SDL_MixAudio(pStream, is->AudioBuffer + is->AudioBufferIndex, iPiece, iVolume);
            } else {
                // Just after a start or seek, or past the end of the media.
                UseSilence(is);
            }
        }
        iLength -= iPiece;
        pStream += iPiece;
        is->AudioBufferIndex += iPiece;
    }
    // The rest of the chunk stays for the next request, so it is not yet heard and must be taken
    // off the clock.
    is->AudioUnplayedBytes = FFMAX(0, int(is->AudioBufferSize) - is->AudioBufferIndex);

    // The clock is set from the sound that was played. When the sound ran out
    // it keeps running from its last setting: set again from the end of the
    // last chunk, it would fall back at every request and hold the pictures
    // (and the position) at the end of a sound track shorter than the video.
    const double dEndPts = is->AudioBufferEndPts;
    if (!bStarved && !std::isnan(dEndPts) && is->AudioTarget.BytesPerSec > 0) {
        // The heard position is the chunk's end less two device buffers and the unplayed rest.
        // With 192000 bytes per second, 8192-byte buffers, 1024 bytes left and an end at 10.0 s,
        // that is 10.0 - 17408 / 192000, about 9.909 s.
        ClockSetAt(&is->AudioClock,
                   dEndPts - double(2 * is->AudioHwBufSize + is->AudioUnplayedBytes) / is->AudioTarget.BytesPerSec,
                   is->AudioBufferEndSerial, llStart / 1000000.0);
        ClockSyncToSlave(&is->ExternalClock, &is->AudioClock);
    }
}
