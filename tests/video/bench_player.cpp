// Benchmark (not a CTest test): CPU seconds per media second of playing an
// H.264 clip with the player (dummy SDL drivers), next to decoding the same
// clip with ffmpeg and converting it to the display's format
// ("ffmpeg -i clip -vf format=bgra -f null -") in the same run.
//   bench_player [clip | 720 | 1080] [WxH]   (without a clip a 10 s 30 fps one
//   is made, 1280x720 unless 1080 is given; the surface has the clip's size
//   unless WxH is given)
#include "playertestkit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace PlayerTestKit;

namespace {

double CpuSeconds(const rusage &ru)
{
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

double SelfCpu()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return CpuSeconds(ru);
}

// CPU seconds of one ffmpeg decode of the clip, or -1.
double FfmpegCpu(const std::string &strClip)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", strClip.c_str(), "-vf",
               "format=bgra", "-f", "null", "-", (char *)nullptr);
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int iStatus = 0;
    rusage ru;
    if (wait4(pid, &iStatus, 0, &ru) != pid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return -1;
    return CpuSeconds(ru);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    av_log_set_level(AV_LOG_ERROR);
    std::string strClip = argc > 1 ? argv[1] : std::string();
    const bool b1080 = strClip == "1080";
    int iWidth = 1280, iHeight = 720;
    if (strClip == "720" || b1080)
        strClip.clear();
    // The tone is at 32 kHz: SDL's dummy audio device waits for each buffer
    // in whole milliseconds, so at 48 kHz it takes its 2048 samples (42.67 ms)
    // every 42 ms and its clock runs about 1.5 % fast; the pictures, which
    // follow that clock, then have to skip one every few seconds whatever the
    // display costs. 2048 samples at 32 kHz last 64 ms exactly. The rate of
    // the audio clock is printed below.
    if (b1080) {
        iWidth = 1920;
        iHeight = 1080;
        std::fprintf(stderr, "making a 10 s 1920x1080 H.264 clip...\n");
        strClip = MakeClip("bench1080p32k.mp4", "-f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -f lavfi "
                                                "-i sine=f=440:r=32000:d=10 -c:v libx264 -preset medium "
                                                "-pix_fmt yuv420p -c:a aac -shortest");
    } else if (strClip.empty()) {
        std::fprintf(stderr, "making a 10 s 1280x720 H.264 clip...\n");
        strClip = MakeClip("bench720p32k.mp4", "-f lavfi -i testsrc2=s=1280x720:r=30:d=10 -f lavfi "
                                               "-i sine=f=440:r=32000:d=10 -c:v libx264 -preset medium "
                                               "-pix_fmt yuv420p -c:a aac -shortest");
    }
    if (strClip.empty())
        return 1;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &iWidth, &iHeight) != 2 || iWidth <= 0 || iHeight <= 0)) {
        std::fprintf(stderr, "the surface size is WxH, e.g. 1280x720\n");
        return 1;
    }

    const double dFfmpeg = FfmpegCpu(strClip);

    const double dCpuStart = SelfCpu();
    const double dWallStart = NowSeconds();
    double dDuration = 0;
    int iPictures = 0, iEarlyDrops = 0, iLateDrops = 0;
    double dAvDiff = 0, dClockRate = 0;
    {
        PlayerThread player(strClip, iWidth, iHeight);
        EventLog &log = player.Log();
        if (!log.WaitForCount(PlayEventOpened, 1, 10.0)) {
            std::fprintf(stderr, "the clip did not open\n");
            return 1;
        }
        for (const Event &ev : log.Events())
            if (ev.iCode == PlayEventOpened)
                dDuration = ev.dB;
        // Play to the end, then quit.
        log.WaitFor(
            [&](const std::vector<Event> &evs) {
                for (const Event &ev : evs)
                    if (ev.iCode == PlayEventPosition && ev.dA >= dDuration - 0.15)
                        return true;
                return false;
            },
            dDuration + 10.0);
        _PlayerStats stats;
        PlayerGetStats(&stats);
        iPictures = stats.iPicturesShown;
        iEarlyDrops = stats.iEarlyDrops;
        iLateDrops = stats.iLateDrops;
        dAvDiff = stats.dAvDiff;
        // The master (audio) clock against the wall clock, from the first
        // position past 1 s to the last one.
        const Event *pFirst = nullptr, *pLast = nullptr;
        const std::vector<Event> events = log.Events();
        for (const Event &ev : events) {
            if (ev.iCode != PlayEventPosition || ev.dA < 1.0)
                continue;
            if (!pFirst)
                pFirst = &ev;
            pLast = &ev;
        }
        if (pFirst && pLast && pLast->dWall > pFirst->dWall)
            dClockRate = (pLast->dA - pFirst->dA) / (pLast->dWall - pFirst->dWall);
        PlayerRequestQuit();
        player.Join(5.0);
    }
    const double dPlayer = SelfCpu() - dCpuStart;
    const double dWall = NowSeconds() - dWallStart;

    std::printf("clip: %s (%.2f s of media) into a %dx%d surface\n", strClip.c_str(), dDuration, iWidth, iHeight);
    std::printf("player: %.3f CPU s over %.2f s wall, %.3f CPU s per media s; %d pictures shown, %d dropped "
                "(%d by the decoder, %d by the refresh)\n",
                dPlayer, dWall, dPlayer / dDuration, iPictures, iEarlyDrops + iLateDrops, iEarlyDrops, iLateDrops);
    std::printf("audio - video at the end: %.3f s; audio clock %.4f x the wall clock\n", dAvDiff, dClockRate);
    std::printf("ffmpeg -vf format=bgra -f null: %.3f CPU s, %.3f CPU s per media s\n", dFfmpeg, dFfmpeg / dDuration);
    if (dFfmpeg > 0)
        std::printf("ratio player / ffmpeg: %.2f\n", dPlayer / dFfmpeg);
    return 0;
}
