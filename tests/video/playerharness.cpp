// Headless runs of the player core without Qt and without the event loop:
// this program stands in for the play thread (it takes the decoded pictures
// and answers the reader's quit event) on media it makes with ffmpeg.
//   playerharness play    10 s clip: pictures, audio continuity, drain, seek
//   playerharness limits  20 Mbit/s clip queue limit, unreadable files
//   playerharness streams cover picture, audio only, text subtitles
//   playerharness audio   volume, mute, device formats, shifted start
// Each prints "N passed, N failed" and exits non-zero on a failure.
#include "video/playeraudio.h"
#include "video/playerclock.h"
#include "video/playerdisplay.h"
#include "video/playerqueue.h"
#include "video/playerreader.h"
#include "video/playerstate.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

int g_iPassed = 0, g_iFailed = 0;
std::string g_strDir;

void Check(bool bOk, const char *pszWhat, const std::string &strDetail = std::string())
{
    if (bOk)
        g_iPassed++;
    else
        g_iFailed++;
    printf("%s: %s%s%s\n", bOk ? "PASS" : "FAIL", pszWhat, strDetail.empty() ? "" : " -- ", strDetail.c_str());
    fflush(stdout);
}

std::string Fmt(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *pszFormat, ...)
{
    char sz[512];
    va_list va;
    va_start(va, pszFormat);
    vsnprintf(sz, sizeof(sz), pszFormat, va);
    va_end(va);
    return sz;
}

// Runs ffmpeg with the arguments (no shell); true on success.
bool RunFfmpeg(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string strProgram = "ffmpeg";
    argv.push_back(const_cast<char *>(strProgram.c_str()));
    std::vector<std::string> base = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (auto &s : base)
        argv.push_back(const_cast<char *>(s.c_str()));
    for (auto &s : args)
        argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

struct Events
{
    std::atomic<int> iOpened{0};
    std::atomic<double> dOpenedDuration{0};
};

int OnEvent(int iEvent, void *pData, void *pUser)
{
    Events *e = static_cast<Events *>(pUser);
    if (iEvent == PlayEventOpened) {
        e->iOpened++;
        e->dOpenedDuration = static_cast<double *>(pData)[1];
    }
    return 0;
}

// The player must never end the process: an exit before the summary (even
// with status 0) fails the run.
bool g_bSummaryDue = false;

void CheckNoEarlyExit()
{
    if (g_bSummaryDue) {
        printf("FAIL: the process was ended before the summary\n");
        fflush(stdout);
        _exit(3);
    }
}

double Now()
{
    return PlayerNow();
}

// One player under the harness.
struct Run
{
    VideoState *is = nullptr;
    Events events;
    bool bQuit = false;  // the reader asked for a shutdown

    bool Start(const std::string &strFile)
    {
        PrepareFlushPacket();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE) < 0) {
            printf("SDL_Init: %s\n", SDL_GetError());
            return false;
        }
        is = OpenPlayerState(strFile.c_str(), OnEvent, &events);
        g_pVideoState = is;
        return is != nullptr;
    }
    // Handles the events the play thread would.
    void Pump()
    {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == PlayerEventQuit)
                bQuit = true;
            else if (ev.type == PlayerEventAllocOverlay)
                AllocPictureOverlay(is);  // the video thread waits for its overlay
        }
    }
    void Stop()
    {
        g_pVideoState = nullptr;
        ClosePlayerState(is);
        is = nullptr;
        SDL_Quit();
    }
    bool WaitOpened(double dTimeout)
    {
        const double dEnd = Now() + dTimeout;
        while (Now() < dEnd && !bQuit) {
            Pump();
            if (events.iOpened)
                return true;
            SDL_Delay(2);
        }
        return events.iOpened > 0;
    }
};

// Takes every due picture of the current serial from the ring, as fast as
// they come; gives their timestamps (relative to the container start).
void TakePictures(Run &r, std::vector<double> &pts, int *piStale)
{
    VideoState *is = r.is;
    while (FrameRingRemaining(&is->PictureRing) > 0) {
        _FrameSlot *s = FrameRingPeek(&is->PictureRing);
        if (s->Serial != is->VideoQueue.Serial)
            (*piStale)++;
        else
            pts.push_back(s->Pts - PlayerContainerStart(is));
        FrameRingNext(&is->PictureRing);
    }
}

std::vector<int16_t> ReadRaw(const std::string &strFile)
{
    std::vector<int16_t> v;
    FILE *f = fopen(strFile.c_str(), "rb");
    if (!f)
        return v;
    int16_t buf[4096];
    size_t n;
    while ((n = fread(buf, sizeof(int16_t), 4096, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// First and last non-zero sample.
void SoundSpan(const std::vector<int16_t> &v, size_t *pFirst, size_t *pLast)
{
    *pFirst = 0;
    *pLast = 0;
    size_t i = 0;
    while (i < v.size() && v[i] == 0)
        i++;
    *pFirst = i;
    size_t j = v.size();
    while (j > i && v[j - 1] == 0)
        j--;
    *pLast = j;
}

double Rms(const std::vector<int16_t> &v, size_t a, size_t b)
{
    double dSum = 0;
    for (size_t i = a; i < b; i++)
        dSum += double(v[i]) * v[i];
    return b > a ? std::sqrt(dSum / double(b - a)) : 0.0;
}

// Longest run of zero samples between first and last.
size_t LongestSilence(const std::vector<int16_t> &v, size_t a, size_t b, size_t *pAt)
{
    size_t iBest = 0, iRun = 0;
    *pAt = 0;
    for (size_t i = a; i < b; i++) {
        if (v[i] == 0) {
            if (++iRun > iBest) {
                iBest = iRun;
                *pAt = i + 1 - iRun;
            }
        } else {
            iRun = 0;
        }
    }
    return iBest;
}

void UseDiskAudio(const std::string &strFile, int iDelayMs)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", strFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", Fmt("%d", iDelayMs).c_str(), 1);
    unlink(strFile.c_str());
}

// ---------------------------------------------------------------- play

void TestPlayThrough(const std::string &strClip)
{
    const std::string strRaw = g_strDir + "/play.raw";
    // One device buffer of 2048 samples is 46 ms at 44.1 kHz: real time.
    UseDiskAudio(strRaw, 46);
    Run r;
    Check(r.Start(strClip), "player state opens");
    Check(r.WaitOpened(5.0), "opened event arrives");
    Check(std::fabs(r.events.dOpenedDuration - 10.0) < 0.1, "opened event carries the duration",
          Fmt("%.3f", r.events.dOpenedDuration.load()));
    VideoState *is = r.is;
    Check(is->AudioStreamIndex >= 0 && is->VideoStreamIndex >= 0 && is->ShowMode == ShowModeVideo,
          "audio and video open, video shown");
    Check(MasterSyncType(is) == AvSyncAudioMaster, "audio clock is the master");

    std::vector<double> pts;
    int iStale = 0;
    const double dEnd = Now() + 30.0;
    bool bDrained = false;
    while (Now() < dEnd) {
        r.Pump();
        TakePictures(r, pts, &iStale);
        if (is->EndOfFile && is->VideoDecoder.Finished == is->VideoQueue.Serial
            && is->AudioDecoder.Finished == is->AudioQueue.Serial && FrameRingRemaining(&is->SampleRing) == 0) {
            bDrained = true;
            break;
        }
        SDL_Delay(5);
    }
    TakePictures(r, pts, &iStale);
    Check(bDrained, "both decoders report finished == serial after the end");
    Check(pts.size() >= 249 && pts.size() <= 251, "250 +- 1 pictures decoded", Fmt("%zu", pts.size()));
    bool bRising = true;
    for (size_t i = 1; i < pts.size(); i++)
        bRising = bRising && pts[i] > pts[i - 1];
    Check(bRising, "picture timestamps rise");
    Check(!pts.empty() && std::fabs(pts.front()) < 0.05, "first picture at the start",
          pts.empty() ? "" : Fmt("%.3f", pts.front()));
    Check(is->EarlyDrops == 0, "no picture dropped while the consumer keeps up", Fmt("%d", is->EarlyDrops.load()));
    const double dClock = MasterClock(is) - PlayerContainerStart(is);
    Check(dClock > 9.0 && dClock < 10.5, "audio clock reached the end", Fmt("%.3f", dClock));
    // Let the device play out, then stop: the tail is silence.
    SDL_Delay(300);
    r.Stop();

    std::vector<int16_t> v = ReadRaw(strRaw);
    size_t a, b;
    SoundSpan(v, &a, &b);
    const double dHeard = double(b - a) / (44100.0 * 2);
    Check(dHeard > 9.5 && dHeard < 10.1, "about 10 s of sound were played", Fmt("%.3f s", dHeard));
    // A sine never stays at zero for more than a couple of samples (the
    // encoder's last 50 ms fade to zero and are left out).
    size_t iAt = 0;
    const size_t iGap = LongestSilence(v, a, b > a + 4410 ? b - 4410 : b, &iAt);
    Check(iGap <= 8, "the sound has no gaps",
          Fmt("longest zero run %zu samples at %.3f s of %.3f s", iGap, double(iAt - a) / 88200, dHeard));
}

void TestSeek(const std::string &strClip)
{
    // Device requests 300 ms apart: between two of them the harness surely
    // sees the chunk end that the first request after the seek left behind,
    // however busy the machine is.
    UseDiskAudio(g_strDir + "/play.raw", 300);
    Run r;
    r.Start(strClip);
    Check(r.WaitOpened(5.0), "opened for the seek");
    VideoState *is = r.is;
    std::vector<double> pts;
    int iStale = 0;
    // Play a little, then seek to 5 s from the container's start.
    double dUntil = Now() + 0.5;
    while (Now() < dUntil) {
        r.Pump();
        TakePictures(r, pts, &iStale);
        SDL_Delay(5);
    }
    const int iOldSerial = is->AudioQueue.Serial;
    const double dStart = PlayerContainerStart(is);
    RequestSeek(is, int64_t((dStart + 5.0) * 1000000.0), 0, 0);

    // Pictures taken before the reader carried the seek out still count as
    // current; only those after it are looked at.
    dUntil = Now() + 5.0;
    while (is->SeekRequest && Now() < dUntil)
        SDL_Delay(1);
    double dFirstAudio = NAN;
    pts.clear();
    while (Now() < dUntil && (std::isnan(dFirstAudio) || pts.empty())) {
        r.Pump();
        TakePictures(r, pts, &iStale);
        if (std::isnan(dFirstAudio) && is->AudioBufferEndSerial == is->AudioQueue.Serial
            && is->AudioQueue.Serial != iOldSerial) {
            // One device request (2048 samples) takes at most two chunks of
            // the new serial: the start of the first is at most 2048 samples
            // before the end seen.
            dFirstAudio = is->AudioBufferEndPts - 2048.0 / 44100.0 - dStart;
        }
        SDL_Delay(1);
    }
    Check(is->AudioQueue.Serial == iOldSerial + 1, "the seek started one new serial");
    Check(!std::isnan(dFirstAudio) && std::fabs(dFirstAudio - 5.0) < 0.1, "first new audio within 0.1 s of 5.0",
          Fmt("%.3f", dFirstAudio));
    Check(!pts.empty() && pts.front() >= 4.0 && pts.front() < 5.2, "first picture after the seek near 5 s",
          pts.empty() ? "" : Fmt("%.3f (%zu, stale %d, early drops %d)", pts.front(), pts.size(), iStale, is->EarlyDrops.load()));
    r.Stop();
}

// The consumer stalls for 1.5 s while the sound goes on: the pictures that
// are already late are dropped before conversion, and the pictures catch up
// with the audio clock.
void TestEarlyDrop(const std::string &strClip)
{
    UseDiskAudio(g_strDir + "/play.raw", 46);
    Run r;
    r.Start(strClip);
    Check(r.WaitOpened(5.0), "opened for the stall");
    VideoState *is = r.is;
    // Takes due pictures like the refresh: the video clock follows them.
    auto takeDue = [&](double *pdLag) {
        while (FrameRingRemaining(&is->PictureRing) > 0) {
            _FrameSlot *s = FrameRingPeek(&is->PictureRing);
            const double dMaster = MasterClock(is);
            if (s->Serial == is->VideoQueue.Serial) {
                if (!std::isnan(dMaster) && s->Pts > dMaster)
                    break;  // not due yet
                UpdateVideoClock(is, s->Pts, s->Serial);
                if (pdLag && !std::isnan(dMaster))
                    *pdLag = dMaster - s->Pts;
            }
            FrameRingNext(&is->PictureRing);
        }
    };
    double dUntil = Now() + 1.0;
    while (Now() < dUntil) {
        r.Pump();
        takeDue(nullptr);
        SDL_Delay(5);
    }
    const int iDropsBefore = is->EarlyDrops;
    SDL_Delay(1500);
    double dLag = NAN;
    dUntil = Now() + 1.5;
    while (Now() < dUntil) {
        r.Pump();
        takeDue(&dLag);
        SDL_Delay(5);
    }
    Check(iDropsBefore == 0, "no early drops while the consumer keeps up", Fmt("%d", iDropsBefore));
    Check(is->EarlyDrops > 10, "late pictures are dropped before conversion", Fmt("%d", is->EarlyDrops.load()));
    Check(!std::isnan(dLag) && dLag < 0.2, "the pictures caught up with the audio clock", Fmt("lag %.3f s", dLag));
    r.Stop();
}

// ---------------------------------------------------------------- limits

int LargestPacket(const std::string &strFile)
{
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, strFile.c_str(), nullptr, nullptr) < 0)
        return -1;
    AVPacket *p = av_packet_alloc();
    int iMax = 0;
    while (av_read_frame(ic, p) >= 0) {
        iMax = FFMAX(iMax, p->size);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&ic);
    return iMax;
}

void TestQueueLimit(const std::string &strClip)
{
    // The sound is taken faster than real time, so the reader must go on
    // reading for the audio queue while the video queue fills.
    UseDiskAudio(g_strDir + "/audio.raw", 2);
    const int iLargest = LargestPacket(strClip);
    Run r;
    r.Start(strClip);
    Check(r.WaitOpened(5.0), "opened the 20 Mbit/s clip");
    VideoState *is = r.is;
    // Nobody takes the pictures: the video decoder stops at a full ring and
    // the reader must stop at the byte limit.
    int iMaxBytes = 0;
    const double dUntil = Now() + 3.0;
    while (Now() < dUntil) {
        r.Pump();
        const int iBytes = PacketFifoByteCount(&is->VideoQueue) + PacketFifoByteCount(&is->AudioQueue)
                           + PacketFifoByteCount(&is->SubtitleQueue);
        iMaxBytes = FFMAX(iMaxBytes, iBytes);
        SDL_Delay(1);
    }
    const int iLimit = PLAYER_MAX_QUEUE_BYTES + iLargest + int(sizeof(_PacketLink));
    Check(iMaxBytes <= iLimit, "queues never above 15 MiB plus one packet",
          Fmt("max %d, limit %d, largest packet %d", iMaxBytes, iLimit, iLargest));
    Check(iMaxBytes > PLAYER_MAX_QUEUE_BYTES - iLargest - 65536, "the limit was reached", Fmt("max %d", iMaxBytes));
    r.Stop();
}

void TestUnreadable(const std::string &strFile, const char *pszWhat)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Run r;
    Check(r.Start(strFile), Fmt("%s: state created", pszWhat).c_str());
    const double dUntil = Now() + 5.0;
    while (Now() < dUntil && !r.bQuit) {
        r.Pump();
        SDL_Delay(2);
    }
    Check(r.bQuit, Fmt("%s: reader asks for the shutdown", pszWhat).c_str());
    Check(r.events.iOpened == 0, Fmt("%s: no opened event", pszWhat).c_str());
    Check(r.is->FormatContext.load() == nullptr, Fmt("%s: input closed", pszWhat).c_str());
    r.Stop();
}

// ---------------------------------------------------------------- audio

// Plays the file through the disk driver; gives the captured samples and the
// device format.
std::vector<int16_t> PlayToDisk(const std::string &strFile, int iVolume, AudioDeviceParams *pDevice,
                                int *piHwBufSize)
{
    const std::string strRaw = g_strDir + "/audio.raw";
    UseDiskAudio(strRaw, 10);
    g_iMixVolume = iVolume;
    Run r;
    r.Start(strFile);
    r.WaitOpened(5.0);
    VideoState *is = r.is;
    if (pDevice) {
        pDevice->SampleRate = is->AudioTarget.SampleRate;
        pDevice->Channels = is->AudioTarget.Channels;
    }
    if (piHwBufSize)
        *piHwBufSize = is->AudioHwBufSize;
    const double dUntil = Now() + 20.0;
    while (Now() < dUntil) {
        r.Pump();
        if (is->EndOfFile && is->AudioDecoder.Finished == is->AudioQueue.Serial
            && FrameRingRemaining(&is->SampleRing) == 0)
            break;
        SDL_Delay(5);
    }
    SDL_Delay(100);
    r.Stop();
    g_iMixVolume = 64;
    return ReadRaw(strRaw);
}

void TestVolume(const std::string &strWav)
{
    std::vector<int16_t> vFull = PlayToDisk(strWav, 128, nullptr, nullptr);
    std::vector<int16_t> vHalf = PlayToDisk(strWav, 64, nullptr, nullptr);
    std::vector<int16_t> vMute = PlayToDisk(strWav, 0, nullptr, nullptr);
    size_t a1, b1, a2, b2;
    SoundSpan(vFull, &a1, &b1);
    SoundSpan(vHalf, &a2, &b2);
    // The middle half of what was heard.
    const double dFull = Rms(vFull, a1 + (b1 - a1) / 4, b1 - (b1 - a1) / 4);
    const double dHalf = Rms(vHalf, a2 + (b2 - a2) / 4, b2 - (b2 - a2) / 4);
    const double dRatio = dHalf > 0 ? dFull / dHalf : 0;
    Check(b1 - a1 > 44100 && std::fabs(dRatio - 2.0) < 0.05, "volume 128 against 64: RMS ratio 2.0",
          Fmt("%.4f (%.1f / %.1f)", dRatio, dFull, dHalf));
    size_t a3, b3;
    SoundSpan(vMute, &a3, &b3);
    Check(!vMute.empty() && b3 == a3, "volume 0 gives silence", Fmt("%zu samples, %zu non-silent", vMute.size(), b3 - a3));
}

void TestDeviceFormats(const std::string &strWav16k)
{
    AudioDeviceParams dev{};
    int iHw = 0;
    unsetenv("SDL_AUDIO_CHANNELS");
    std::vector<int16_t> v = PlayToDisk(strWav16k, 64, &dev, &iHw);
    Check(dev.SampleRate == 16000 && dev.Channels == 1 && iHw == 1024 * 2,
          "16 kHz mono WAV opens the device at 16000 Hz, 1 channel, 1024 samples",
          Fmt("%d Hz, %d ch, %d bytes", dev.SampleRate, dev.Channels, iHw));
    size_t a, b;
    SoundSpan(v, &a, &b);
    Check(b - a > 16000, "the 16 kHz WAV is heard", Fmt("%zu samples", b - a));

    setenv("SDL_AUDIO_CHANNELS", "2", 1);
    PlayToDisk(strWav16k, 64, &dev, &iHw);
    Check(dev.Channels == 2, "SDL_AUDIO_CHANNELS=2 gives a stereo device", Fmt("%d", dev.Channels));

    // Out-of-range values neither crash nor pick a channel count of their own.
    setenv("SDL_AUDIO_CHANNELS", "-3", 1);
    Check(AudioChannelsFromEnvironment() == 0, "SDL_AUDIO_CHANNELS below 1 is ignored");
    setenv("SDL_AUDIO_CHANNELS", "1000", 1);
    Check(AudioChannelsFromEnvironment() == 8, "SDL_AUDIO_CHANNELS above 8 counts as 8");
    PlayToDisk(strWav16k, 64, &dev, &iHw);
    Check(dev.Channels >= 1 && dev.Channels <= 8, "a huge SDL_AUDIO_CHANNELS still opens", Fmt("%d", dev.Channels));
    unsetenv("SDL_AUDIO_CHANNELS");

    Check(AudioDeviceBufferSamples(44100) == 2048 && AudioDeviceBufferSamples(48000) == 2048
              && AudioDeviceBufferSamples(16000) == 1024 && AudioDeviceBufferSamples(8000) == 512,
          "device buffer sizes for 44.1, 48, 16 and 8 kHz");
}

// A transport stream starts its timestamps at 1.4 s: the end of the media is
// still its duration after the start, so all of it is heard.
void TestShiftedStart(const std::string &strTs)
{
    AudioDeviceParams dev{};
    const std::string strRaw = g_strDir + "/audio.raw";
    UseDiskAudio(strRaw, 10);
    Run r;
    r.Start(strTs);
    Check(r.WaitOpened(5.0), "shifted stream opens");
    const double dStart = PlayerContainerStart(r.is);
    Check(dStart > 1.3 && dStart < 1.5, "container starts near 1.4 s", Fmt("%.3f", dStart));
    Check(std::fabs(r.events.dOpenedDuration - 2.0) < 0.15, "opened event gives the duration, not the end time",
          Fmt("%.3f", r.events.dOpenedDuration.load()));
    r.Stop();
    std::vector<int16_t> v = PlayToDisk(strTs, 64, &dev, nullptr);
    size_t a, b;
    SoundSpan(v, &a, &b);
    const double dHeard = double(b - a) / (dev.SampleRate * dev.Channels);
    Check(dHeard > 1.8, "the whole shifted stream is heard", Fmt("%.3f s", dHeard));
}

// Seek requests on a state without a reader: nothing carries them out, so the
// second one meets the first still pending.
void TestSeekRequests()
{
    VideoState *is = new VideoState();
    is->ContinueReadCondition = SDL_CreateCond();
    RequestSeek(is, 5000000, 0, 1);
    Check(is->SeekRequest && is->SeekTarget == 5000000 && is->SeekFlags == PlayerSeekByte,
          "a byte seek is stored with the byte flag only (never the any-frame flag)");
    RequestSeek(is, 8000000, 0, 0);
    Check(is->SeekTarget == 5000000 && (is->SeekFlags & PlayerSeekByte), "a second request while one is pending is dropped");
    is->SeekRequest = 0;
    RequestSeek(is, 8000000, 0, 0);
    Check(is->SeekTarget == 8000000 && is->SeekFlags == 0, "the next request clears the byte flag");
    SDL_DestroyCond(is->ContinueReadCondition);
    delete is;
}

// With nothing decoded the callback's chunk request gives up after about one
// device buffer instead of waiting for a frame that may never come.
void TestBoundedWait()
{
    PrepareFlushPacket();
    VideoState *is = new VideoState();
    PacketFifoInit(&is->AudioQueue);
    FrameRingInit(&is->SampleRing, &is->AudioQueue, SampleRingSize, 1);
    PacketFifoStart(&is->AudioQueue);
    is->AudioTarget.BytesPerSec = 44100 * 4;
    is->AudioHwBufSize = 2048 * 4;  // 46 ms
    const double t0 = Now();
    const int iRet = DecodeAudioChunk(is);
    const double dWaited = Now() - t0;
    Check(iRet == -1 && dWaited >= 0.03 && dWaited < 0.5, "an empty sample ring gives silence after a bounded wait",
          Fmt("%d after %.3f s", iRet, dWaited));
    // A whole device request with nothing decoded (the sound has ended, the
    // pictures go on): one bounded wait, then silence; the audio clock keeps
    // running instead of going back to the end of the last sound.
    ClockInit(&is->AudioClock, &is->AudioQueue.Serial);
    ClockInit(&is->ExternalClock, &is->ExternalClock.Serial);
    is->AudioTarget.FrameSize = 4;
    is->AudioTarget.Channels = 2;
    is->AudioTarget.SampleRate = 44100;
    is->AudioBufferEndPts = 1.0;
    is->AudioBufferEndSerial = is->AudioQueue.Serial.load();
    ClockSet(&is->AudioClock, 2.0, is->AudioQueue.Serial);
    std::vector<Uint8> device(2048 * 4);
    const double t2 = Now();
    AudioDeviceCallback(is, device.data(), int(device.size()));
    const double dCallback = Now() - t2;
    const double dAudioClock = ClockGet(&is->AudioClock);
    Check(dCallback < 0.2, "a starved device request returns after one bounded wait", Fmt("%.3f s", dCallback));
    Check(dAudioClock >= 2.0 + dCallback - 0.01 && dAudioClock < 2.0 + dCallback + 0.05,
          "a starved device request leaves the audio clock running", Fmt("clock %.3f", dAudioClock));
    is->Paused = 1;
    const double t1 = Now();
    Check(DecodeAudioChunk(is) == -1 && Now() - t1 < 0.005, "paused: silence at once");
    FrameRingDestroy(&is->SampleRing);
    PacketFifoDestroy(&is->AudioQueue);
    delete is;
}

// ---------------------------------------------------------------- streams

// Plays the file to its end with pictures taken; gives how many arrived.
int PlayThrough(Run &r, double dTimeout)
{
    VideoState *is = r.is;
    std::vector<double> pts;
    int iStale = 0;
    const double dEnd = Now() + dTimeout;
    while (Now() < dEnd && !r.bQuit) {
        r.Pump();
        TakePictures(r, pts, &iStale);
        const bool bVideoDone = is->VideoStreamIndex < 0 || is->VideoDecoder.Finished == is->VideoQueue.Serial;
        const bool bAudioDone = is->AudioStreamIndex < 0 || is->AudioDecoder.Finished == is->AudioQueue.Serial;
        if (is->EndOfFile && bVideoDone && bAudioDone)
            break;
        SDL_Delay(5);
    }
    TakePictures(r, pts, &iStale);
    return int(pts.size());
}

void TestCover(const std::string &strMp3)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Run r;
    r.Start(strMp3);
    Check(r.WaitOpened(5.0), "MP3 with a cover opens");
    VideoState *is = r.is;
    AVStream *st = is->VideoStream.load();
    Check(st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC) && is->ShowMode == ShowModeVideo,
          "the cover is the video stream and is shown");
    const int iPictures = PlayThrough(r, 10.0);
    Check(iPictures == 1, "the cover arrives as one picture", Fmt("%d", iPictures));
    // A seek queues the cover again.
    RequestSeek(is, int64_t((PlayerContainerStart(is) + 0.5) * 1000000.0), 0, 0);
    const double dUntil = Now() + 3.0;
    std::vector<double> pts;
    int iStale = 0;
    while (Now() < dUntil && pts.empty()) {
        r.Pump();
        if (!is->SeekRequest)
            TakePictures(r, pts, &iStale);
        SDL_Delay(5);
    }
    Check(pts.size() == 1, "after a seek the cover is shown again", Fmt("%zu", pts.size()));
    r.Stop();
}

void TestAudioOnly(const std::string &strWav)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Run r;
    r.Start(strWav);
    Check(r.WaitOpened(5.0), "WAV opens");
    Check(r.is->VideoStreamIndex < 0 && r.is->ShowMode == ShowModeRdft, "audio only: the spectrum is shown");
    Check(MasterSyncType(r.is) == AvSyncAudioMaster, "audio only: the audio clock is the master");
    r.Stop();
}

void TestTextSubtitles(const std::string &strMkv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Run r;
    r.Start(strMkv);
    Check(r.WaitOpened(5.0), "clip with text subtitles opens");
    VideoState *is = r.is;
    Check(is->SubtitleStreamIndex >= 0, "the subtitle stream is opened");
    const int iPictures = PlayThrough(r, 15.0);
    Check(iPictures >= 49 && iPictures <= 51, "its pictures play", Fmt("%d", iPictures));
    // Give the subtitle decoder time for its packets, then look.
    SDL_Delay(200);
    Check(is->SubtitleDecoder.Finished == is->SubtitleQueue.Serial, "the subtitle decoder went through its stream");
    Check(FrameRingRemaining(&is->SubtitleRing) == 0, "text subtitles are not queued for display");
    r.Stop();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s play|limits|audio\n", argv[0]);
        return 2;
    }
    const std::string strMode = argv[1];
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    av_log_set_level(AV_LOG_WARNING);
    char szTemplate[] = "/tmp/zelvoplayerXXXXXX";
    if (!mkdtemp(szTemplate)) {
        perror("mkdtemp");
        return 2;
    }
    g_strDir = szTemplate;
    g_bSummaryDue = true;
    atexit(CheckNoEarlyExit);

    if (strMode == "play") {
        const std::string strClip = g_strDir + "/clip.mp4";
        Check(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100:duration=10", "-c:v", "libx264", "-preset",
                         "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-ac", "2",
                         strClip}),
              "10 s clip made");
        TestPlayThrough(strClip);
        TestSeek(strClip);
        TestEarlyDrop(strClip);
    } else if (strMode == "limits") {
        const std::string strClip = g_strDir + "/heavy.mp4";
        Check(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10,noise=alls=60:allf=t",
                         "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "mpeg4", "-b:v", "20M",
                         "-minrate", "20M", "-maxrate", "20M", "-bufsize", "4M", "-c:a", "aac", strClip}),
              "20 Mbit/s clip made");
        TestQueueLimit(strClip);
        TestUnreadable(g_strDir + "/missing.mp4", "missing file");
        const std::string strText = g_strDir + "/text.mp4";
        FILE *f = fopen(strText.c_str(), "w");
        for (int i = 0; f && i < 200; i++)
            fputs("This is a transcript, not a video.\n", f);
        if (f)
            fclose(f);
        TestUnreadable(strText, "text file named .mp4");
        TestUnreadable("http://127.0.0.1:9/clip.mp4", "network address");
    } else if (strMode == "streams") {
        const std::string strCover = g_strDir + "/cover.png";
        const std::string strMp3 = g_strDir + "/cover.mp3";
        const std::string strWav = g_strDir + "/tone.wav";
        const std::string strSrt = g_strDir + "/subs.srt";
        const std::string strMkv = g_strDir + "/subs.mkv";
        Check(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1", "-frames:v", "1", strCover}),
              "cover picture made");
        Check(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i", strCover, "-map", "0:a", "-map",
                         "1:v", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic",
                         "-id3v2_version", "3", strMp3}),
              "MP3 with a cover made");
        Check(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=1", "-c:a",
                         "pcm_s16le", strWav}),
              "tone made");
        FILE *f = fopen(strSrt.c_str(), "w");
        if (f) {
            fputs("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:01,800\nWorld\n", f);
            fclose(f);
        }
        Check(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-i", strSrt, "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt", strMkv}),
              "clip with text subtitles made");
        TestCover(strMp3);
        TestAudioOnly(strWav);
        TestTextSubtitles(strMkv);
        for (const std::string &strFile : {strCover, strMp3, strSrt, strMkv})
            unlink(strFile.c_str());
    } else if (strMode == "audio") {
        const std::string strWav = g_strDir + "/tone.wav";
        const std::string strWav16k = g_strDir + "/speech16k.wav";
        Check(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=2", "-af",
                         "volume=0.25", "-ac", "2", "-c:a", "pcm_s16le", strWav}),
              "tone made");
        Check(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000:duration=2", "-ac", "1", "-c:a",
                         "pcm_s16le", strWav16k}),
              "16 kHz mono WAV made");
        const std::string strTs = g_strDir + "/shifted.ts";
        Check(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-ac", "2", "-c:a",
                         "aac", "-output_ts_offset", "0", "-f", "mpegts", strTs}),
              "transport stream made");
        TestVolume(strWav);
        TestDeviceFormats(strWav16k);
        TestShiftedStart(strTs);
        TestBoundedWait();
        TestSeekRequests();
    } else {
        fprintf(stderr, "unknown mode %s\n", strMode.c_str());
        g_bSummaryDue = false;
        return 2;
    }

    std::string strCleanup = g_strDir;
    for (const char *psz : {"/clip.mp4", "/heavy.mp4", "/text.mp4", "/tone.wav", "/speech16k.wav", "/shifted.ts", "/play.raw",
                            "/audio.raw"})
        unlink((strCleanup + psz).c_str());
    rmdir(strCleanup.c_str());
    g_bSummaryDue = false;
    printf("%d passed, %d failed\n", g_iPassed, g_iFailed);
    return g_iFailed ? 1 : 0;
}
