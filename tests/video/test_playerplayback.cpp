// Playback of the player core with the dummy SDL drivers: events and their
// timing, seeking, pause, audio/video sync, what the surface shows, and the
// player's life across failures, quits and repeated runs.
#include "playertestkit.h"
#include "video/playerrefresh.h"
#include "video/playerstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>
#include <random>

using namespace PlayerTestKit;

namespace {

// Under the thread sanitizer everything runs many times slower: pace, sync
// and drop figures say nothing there.
bool Slow()
{
    // Only the presence of the variable counts, so an empty value also switches the pace checks
    // off.
    return getenv("ZELVO_PLAYER_SLOW") != nullptr;
}

// Waits until the player has drawn at least iPictures pictures.
bool WaitForPictures(int iPictures, double dSeconds)
{
    // The count is tested before the deadline, so the statistics are read at least once even with
    // a time of zero.
    const double dEnd = NowSeconds() + dSeconds;
    for (;;) {
        _PlayerStats stats;
        PlayerGetStats(&stats);
        if (stats.iPicturesShown >= iPictures)
            return true;
        if (NowSeconds() > dEnd)
            return false;
        SleepMs(10);
    }
}

// Waits until more than iShown pictures were drawn and the player stands
// paused again (the picture of a seek made while paused is up).
bool WaitForPausedPicture(int iShown, double dSeconds)
{
    const double dEnd = NowSeconds() + dSeconds;
    for (;;) {
        _PlayerStats stats;
        PlayerGetStats(&stats);
        VideoState *is = g_pVideoState.load();
        if (stats.iPicturesShown > iShown && is && is->Paused)
            return true;
        if (NowSeconds() > dEnd)
            return false;
        SleepMs(5);
    }
}

std::string Clip5()
{
    // 5 s at 25 pictures a second make 125 pictures, the number behind the limits for shown and
    // dropped pictures in CaseTiming.
    return MakeClip("av5.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=5 -f lavfi -i sine=f=440:r=44100:d=5 "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::string Clip10()
{
    // A key frame at least every 25 pictures is one per second, so a seek finds a place to decode
    // from close to its target. The pause case needs this to get its picture within a second.
    return MakeClip("av10.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=10 -f lavfi -i sine=f=440:r=44100:d=10 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest");
}

// A transport stream: its timestamps start at 1.4 s.
std::string ClipTs()
{
    return MakeClip("av5.ts", "-f lavfi -i testsrc=s=320x240:r=25:d=5 -f lavfi -i sine=f=440:r=44100:d=5 "
                              "-c:v mpeg2video -c:a mp2 -shortest -f mpegts");
}

// Sound that ends after 3 s of a 6 s picture track.
std::string ClipShortAudio()
{
    // There is no -shortest here: it would cut the pictures at 3 s along with the sound.
    return MakeClip("shortaudio.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=6 -f lavfi -i sine=f=440:r=44100:d=3 "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
}

std::string ClipRed()
{
    // One flat colour lets the surface checks test any point inside the picture, whatever the
    // playing time.
    return MakeClip("red.mp4", "-f lavfi -i color=c=red:s=320x240:r=25:d=3 -f lavfi -i sine=f=440:r=44100:d=3 "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::string ClipTone()
{
    return MakeClip("tone.wav", "-f lavfi -i sine=f=440:r=44100:d=3 -c:a pcm_s16le");
}

// One H.264 stream whose picture size changes from 320x240 to 480x360 after 2 s.
std::string ClipSizeChange()
{
    // Raw H.264 has no container around it, so two streams can be joined byte by byte with cat.
    const std::string strA = MakeClip("part-a.h264", "-f lavfi -i testsrc=s=320x240:r=25:d=2 -c:v libx264 "
                                                     "-preset ultrafast -pix_fmt yuv420p -f h264");
    const std::string strB = MakeClip("part-b.h264", "-f lavfi -i testsrc=s=480x360:r=25:d=2 -c:v libx264 "
                                                     "-preset ultrafast -pix_fmt yuv420p -f h264");
    const std::string strJoined = ClipDir() + "/joined.h264";
    const std::string strCmd = "cat '" + strA + "' '" + strB + "' > '" + strJoined + "'";
    // The empty checks come first, so cat does not run when a part could not be made.
    if (strA.empty() || strB.empty() || std::system(strCmd.c_str()) != 0)
        return std::string();
    // The raw stream carries no container timestamps, so the rate is given before the input.
    // Copying keeps the change of size in the stream; encoding anew could scale it to one size. 50
    // + 50 pictures make 4 s.
    return MakeClip("sizechange.mkv", "-framerate 25 -i '" + strJoined + "' -c copy");
}

std::vector<Event> OfCode(const std::vector<Event> &evs, int iCode)
{
    std::vector<Event> out;
    for (const Event &ev : evs)
        if (ev.iCode == iCode)
            out.push_back(ev);
    return out;
}

// True as soon as one logged position lies in [dLow, dHigh] and arrived at dAfterWall or later,
// even if playback has moved on since. Pass a NowSeconds() value taken before a seek or resume to
// shut out older events, or 0 to accept the whole log.
bool PositionWithin(EventLog &log, double dLow, double dHigh, double dAfterWall, double dSeconds)
{
    return log.WaitFor(
        [&](const std::vector<Event> &evs) {
            for (const Event &ev : evs)
                if (ev.iCode == PlayEventPosition && ev.dWall >= dAfterWall && ev.dA >= dLow && ev.dA <= dHigh)
                    return true;
            return false;
        },
        dSeconds);
}

// Quits the player and checks the one Finished event and a prompt return.
void QuitAndCheck(PlayerThread &player, int iExpectedResult = 0)
{
    // Taken before the request, so the time checked below covers the whole shutdown.
    const double dQuit = NowSeconds();
    PT_CHECK(PlayerRequestQuit() == 0, "quit request refused");
    // Joined before the result is read: Result() gives its start value of -100 until PlayerRun has
    // returned.
    PT_CHECK(player.Join(1.0), "PlayerRun did not return within 1 s of the quit");
    PT_CHECK(player.ReturnTime() - dQuit < 1.0, "returned after %.2f s", player.ReturnTime() - dQuit);
    PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished events", player.Log().Count(PlayEventFinished));
    PT_CHECK(player.Result() == iExpectedResult, "result %d", player.Result());
}

// A 5 s clip played to its end: opened, position events and their pace, few
// drops; then the quit. (Sound and picture together: CaseAvSync.)
void CaseTiming()
{
    const std::string strClip = Clip5();
    PT_CHECK(!strClip.empty(), "no clip");
    PlayerThread player(strClip);
    EventLog &log = player.Log();
    PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 5.0), "no opened event");
    const double dOpened = NowSeconds();

    while (NowSeconds() - dOpened < 7.0) {
        const double dPos = log.LastPosition();
        if (dPos >= 4.85)
            break;
        SleepMs(20);
    }
    SleepMs(300); // the end: no more position events may come

    const std::vector<Event> evs = log.Events();
    const std::vector<Event> opened = OfCode(evs, PlayEventOpened);
    PT_CHECK(opened.size() == 1, "%zu opened events", opened.size());
    const double dDuration = opened.empty() ? 0 : opened[0].dB;
    PT_CHECK(opened.empty() || opened[0].dA == 0.0, "opened position %f", opened[0].dA);
    PT_CHECK(std::fabs(dDuration - 5.0) <= 0.05, "duration %.3f", dDuration);

    const std::vector<Event> pos = OfCode(evs, PlayEventPosition);
    PT_CHECK(pos.size() > 50, "only %zu position events", pos.size());
    for (size_t i = 1; i < pos.size(); ++i) {
        PT_CHECK(pos[i].dWall - pos[i - 1].dWall >= 0.029, "events %.4f s apart at %zu",
                 pos[i].dWall - pos[i - 1].dWall, i);
        PT_CHECK(pos[i].dA >= pos[i - 1].dA, "position went down %.3f -> %.3f", pos[i - 1].dA, pos[i].dA);
        PT_CHECK(pos[i].dB == dDuration, "duration %.3f in a position event", pos[i].dB);
        if (g_iFailures > 5)
            break;
    }
    if (!pos.empty()) {
        const Event &last = pos.back();
        PT_CHECK(last.dA >= dDuration - 0.15 && last.dA <= dDuration - 0.01, "last position %.3f", last.dA);
        // The end is reached at the pace of the media.
        double dEndWall = 0;
        for (const Event &ev : pos)
            if (ev.dA >= dDuration - 0.15) {
                dEndWall = ev.dWall;
                break;
            }
        PT_CHECK(Slow() || std::fabs((dEndWall - opened[0].dWall) - 5.0) <= 0.5, "end reached after %.2f s",
                 dEndWall - opened[0].dWall);
    }

    std::fprintf(stderr, "%zu position events\n", pos.size());
    _PlayerStats stats;
    PlayerGetStats(&stats);
    const int iDrops = stats.iEarlyDrops + stats.iLateDrops;
    std::fprintf(stderr, "%d pictures shown, %d dropped early, %d late\n", stats.iPicturesShown, stats.iEarlyDrops,
                 stats.iLateDrops);
    PT_CHECK(Slow() || stats.iPicturesShown >= 100, "%d pictures shown", stats.iPicturesShown);
    PT_CHECK(Slow() || iDrops * 50 <= stats.iPicturesShown + iDrops, "%d of %d pictures dropped", iDrops,
             stats.iPicturesShown + iDrops);
    PT_CHECK(log.Count(PlayEventFinished) == 0, "finished before the quit");
    QuitAndCheck(player);
}


// Sound and picture together as they were played: the disk sound device
// writes each buffer as the device would play it (one buffer after it was
// handed over, the latency the player reckons with); each beep of the clip
// (one at each whole second) is heard when the picture of that second must
// be shown. The pictures carry their number, read from the surface; the
// sound is read from the device's output. A player whose two clocks agree
// but not with the sound it hands out fails here.
void CaseAvSync()
{
    const std::string strClip =
        MakeNumberedClip("beeps.mp4", "320x240", 25, 8, "-c:v libx264 -preset ultrafast -g 25 -c:a aac");
    PT_CHECK(!strClip.empty(), "no clip");
    const std::string strRaw = ClipDir() + "/avsync.raw";
    UseDiskAudio(strRaw, 46);
    std::vector<std::pair<double, long>> writes; // wall time, bytes written by then
    std::vector<double> shownAt(8 * 25, -1.0);   // wall time each frame was first seen
    int iBufferBytes = 0, iBytesPerSec = 0, iChannels = 1, iRate = 0;
    {
        PlayerThread player(strClip, 320, 240);
        EventLog &log = player.Log();
        PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 10.0), "not opened");
        const double dOpened = NowSeconds();
        while (NowSeconds() - dOpened < 9.0 && log.LastPosition() < 7.6) {
            const double dNow = NowSeconds();
            const long lBytes = FileSize(strRaw);
            if (writes.empty() || writes.back().second != lBytes)
                writes.push_back({dNow, lBytes});
            const int iFrame = ShownFrameNumber();
            if (iFrame >= 0 && iFrame < (int)shownAt.size() && shownAt[iFrame] < 0)
                shownAt[iFrame] = dNow;
            if (VideoState *is = g_pVideoState.load()) {
                iBufferBytes = is->AudioHwBufSize;
                iBytesPerSec = is->AudioTarget.BytesPerSec;
                iChannels = is->AudioTarget.Channels;
                iRate = is->AudioTarget.SampleRate;
            }
            SleepMs(1);
        }
        PlayerRequestQuit();
        PT_CHECK(player.Join(5.0), "no return after the quit");
    }
    RestoreDummyAudio();
    PT_CHECK(iBufferBytes > 0 && iBytesPerSec > 0 && iRate > 0, "no sound device format");
    if (!(iBufferBytes > 0 && iBytesPerSec > 0 && iRate > 0))
        return;

    // Beep onsets in what was written: loud after 0.3 s of quiet.
    const std::vector<int16_t> v = ReadSamples(strRaw);
    const size_t iFrames = v.size() / iChannels;
    size_t iQuiet = 0;
    int iBeeps = 0;
    double dWorst = 0;
    for (size_t i = 0; i < iFrames; ++i) {
        const int iSample = std::abs(int(v[i * iChannels]));
        if (iSample < 3000) {
            ++iQuiet;
            continue;
        }
        const bool bOnset = iQuiet >= size_t(0.3 * iRate);
        iQuiet = 0;
        if (!bOnset)
            continue;
        // The buffer that held it was written when the file grew past it;
        // it is heard one buffer later, plus its place in the buffer.
        const long lByte = long(i * iChannels * 2);
        const long lBufferEnd = (lByte / iBufferBytes + 1) * iBufferBytes;
        double dWritten = -1;
        for (const auto &w : writes)
            if (w.second >= lBufferEnd) {
                dWritten = w.first;
                break;
            }
        if (dWritten < 0)
            continue;
        const double dHeard = dWritten + double(iBufferBytes + lByte % iBufferBytes) / iBytesPerSec;
        // Which second: the picture shown when it was heard.
        int iSecond = -1;
        for (int f = 0; f < (int)shownAt.size(); ++f)
            if (shownAt[f] >= 0 && shownAt[f] <= dHeard)
                iSecond = (f + 12) / 25;
        if (iSecond < 1 || iSecond * 25 >= (int)shownAt.size() || shownAt[iSecond * 25] < 0)
            continue;
        const double dApart = shownAt[iSecond * 25] - dHeard;
        std::fprintf(stderr, "beep of %d s heard at %+.3f s from its picture\n", iSecond, -dApart);
        dWorst = std::max(dWorst, std::fabs(dApart));
        ++iBeeps;
    }
    PT_CHECK(iBeeps >= 5, "only %d beeps matched with their pictures", iBeeps);
    PT_CHECK(Slow() || dWorst <= 0.1, "sound and picture up to %.3f s apart", dWorst);
}

void CaseSeek()
{
    const std::string strClip = Clip10();
    PlayerThread player(strClip);
    EventLog &log = player.Log();
    // Three positions show that playback is under way before the first seek.
    PT_CHECK(log.WaitForCount(PlayEventPosition, 3, 5.0), "no positions");
    // Taken before the seek, so that a position sent straight after it still counts, while one
    // from before cannot.
    double dAsked = NowSeconds();
    PlayerSeekRatio(0.5);
    PT_CHECK(PositionWithin(log, 4.5, 5.5, dAsked, 1.0), "no position in [4.5, 5.5] within 1 s (last %.3f)",
             log.LastPosition());

    // Fractions that are no numbers are ignored; others are clamped to 0..1.
    SleepMs(200);
    // The player is near 5 s here. Had either value been taken as a seek to the start or the end,
    // the position would be near 0 or 10, outside the window of 5.0 to 6.5 checked next.
    PlayerSeekRatio(NAN);
    PlayerSeekRatio(INFINITY);
    SleepMs(300);
    dAsked = NowSeconds();
    PT_CHECK(PositionWithin(log, 5.0, 6.5, dAsked, 0.5), "a fraction that is no number moved the player (%.3f)",
             log.LastPosition());
    dAsked = NowSeconds();
    // Clamped to 0, this lands at the start; the window leaves 0.5 s for playback to go on before
    // an event is seen.
    PlayerSeekRatio(-3.0);
    PT_CHECK(PositionWithin(log, 0.0, 0.5, dAsked, 1.0), "seek below 0 not clamped to the start (%.3f)",
             log.LastPosition());
    QuitAndCheck(player);
}

// Positions of a transport stream count from its start at 1.4 s.
void CaseSeekTransportStream()
{
    PlayerThread player(ClipTs());
    EventLog &log = player.Log();
    PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 5.0), "not opened");
    double dStart = 0, dDuration = 0;
    // This start is the stream's own time of 1.4 s, while the positions in the events have it
    // taken off.
    PT_CHECK(PlayerOpenedTimes(&dStart, &dDuration) == 0 && std::fabs(dStart - 1.4) < 0.05,
             "the stream starts at %.3f, not 1.4 s", dStart);
    // Playback must be well past the start first, or the seek to 0.0 would change nothing that
    // could be seen.
    PT_CHECK(PositionWithin(log, 1.0, 4.0, 0, 3.0), "no position past 1 s (last %.3f)", log.LastPosition());
    const double dAsked = NowSeconds();
    PlayerSeekRatio(0.0);
    // A position with the start time still in it would read 1.4 and miss this window.
    PT_CHECK(PositionWithin(log, -0.1, 0.1, dAsked, 1.0), "no position 0.0 +- 0.1 after the seek (last %.3f)",
             log.LastPosition());
    QuitAndCheck(player);
}

void CasePause()
{
    PlayerThread player(Clip10());
    EventLog &log = player.Log();
    PT_CHECK(PositionWithin(log, 1.0, 3.0, 0, 5.0), "not playing");
    PlayerTogglePause();
    SleepMs(150);
    const int iBefore = log.Count(PlayEventPosition);
    _PlayerStats stats;
    PlayerGetStats(&stats);
    const int iShownBefore = stats.iPicturesShown;
    SleepMs(500);
    PT_CHECK(log.Count(PlayEventPosition) == iBefore, "%d position events while paused",
             log.Count(PlayEventPosition) - iBefore);
    PlayerGetStats(&stats);
    PT_CHECK(stats.iPicturesShown == iShownBefore, "pictures shown while paused");

    // A seek while paused shows the one picture of the new place.
    PlayerSeekRatio(0.6);
    PT_CHECK(WaitForPausedPicture(iShownBefore, 10.0), "no picture after a paused seek");
    SleepMs(300);
    PlayerGetStats(&stats);
    PT_CHECK(stats.iPicturesShown == iShownBefore + 1, "%d pictures after a paused seek",
             stats.iPicturesShown - iShownBefore);
    PT_CHECK(stats.dPosition >= 5.5 && stats.dPosition <= 6.5, "picture at %.3f", stats.dPosition);
    const int iAfterSeek = log.Count(PlayEventPosition);
    SleepMs(400);
    PT_CHECK(log.Count(PlayEventPosition) == iAfterSeek, "still sending positions after the paused seek");

    const double dResumed = NowSeconds();
    PlayerTogglePause();
    PT_CHECK(PositionWithin(log, 6.1, 7.5, dResumed, 1.5), "not resumed after 6 s (last %.3f)", log.LastPosition());

    // Resumed while a paused seek is still showing its picture: it plays on.
    PlayerTogglePause();
    SleepMs(150);
    PlayerSeekRatio(0.2);
    const double dEnd = NowSeconds() + 2.0;
    VideoState *is = nullptr;
    while (NowSeconds() < dEnd && !((is = g_pVideoState.load()) && is->Step))
        std::this_thread::yield();
    PT_CHECK(is && is->Step, "the paused seek did not start its step");
    const double dResumedInStep = NowSeconds();
    PlayerTogglePause();
    PT_CHECK(PositionWithin(log, 2.4, 4.0, dResumedInStep + 0.5, 2.0), "not playing after a resume during the step "
             "(last %.3f)", log.LastPosition());

    // The next paused seek shows its picture again.
    PlayerTogglePause();
    SleepMs(150);
    PlayerGetStats(&stats);
    const int iShownPaused = stats.iPicturesShown;
    PlayerSeekRatio(0.8);
    PT_CHECK(WaitForPausedPicture(iShownPaused, 10.0), "no picture after the second paused seek");
    SleepMs(300);
    PlayerGetStats(&stats);
    PT_CHECK(stats.iPicturesShown == iShownPaused + 1, "%d pictures after the second paused seek",
             stats.iPicturesShown - iShownPaused);
    PT_CHECK(stats.dPosition >= 7.5 && stats.dPosition <= 8.5, "picture at %.3f", stats.dPosition);
    QuitAndCheck(player);
}

// A paused seek into a long group of pictures (one key frame in 10 s): the
// picture there is decoded from the key frame before it, the player stays
// quiet meanwhile, and on resuming the sound starts at the place sought.
void CasePausedSeekLongGop()
{
    const std::string strClip =
        MakeClip("longgop.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=10 -f lavfi -i sine=f=440:r=44100:d=10 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 250 -c:a aac -shortest");
    PlayerThread player(strClip);
    EventLog &log = player.Log();
    PT_CHECK(PositionWithin(log, 1.0, 3.0, 0, 5.0), "not playing");
    PlayerTogglePause();
    SleepMs(150);
    _PlayerStats stats;
    PlayerGetStats(&stats);
    PlayerSeekRatio(0.55);
    PT_CHECK(WaitForPausedPicture(stats.iPicturesShown, 10.0), "no picture after the paused seek");
    PlayerGetStats(&stats);
    PT_CHECK(std::fabs(stats.dPosition - 5.5) <= 0.04, "the paused seek shows the picture at %.3f s, not 5.5 s",
             stats.dPosition);
    const double dResumed = NowSeconds();
    PlayerTogglePause();
    PT_CHECK(log.WaitFor(
                 [&](const std::vector<Event> &evs) {
                     for (const Event &ev : evs)
                         if (ev.iCode == PlayEventPosition && ev.dWall >= dResumed)
                             return true;
                     return false;
                 },
                 2.0),
             "no position after resuming");
    double dFirst = -1;
    for (const Event &ev : log.Events())
        if (ev.iCode == PlayEventPosition && ev.dWall >= dResumed) {
            dFirst = ev.dA;
            break;
        }
    PT_CHECK(dFirst >= 5.3 && dFirst <= 5.8, "first position after resuming %.3f, not 5.5", dFirst);
    QuitAndCheck(player);
}

// When the sound ends before the pictures, the clock goes on: the pictures
// play at their pace to the end and the position reaches the duration.
void CaseShortAudio()
{
    PlayerThread player(ClipShortAudio());
    EventLog &log = player.Log();
    PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 5.0), "not opened");
    const double dOpened = NowSeconds();
    const std::vector<Event> opened = OfCode(log.Events(), PlayEventOpened);
    const double dDuration = opened.empty() ? 0 : opened[0].dB;
    // The duration is that of the longer picture track, not the 3 s of sound.
    PT_CHECK(std::fabs(dDuration - 6.0) <= 0.05, "duration %.3f", dDuration);
    PT_CHECK(PositionWithin(log, 4.5, 5.5, 0, Slow() ? 60.0 : 5.5), "no position near 5 s after 5.5 s (last %.3f)",
             log.LastPosition());
    // A clock that stopped with the sound would stay near 3 s and never reach 5.85.
    PT_CHECK(PositionWithin(log, dDuration - 0.15, dDuration - 0.01, 0, Slow() ? 60.0 : 7.0),
             "the position did not reach the end (last %.3f)", log.LastPosition());
    // Measured when this thread wakes from the wait, so it includes a little more than the playing
    // time itself.
    const double dEnd = NowSeconds() - dOpened;
    PT_CHECK(Slow() || std::fabs(dEnd - 6.0) <= 0.5, "end reached after %.2f s", dEnd);
    _PlayerStats stats;
    PlayerGetStats(&stats);
    // Checks the pictures separately from the events: the last of 150 starts at 5.96, so a
    // position that ran on over a frozen picture fails here.
    PT_CHECK(Slow() || stats.dPosition >= 5.8, "last picture at %.3f", stats.dPosition);
    QuitAndCheck(player);
}

// Pixel of a captured surface.
struct Capture
{
    // Rows follow each other without padding, w values per row, from the front of the vector. The
    // vector stays larger than w * h, and At() checks no bounds, so the size is compared before
    // fixed points are read.
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint32_t At(int x, int y) const { return pixels[y * w + x]; }
};

bool CaptureNow(Capture &cap)
{
    // Filled with zeros on each call, so no pixel of an earlier capture remains and the part
    // behind the picture counts as black in CaseAudioOnly.
    cap.pixels.assign(4096 * 2160, 0);
    // The capacity is given in pixels, not bytes.
    return PlayerCaptureSurface(cap.pixels.data(), (int)cap.pixels.size(), &cap.w, &cap.h) == 0;
}

bool IsRed(uint32_t c)
{
    // The limits are wide because the colour has been through lossy coding and a YUV conversion,
    // and does not come back as exactly ff0000.
    return ((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) < 60 && (c & 0xff) < 60;
}

void CaseRedAndBorders()
{
    // 320x240 (4:3) in a 640x360 surface: shown 480x360 at x 80.
    PlayerThread player(ClipRed(), 640, 360);
    EventLog &log = player.Log();
    PT_CHECK(PositionWithin(log, 0.5, 3.0, 0, 5.0), "not playing");
    // Positions alone do not prove that anything was drawn, so the capture waits for pictures as
    // well.
    PT_CHECK(WaitForPictures(3, 5.0), "no pictures shown");
    Capture cap;
    PT_CHECK(CaptureNow(cap), "no surface");
    PT_CHECK(cap.w == 640 && cap.h == 360, "surface %dx%d", cap.w, cap.h);
    // Skips the pixel checks when the size is wrong, as the fixed coordinates could then lie
    // outside the capture.
    if (cap.w == 640 && cap.h == 360) {
        PT_CHECK(IsRed(cap.At(320, 180)), "centre %06x", cap.At(320, 180));
        // The picture covers columns 80 to 559. 82 and 557 lie just inside and 78 and 562 just
        // outside, so an offset of a few pixels is caught while the blurred edge itself is left
        // alone.
        PT_CHECK(IsRed(cap.At(82, 180)) && IsRed(cap.At(557, 180)), "picture edges %06x %06x", cap.At(82, 180),
                 cap.At(557, 180));
        for (int y : {0, 180, 359})
            for (int x : {0, 40, 78, 562, 600, 639})
                PT_CHECK(cap.At(x, y) == 0, "border pixel %d,%d is %06x", x, y, cap.At(x, y));
    }
    QuitAndCheck(player);
}

// A resize of the window: the surface follows, the picture is centred anew
// with black bands, also while paused.
void CaseResize()
{
    PlayerThread player(ClipRed(), 640, 360);
    EventLog &log = player.Log();
    PT_CHECK(PositionWithin(log, 0.3, 3.0, 0, 5.0), "not playing");
    PT_CHECK(WaitForPictures(3, 5.0), "no pictures shown");
    // Paused, so no new picture comes along to repaint the window; the resize itself has to redraw
    // the last one.
    PlayerTogglePause();
    SleepMs(100);
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_VIDEORESIZE;
    event.resize.w = 400;
    event.resize.h = 400;
    // SDL copies the event into its queue, where the player's own event loop picks it up like one
    // from a window system.
    PT_CHECK(SDL_PushEvent(&event) == 0, "resize not pushed");
    SleepMs(300);
    Capture cap;
    // The size check depends on the capture coming first: && evaluates it before w and h are read.
    PT_CHECK(CaptureNow(cap) && cap.w == 400 && cap.h == 400, "surface %dx%d after the resize", cap.w, cap.h);
    if (cap.w == 400 && cap.h == 400) {
        // 4:3 in 400x400: 400x300 at y 50.
        PT_CHECK(IsRed(cap.At(200, 200)) && IsRed(cap.At(200, 52)) && IsRed(cap.At(200, 347)), "picture %06x",
                 cap.At(200, 200));
        // 400 x 3 / 4 is 300, which leaves (400 - 300) / 2 = 50 rows above and below; the picture
        // fills rows 50 to 349, and these rows lie outside it.
        for (int y : {0, 25, 48, 352, 375, 399})
            PT_CHECK(cap.At(200, y) == 0, "band pixel 200,%d is %06x", y, cap.At(200, y));
    }
    QuitAndCheck(player);
}

void CaseSizeChange()
{
    const std::string strClip = ClipSizeChange();
    PT_CHECK(!strClip.empty(), "no clip");
    PlayerThread player(strClip, 480, 360);
    EventLog &log = player.Log();
    PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 5.0), "not opened");
    PT_CHECK(PositionWithin(log, 3.8, 4.0, 0, 6.0), "did not play to the end (last %.3f)", log.LastPosition());
    _PlayerStats stats;
    PlayerGetStats(&stats);
    // The size of the last picture proves that decoding went on into the second part of the
    // stream.
    PT_CHECK(Slow() || (stats.iLastWidth == 480 && stats.iLastHeight == 360), "last picture %dx%d",
             stats.iLastWidth, stats.iLastHeight);
    // An overlay has a fixed size, so the change from 320x240 to 480x360 needs at least a second
    // one.
    PT_CHECK(stats.iOverlaysMade >= 2, "%d overlays", stats.iOverlaysMade);
    // The two parts hold 100 pictures together, so up to 10 may be missing.
    PT_CHECK(Slow() || stats.iPicturesShown >= 90, "%d pictures", stats.iPicturesShown);
    Capture cap;
    PT_CHECK(CaptureNow(cap) && cap.w == 480 && cap.h == 360, "surface %dx%d", cap.w, cap.h);
    QuitAndCheck(player);
}

void CaseAudioOnly()
{
    PlayerThread player(ClipTone(), 320, 240);
    EventLog &log = player.Log();
    PT_CHECK(PositionWithin(log, 1.0, 3.0, 0, 5.0), "not playing (last %.3f)", log.LastPosition());
    _PlayerStats stats;
    PlayerGetStats(&stats);
    PT_CHECK(stats.iShowMode == 2, "show mode %d", stats.iShowMode);
    // Without pictures the window is driven by the sound display, which must have been redrawn
    // repeatedly in the first second.
    PT_CHECK(stats.iAudioDisplays >= 30, "%d audio displays", stats.iAudioDisplays);
    PT_CHECK(stats.iPicturesShown == 0, "pictures from a file without video");
    Capture cap;
    PT_CHECK(CaptureNow(cap), "no surface");
    int iLit = 0;
    // Runs over the whole buffer; the unused tail is zero and adds nothing.
    for (uint32_t c : cap.pixels)
        iLit += c != 0;
    PT_CHECK(iLit > 200, "only %d lit pixels", iLit);
    QuitAndCheck(player);
}

// Files that cannot be played end with Finished only; calls without a player
// do nothing.
void CaseBadFiles()
{
    PT_CHECK(PlayerRequestQuit() == -1, "quit without a player");
    PlayerSeekRatio(0.5);
    PlayerTogglePause();
    PlayerSetVolume(64);

    // The name looks like a video, so it is the content that makes opening fail.
    const std::string strText = ClipDir() + "/notes.mp4";
    FILE *pFile = std::fopen(strText.c_str(), "w");
    if (pFile) {
        std::fputs("this is a text file, not a video\n", pFile);
        std::fclose(pFile);
    }
    // Three ways to fail: a file that does not exist, one that is no media, and a name of 5000
    // characters. Each ends by itself with result 0, so the Finished event and not the result
    // tells the caller that it is over.
    for (const std::string &strFile : {ClipDir() + "/missing.mp4", strText, std::string(5000, 'a')}) {
        PlayerThread player(strFile);
        PT_CHECK(player.Join(10.0), "no return for %s", strFile.substr(0, 60).c_str());
        PT_CHECK(player.Result() == 0, "result %d", player.Result());
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished", player.Log().Count(PlayEventFinished));
        PT_CHECK(player.Log().Count(PlayEventOpened) == 0, "opened");
        PT_CHECK(player.Log().Count(PlayEventPosition) == 0, "positions");
        PT_CHECK(PlayerQuitWasRequested() == 0, "an end by itself taken for a quit");
    }

    // SDL that cannot start: the process goes on, Finished is sent, -1.
    {
        const char *pszOld = getenv("SDL_VIDEODRIVER");
        // Copied because the setenv below may invalidate the pointer that getenv returned.
        const std::string strOld = pszOld ? pszOld : "";
        // Must be set before the PlayerThread is made, since its thread starts at once. The old
        // value goes back only after the join.
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        PlayerThread player(ClipTone(), 320, 240, 12345);
        PT_CHECK(player.Join(5.0), "no return when SDL cannot start");
        PT_CHECK(player.Result() == -1, "result %d when SDL cannot start", player.Result());
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished", player.Log().Count(PlayEventFinished));
        // A variable that was not set is removed again, because an empty value is not the same to
        // later runs as none.
        if (pszOld)
            setenv("SDL_VIDEODRIVER", strOld.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

    // A long path is kept whole: a clip in a deep folder plays.
    std::string strDeep = ClipDir();
    // Each round adds a slash and 60 letters, so the path ends between 1100 and 1160 bytes while
    // each single folder name stays short.
    while (strDeep.size() < 1100)
        strDeep += "/" + std::string(60, 'd');
    const std::string strMk = "mkdir -p '" + strDeep + "' && cp '" + ClipTone() + "' '" + strDeep + "/tone.wav'";
    PT_CHECK(std::system(strMk.c_str()) == 0, "deep folder");
    PlayerThread player(strDeep + "/tone.wav");
    PT_CHECK(player.Log().WaitForCount(PlayEventOpened, 1, 5.0), "the clip under a %zu-byte path did not open",
             strDeep.size());
    QuitAndCheck(player);
    // The counterpart of the check in the loop above: after a requested quit the flag is 1, after
    // an end by itself 0.
    PT_CHECK(PlayerQuitWasRequested() == 1, "the quit asked for is not told");
}

void CaseEscapeWhileOpening()
{
    for (int i = 0; i < 3; ++i) {
        // Rounds 0 and 1 use the MP4 clip and round 2 the transport stream.
        PlayerThread player(i == 2 ? ClipTs() : Clip10());
        // Asks again and again without a pause, so the quit lands as early as the player accepts
        // one.
        PT_CHECK(RequestQuitWhenRunning(5.0), "no player to quit");
        PT_CHECK(player.Join(10.0), "no return");
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished", player.Log().Count(PlayEventFinished));
        PT_CHECK(player.Result() == 0, "result %d", player.Result());
        PT_CHECK(PlayerRequestQuit() == -1, "a second quit found a player");
    }
    // The quit above comes before SDL has started; now the Escape key itself,
    // pushed once the player runs and its reader is still opening the file.
    const std::vector<std::string> clips = {ClipTs(), Clip10(), ClipTone()};
    int iWhileOpening = 0;
    for (int i = 0; i < 30; ++i) {
        PlayerThread player(clips[i % clips.size()]);
        const double dEnd = NowSeconds() + 5.0;
        // Leaves as soon as the player's state exists. A Finished event also ends the wait, so a
        // player that gave up early does not cost the full 5 s.
        while (!g_pVideoState.load() && player.Log().Count(PlayEventFinished) == 0 && NowSeconds() < dEnd)
            std::this_thread::yield();
        // Read directly before the quit: no opened event yet means that this request overtakes the
        // opening of the file.
        if (player.Log().Count(PlayEventOpened) == 0)
            ++iWhileOpening;
        PT_CHECK(PlayerRequestQuit() == 0, "no player to quit in round %d", i);
        PT_CHECK(player.Join(10.0), "no return in round %d", i);
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished in round %d",
                 player.Log().Count(PlayEventFinished), i);
        PT_CHECK(player.Result() == 0, "result %d in round %d", player.Result(), i);
    }
    std::fprintf(stderr, "%d of 30 quits came while the file was being opened\n", iWhileOpening);
    // How many quits come early depends on the machine, but with none at all the case would not
    // have tested what it is for.
    PT_CHECK(iWhileOpening > 0, "no quit came while the file was being opened");
}

void CaseTwoRuns()
{
    // The second round starts in the same process after a complete shutdown, so state left over
    // from the first would show as a missing picture or a refused start.
    for (int i = 0; i < 2; ++i) {
        PlayerThread player(ClipRed());
        EventLog &log = player.Log();
        PT_CHECK(PositionWithin(log, 0.3, 3.0, 0, 5.0), "run %d not playing", i);
        PT_CHECK(WaitForPictures(3, 5.0), "run %d shows no pictures", i);
        Capture cap;
        PT_CHECK(CaptureNow(cap) && IsRed(cap.At(cap.w / 2, cap.h / 2)), "run %d shows no red", i);
        QuitAndCheck(player);
        PT_CHECK(PlayerRequestQuit() == -1, "quit after the end found a player");
    }
}

// Random starts, seeks, pauses, volume changes and quits.
void CaseRandomCycles()
{
    const std::vector<std::string> clips = {Clip5(), ClipTs(), ClipTone(), ClipRed(), ClipSizeChange()};
    unsigned uSeed = 20261221;
    // The seed is fixed by default and printed, so the choices of a failed run can be repeated
    // through the variable; thread timing still differs from run to run.
    if (const char *psz = getenv("ZELVO_PLAYER_SEED"))
        uSeed = (unsigned)strtoul(psz, nullptr, 10);
    std::mt19937 rng(uSeed);
    std::fprintf(stderr, "seed %u\n", uSeed);
    // Gives 0 to n - 1, so n must be above 0. All choices share one generator, so an added or
    // removed call changes every later one.
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    for (int iCycle = 0; iCycle < 20; ++iCycle) {
        PlayerThread player(clips[pick((int)clips.size())]);
        const double dStart = NowSeconds();
        const int iOps = pick(6);
        for (int i = 0; i < iOps; ++i) {
            SleepMs(pick(250));
            switch (pick(4)) {
            case 0:
                // Ranges from -0.20 to 1.19, which takes in fractions on both sides of the valid 0
                // to 1.
                PlayerSeekRatio((pick(140) - 20) / 100.0);
                break;
            case 1:
                PlayerTogglePause();
                break;
            case 2:
                // Covers 0 to 128, both ends included.
                PlayerSetVolume(pick(129));
                break;
            default:
                PlayerSeekRatio(pick(2) ? NAN : -INFINITY);
                break;
            }
        }
        // In about one cycle of four a quit is sent without waiting for a player. It may be
        // refused, so the next line asks again.
        if (pick(4) == 0)
            PlayerRequestQuit();
        // The result is ignored on purpose: after an early quit the player may already be gone,
        // and the request then runs out after half a second.
        RequestQuitWhenRunning(0.5);
        // The 10 s count from the start of the cycle, so the operations and the wait for the quit
        // use up part of them.
        const bool bReturned = player.Join(10.0 - (NowSeconds() - dStart));
        PT_CHECK(bReturned, "cycle %d hung", iCycle);
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "cycle %d: %d finished", iCycle,
                 player.Log().Count(PlayEventFinished));
        if (!bReturned)
            break;
    }
    // Puts back the 64 that CaseBadFiles also sets, so a random volume does not stay behind.
    PlayerSetVolume(64);
}

} // namespace

int main(int argc, char **argv)
{
    return RunCases(argc, argv,
                    {{"timing", CaseTiming},
                     {"avsync", CaseAvSync},
                     {"seek", CaseSeek},
                     {"seekts", CaseSeekTransportStream},
                     {"pause", CasePause},
                     {"shortaudio", CaseShortAudio},
                     {"longgop", CasePausedSeekLongGop},
                     {"red", CaseRedAndBorders},
                     {"sizechange", CaseSizeChange},
                     {"resize", CaseResize},
                     {"audioonly", CaseAudioOnly},
                     {"badfiles", CaseBadFiles},
                     {"escape", CaseEscapeWhileOpening},
                     {"tworuns", CaseTwoRuns},
                     {"cycles", CaseRandomCycles}});
}
