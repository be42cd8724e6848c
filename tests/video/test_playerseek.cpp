// Seeking as a subtitle editor needs it: the picture and the sound after a
// seek are those at the target (not at the key frame before or after it),
// paused and playing; a file opened at a saved position stands paused there
// without a sound; without a sound device the pictures still play. The clips
// carry their frame number in their pictures, read back from the surface.
#include "playertestkit.h"
#include "video/playerclock.h"
#include "video/playerrefresh.h"
#include "video/playerstate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PlayerTestKit;

namespace {

bool Slow()
{
    return getenv("ZELVO_PLAYER_SLOW") != nullptr;
}

// Key frames 10 s apart (no key frame at a scene change either).
const char *const kLongGop = "-c:v libx264 -preset veryfast -x264-params keyint=%d:min-keyint=%d:scenecut=0 "
                             "-c:a aac";

std::string H264Clip(const char *pszName, const char *pszSize, int iFps, int iSeconds = 25)
{
    char szVideo[256];
    std::snprintf(szVideo, sizeof(szVideo), kLongGop, 10 * iFps, 10 * iFps);
    return MakeNumberedClip(pszName, pszSize, iFps, iSeconds, szVideo);
}

struct ClipCase
{
    std::string strFile;
    int iFps;
    double dDuration; // of the pictures
};

// Waits until the player has drawn more than iShown pictures and stands
// paused (a step, the picture of a seek made while paused, has ended).
bool WaitForStill(int iShown, double dSeconds)
{
    const double dEnd = NowSeconds() + dSeconds;
    while (NowSeconds() < dEnd) {
        _PlayerStats stats;
        PlayerGetStats(&stats);
        VideoState *is = g_pVideoState.load();
        if (stats.iPicturesShown > iShown && is && is->Paused)
            return true;
        SleepMs(2);
    }
    return false;
}

double AudioClockNow()
{
    VideoState *is = g_pVideoState.load();
    return is ? ClockGet(&is->AudioClock) : NAN;
}

// Distance of a clock value from the time the picture of frame iFrame covers.
double DistanceToFrame(double dClock, int iFrame, int iFps)
{
    const double dFrom = double(iFrame) / iFps;
    const double dTo = double(iFrame + 1) / iFps;
    if (dClock < dFrom)
        return dFrom - dClock;
    if (dClock > dTo)
        return dClock - dTo;
    return 0.0;
}

// The seek targets: 0, just after a key frame, just before the next, the
// middle of a group, the last second. Each differs from the one before by
// several seconds, so the first new picture is told from the old ones.
const double kTargets[] = {10.1, 19.9, 15.02, 24.5, 0.0};

void SeekPlaying(const ClipCase &c, double dDuration)
{
    for (double dTarget : kTargets) {
        const int iWant = int(std::floor(dTarget * c.iFps + 1e-6));
        const int iBefore = ShownFrameNumber();
        PlayerSeekRatio(dTarget / dDuration);
        const double dEnd = NowSeconds() + 10.0;
        int iFirst = -1;
        double dFirstWall = 0;
        while (NowSeconds() < dEnd) {
            const int iNow = ShownFrameNumber();
            if (iNow >= 0 && std::abs(iNow - iBefore) > c.iFps) {
                iFirst = iNow;
                dFirstWall = NowSeconds();
                break;
            }
            SleepMs(1);
        }
        PT_CHECK(iFirst >= 0 && std::abs(iFirst - iWant) <= 1,
                 "%s: playing, a seek to %.2f s first shows frame %d, not %d", c.strFile.c_str(), dTarget, iFirst,
                 iWant);
        if (iFirst < 0)
            continue;
        // Picture and sound together 0.3 s later.
        SleepMs(std::max(0, int((dFirstWall + 0.3 - NowSeconds()) * 1000)));
        const double dAudio = AudioClockNow();
        const int iShown = ShownFrameNumber();
        const double dApart = DistanceToFrame(dAudio, iShown, c.iFps);
        PT_CHECK(Slow() || (std::isfinite(dAudio) && iShown >= 0 && dApart <= 0.04),
                 "%s: 0.3 s after a seek to %.2f s the sound is at %.3f s, the picture shows frame %d (%.3f s apart)",
                 c.strFile.c_str(), dTarget, dAudio, iShown, dApart);
    }
}

void SeekPaused(const ClipCase &c, double dDuration)
{
    PlayerTogglePause();
    SleepMs(100);
    for (double dTarget : kTargets) {
        const int iWant = int(std::floor(dTarget * c.iFps + 1e-6));
        _PlayerStats stats;
        PlayerGetStats(&stats);
        PlayerSeekRatio(dTarget / dDuration);
        const bool bStill = WaitForStill(stats.iPicturesShown, 10.0);
        VideoState *is = g_pVideoState.load();
        _PlayerStats after;
        PlayerGetStats(&after);
        PT_CHECK(bStill, "%s: a paused seek to %.2f s shows no picture (%d -> %d shown, step %d, paused %d)",
                 c.strFile.c_str(), dTarget, stats.iPicturesShown, after.iPicturesShown, is ? is->Step.load() : -1,
                 is ? is->Paused.load() : -1);
        const int iShown = ShownFrameNumber();
        PT_CHECK(std::abs(iShown - iWant) <= 1, "%s: paused, a seek to %.2f s shows frame %d, not %d",
                 c.strFile.c_str(), dTarget, iShown, iWant);
        // It stays paused: the same picture a little later.
        PlayerGetStats(&stats);
        const int iCount = stats.iPicturesShown;
        SleepMs(150);
        PlayerGetStats(&stats);
        PT_CHECK(stats.iPicturesShown == iCount && ShownFrameNumber() == iShown,
                 "%s: after a paused seek to %.2f s the picture moves on", c.strFile.c_str(), dTarget);
    }
}

void RunSeekTable(const ClipCase &c)
{
    PT_CHECK(!c.strFile.empty(), "no clip");
    ErrorLogCounter errors;
    PlayerThread player(c.strFile);
    EventLog &log = player.Log();
    PT_CHECK(log.WaitFor(
                 [](const std::vector<Event> &evs) {
                     for (const Event &ev : evs)
                         if (ev.iCode == PlayEventPosition && ev.dA > 0.5)
                             return true;
                     return false;
                 },
                 10.0),
             "%s does not play", c.strFile.c_str());
    double dStart = 0, dDuration = 0;
    PT_CHECK(PlayerOpenedTimes(&dStart, &dDuration) == 0 && dDuration > 24.0, "%s: duration %.3f",
             c.strFile.c_str(), dDuration);
    SeekPlaying(c, dDuration);
    SeekPaused(c, dDuration);
    PT_CHECK(errors.Count() == 0, "%s: %d errors logged, the first: %s", c.strFile.c_str(), errors.Count(),
             errors.First().c_str());
    PlayerRequestQuit();
    PT_CHECK(player.Join(5.0), "no return after the quit");
}

void CaseH264At25()
{
    RunSeekTable({H264Clip("n25.mp4", "640x360", 25), 25, 25.0});
}

void CaseH264At30()
{
    RunSeekTable({H264Clip("n30.mp4", "640x360", 30), 30, 25.0});
}

void CaseH264At1080p()
{
    RunSeekTable({H264Clip("n1080.mp4", "1920x1080", 25), 25, 25.0});
}

// Every picture a key frame: exact before as well.
void CaseMjpeg()
{
    RunSeekTable({MakeNumberedClip("nmjpeg.avi", "640x360", 25, 25, "-c:v mjpeg -q:v 3 -c:a pcm_s16le"), 25, 25.0});
}

// Sound only: the sound after a seek plays from the target on.
void CaseMp3()
{
    const std::string strClip =
        MakeClip("tone.mp3", "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*440*t)':s=44100:d=25\" -c:a libmp3lame -b:a 128k");
    PT_CHECK(!strClip.empty(), "no clip");
    ErrorLogCounter errors;
    PlayerThread player(strClip, 320, 240);
    EventLog &log = player.Log();
    PT_CHECK(log.WaitForCount(PlayEventPosition, 5, 10.0), "the MP3 does not play");
    double dStart = 0, dDuration = 0;
    PT_CHECK(PlayerOpenedTimes(&dStart, &dDuration) == 0 && dDuration > 24.0, "duration %.3f", dDuration);
    for (double dTarget : kTargets) {
        const double dAsked = NowSeconds();
        PlayerSeekRatio(dTarget / dDuration);
        // The first reading of the clock after the seek, then 0.3 s on.
        double dFirst = NAN, dFirstWall = 0;
        while (NowSeconds() < dAsked + 5.0) {
            const double dClock = AudioClockNow() - dStart;
            if (std::isfinite(dClock) && std::fabs(dClock - dTarget) < 2.0) {
                dFirst = dClock;
                dFirstWall = NowSeconds();
                break;
            }
            SleepMs(1);
        }
        PT_CHECK(std::isfinite(dFirst), "no sound after a seek to %.2f s", dTarget);
        SleepMs(300);
        // From the target on at the pace of the wall clock (the clock trails
        // what was handed to the device by its buffers, up to about 0.15 s).
        const double dAhead = AudioClockNow() - dStart - dTarget - (NowSeconds() - dFirstWall);
        PT_CHECK(Slow() || (dAhead >= -0.15 && dAhead <= 0.05),
                 "a seek to %.2f s: the sound is %.3f s off the target's pace (first %.3f)", dTarget, dAhead, dFirst);
    }
    PT_CHECK(errors.Count() == 0, "%d errors logged, the first: %s", errors.Count(), errors.First().c_str());
    PlayerRequestQuit();
    PT_CHECK(player.Join(5.0), "no return after the quit");
}


// A project reopened at 25.722 s: paused there at once, the picture of that
// place, silence only on the device until Play, and Play goes on from there.
void CaseResumePaused()
{
    const std::string strClip = H264Clip("n25long.mp4", "640x360", 25, 30);
    const std::string strRaw = ClipDir() + "/resume.raw";
    UseDiskAudio(strRaw, 46);
    const double dSaved = 25.722;
    PlayerStartPausedAt(dSaved);
    {
        PlayerThread player(strClip);
        EventLog &log = player.Log();
        PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 10.0), "not opened");
        PT_CHECK(WaitForStill(0, 10.0), "no picture while paused at the saved position");
        const int iWant = int(std::floor(dSaved * 25));
        const int iShown = ShownFrameNumber();
        PT_CHECK(std::abs(iShown - iWant) <= 1, "reopened at %.3f s it shows frame %d, not %d", dSaved, iShown,
                 iWant);
        // Still there a while later, and no position was ever sent.
        SleepMs(600);
        PT_CHECK(ShownFrameNumber() == iShown, "the picture moved on while paused (%d)", ShownFrameNumber());
        PT_CHECK(log.Count(PlayEventPosition) == 0, "%d positions sent while paused", log.Count(PlayEventPosition));
        VideoState *is = g_pVideoState.load();
        PT_CHECK(is && is->Paused, "not paused");
        const long lBytes = FileSize(strRaw);
        PT_CHECK(lBytes > 0, "the sound device took nothing");
        std::vector<int16_t> v = ReadSamples(strRaw);
        const size_t iLoud = size_t(std::count_if(v.begin(), v.end(), [](int16_t s) { return s != 0; }));
        PT_CHECK(iLoud == 0, "%zu of %zu samples on the device were not silence while paused", iLoud, v.size());

        // Play goes on from the saved position.
        const double dPlay = NowSeconds();
        PlayerTogglePause();
        PT_CHECK(log.WaitForCount(PlayEventPosition, 1, 5.0), "no position after Play");
        double dFirst = -1;
        for (const Event &ev : log.Events())
            if (ev.iCode == PlayEventPosition) {
                dFirst = ev.dA - (ev.dWall - dPlay);
                break;
            }
        PT_CHECK(std::fabs(dFirst - dSaved) <= 0.1, "Play starts at %.3f s, not at %.3f s", dFirst, dSaved);
        PlayerRequestQuit();
        PT_CHECK(player.Join(5.0), "no return after the quit");
    }
    RestoreDummyAudio();
}

// SDL's sound refused: the pictures play on the external clock at the pace
// of the wall clock.
void CaseNoSoundDevice()
{
    const std::string strClip = H264Clip("n25.mp4", "640x360", 25);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        PlayerThread player(strClip);
        EventLog &log = player.Log();
        PT_CHECK(log.WaitForCount(PlayEventOpened, 1, 10.0), "not opened without a sound device");
        PT_CHECK(log.WaitForCount(PlayEventPosition, 10, 10.0), "no positions without a sound device");
        VideoState *is = g_pVideoState.load();
        PT_CHECK(is && is->AudioStreamIndex < 0 && is->VideoStreamIndex >= 0, "the sound was not left out");
        const std::vector<Event> evs = log.Events();
        const Event *pFirst = nullptr;
        for (const Event &ev : evs)
            if (ev.iCode == PlayEventPosition) {
                pFirst = &ev;
                break;
            }
        const double dFirstPos = pFirst ? pFirst->dA : 0, dFirstWall = pFirst ? pFirst->dWall : 0;
        SleepMs(2000);
        const std::vector<Event> later = log.Events();
        const Event &last = later.back();
        const double dRate = (last.dA - dFirstPos) / (last.dWall - dFirstWall);
        PT_CHECK(Slow() || std::fabs(dRate - 1.0) <= 0.05, "positions advance at %.3f x the wall clock", dRate);
        const int iFrame = ShownFrameNumber();
        PT_CHECK(Slow() || std::abs(iFrame - int(log.LastPosition() * 25)) <= 3, "picture %d at position %.3f",
                 iFrame, log.LastPosition());
        PlayerRequestQuit();
        PT_CHECK(player.Join(5.0), "no return after the quit");
        PT_CHECK(player.Result() == 0, "result %d", player.Result());
    }
    // A file with nothing else to play cannot be played.
    {
        const std::string strTone = MakeClip("tone5.wav", "-f lavfi -i sine=f=440:r=44100:d=5 -c:a pcm_s16le");
        PlayerThread player(strTone);
        PT_CHECK(player.Join(10.0), "no return for sound only without a device");
        PT_CHECK(player.Log().Count(PlayEventOpened) == 0, "sound only opened without a device");
        PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "no finished event");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace

int main(int argc, char **argv)
{
    return RunCases(argc, argv,
                    {{"h264at25", CaseH264At25},
                     {"h264at30", CaseH264At30},
                     {"h264at1080p", CaseH264At1080p},
                     {"mjpeg", CaseMjpeg},
                     {"mp3", CaseMp3},
                     {"resume", CaseResumePaused},
                     {"nosound", CaseNoSoundDevice}});
}
