// Benchmark (not a CTest test): how long a seek takes, from the request to
// the picture at the target shown, with the player paused (dummy SDL
// drivers), next to ffmpeg decoding from the key frame before the same
// target to it ("ffmpeg -ss T -i clip -frames:v 1 -f null -") in the same
// run. Two clips are made: 1080p with key frames 10 s apart and 720p with key
// frames 2 s apart, 60 s at 25 fps each.
//   bench_seek [seeks]   (20 by default)
#include "playertestkit.h"
#include "video/playerrefresh.h"
#include "video/playerstate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

using namespace PlayerTestKit;

namespace {

const double kClipSeconds = 60.0;

// Wall seconds of one ffmpeg run to the picture at dTarget, or -1.
double FfmpegSeek(const std::string &strClip, double dTarget)
{
    char szTarget[32];
    std::snprintf(szTarget, sizeof(szTarget), "%.3f", dTarget);
    const double dStart = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-ss", szTarget, "-i",
               strClip.c_str(), "-frames:v", "1", "-f", "null", "-", (char *)nullptr);
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int iStatus = 0;
    if (waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        return -1;
    return NowSeconds() - dStart;
}

// Seconds from the seek request to the target's picture shown, or -1.
double PlayerSeek(double dTarget, double dDuration, int iFps)
{
    _PlayerStats stats;
    PlayerGetStats(&stats);
    const int iShown = stats.iPicturesShown;
    const double dStart = NowSeconds();
    PlayerSeekRatio(dTarget / dDuration);
    while (NowSeconds() - dStart < 10.0) {
        PlayerGetStats(&stats);
        VideoState *is = g_pVideoState.load();
        if (stats.iPicturesShown > iShown && std::fabs(stats.dPosition - dTarget) <= 1.0 / iFps + 1e-3 && is &&
            is->Paused)
            return NowSeconds() - dStart;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Run(const char *pszWhat, const std::string &strClip, int iWidth, int iHeight, int iSeeks, double dLimitRatio,
         double dLimitMs)
{
    if (strClip.empty()) {
        std::printf("%s: no clip\n", pszWhat);
        return;
    }
    std::mt19937 rng(20261231);
    std::uniform_real_distribution<double> pick(0.5, kClipSeconds - 1.0);
    std::vector<double> targets;
    for (int i = 0; i < iSeeks; ++i)
        targets.push_back(std::round(pick(rng) * 1000) / 1000);

    PlayerThread player(strClip, iWidth, iHeight);
    if (!player.Log().WaitForCount(PlayEventPosition, 3, 10.0)) {
        std::printf("%s: the player does not play\n", pszWhat);
        return;
    }
    double dStart = 0, dDuration = 0;
    PlayerOpenedTimes(&dStart, &dDuration);
    PlayerTogglePause();
    SleepMs(200);
    std::vector<double> ours, theirs;
    int iFailed = 0;
    for (double dTarget : targets) {
        const double dOurs = PlayerSeek(dTarget, dDuration, 25);
        const double dTheirs = FfmpegSeek(strClip, dTarget);
        if (dOurs < 0 || dTheirs < 0) {
            ++iFailed;
            continue;
        }
        ours.push_back(dOurs);
        theirs.push_back(dTheirs);
        std::printf("  %s seek to %6.3f s: player %6.1f ms, ffmpeg %6.1f ms\n", pszWhat, dTarget, dOurs * 1000,
                    dTheirs * 1000);
    }
    PlayerRequestQuit();
    player.Join(5.0);
    // ffmpeg's own start (open, probe, the first picture) for reference.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i)
        starts.push_back(FfmpegSeek(strClip, 0.0));
    const double dOurs = Median(ours), dTheirs = Median(theirs);
    const double dDecoding = dTheirs - Median(starts);
    std::printf("%s: ffmpeg's start to the first picture: median %.1f ms", pszWhat, Median(starts) * 1000);
    if (dDecoding > 0.01)
        std::printf("; ffmpeg less its start %.1f ms, the player's median / that %.2f", dDecoding * 1000,
                    dOurs / dDecoding);
    std::printf("\n");
    std::printf("%s: %zu seeks (%d failed); median player %.1f ms, ffmpeg %.1f ms, ratio %.2f", pszWhat, ours.size(),
                iFailed, dOurs * 1000, dTheirs * 1000, dOurs / dTheirs);
    if (dLimitRatio > 0)
        std::printf(" (goal <= %.2f: %s)", dLimitRatio, dOurs / dTheirs <= dLimitRatio ? "met" : "NOT met");
    if (dLimitMs > 0)
        std::printf(" (goal median <= %.0f ms: %s)", dLimitMs, dOurs * 1000 <= dLimitMs ? "met" : "NOT met");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    av_log_set_level(AV_LOG_ERROR);
    if (!freopen("/dev/null", "w", stderr))
        std::printf("standard error stays\n");
    const int iSeeks = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    std::printf("making the clips (60 s at 25 fps)...\n");
    std::fflush(stdout);
    const std::string str1080 =
        MakeClip("seek1080.mp4", "-f lavfi -i testsrc2=s=1920x1080:r=25:d=60 -f lavfi -i sine=f=440:r=32000:d=60 "
                                 "-c:v libx264 -preset veryfast -x264-params keyint=250:min-keyint=250:scenecut=0 "
                                 "-pix_fmt yuv420p -c:a aac -shortest");
    const std::string str720 =
        MakeClip("seek720.mp4", "-f lavfi -i testsrc2=s=1280x720:r=25:d=60 -f lavfi -i sine=f=440:r=32000:d=60 "
                                "-c:v libx264 -preset veryfast -x264-params keyint=50:min-keyint=50:scenecut=0 "
                                "-pix_fmt yuv420p -c:a aac -shortest");
    Run("1080p, key frames 10 s apart", str1080, 1920, 1080, iSeeks, 1.5, 0);
    Run("720p, key frames 2 s apart", str720, 1280, 720, iSeeks, 0, 100);
    return 0;
}
