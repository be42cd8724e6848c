/*
 * Runs player test cases one after another and gives them what they need: generated clips,
 * captured frames and audio, counted library errors, and a player on its own thread. A case
 * usually makes a clip once in a shared temporary directory, starts a PlayerThread on it, and
 * waits on the EventLog that the player's callback fills. Event times and thread times come from
 * the same steady clock, so they can be subtracted. The log counter, the audio environment and the
 * failure count are process-wide, so cases must not overlap.
 */
#include "playertestkit.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace PlayerTestKit {

// RunCases compares this before and after a case, so it must only grow: 2 before and 3 after marks
// that case as failed.
int g_iFailures = 0;

// The steady clock doesn't jump when the system time is set, but its zero point is arbitrary, so
// only differences mean anything.
double NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int iMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(iMs));
}

static std::string s_strClipDir;

static void RemoveClipDir()
{
    if (!s_strClipDir.empty()) {
        std::string strCmd = "rm -rf '" + s_strClipDir + "'";
        if (std::system(strCmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", s_strClipDir.c_str());
    }
}

const std::string &ClipDir()
{
    // The directory is made on first use and removed at exit. If mkdtemp fails the string stays
    // empty, so the next call tries again.
    if (s_strClipDir.empty()) {
        const char *pszTmp = getenv("TMPDIR");
        std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/zelvoplayer-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer
        // ending in a null byte.
        std::vector<char> buf(strTemplate.begin(), strTemplate.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {
            s_strClipDir = buf.data();
            std::atexit(RemoveClipDir);
        }
    }
    return s_strClipDir;
}

std::string MakeClip(const std::string &strName, const std::string &strArgs)
{
    const std::string strPath = ClipDir() + "/" + strName;
    // Clips are reused by name alone, so different arguments need a different name. Otherwise the
    // second caller gets the first clip.
    if (access(strPath.c_str(), R_OK) == 0)
        return strPath;
    // The shell splits strArgs into words, so callers quote inside it themselves. An empty result
    // means ffmpeg failed.
    const std::string strCmd = "ffmpeg -nostdin -y -hide_banner -loglevel error " + strArgs + " '" + strPath + "'";
    if (std::system(strCmd.c_str()) != 0) {
        std::fprintf(stderr, "clip failed: %s\n", strCmd.c_str());
        return std::string();
    }
    return strPath;
}

std::string MakeNumberedClip(const std::string &strName, const std::string &strSize, int iFps, int iSeconds,
                             const std::string &strVideo, int iRate)
{
    char szArgs[1024];
    std::string strArgs = "-f lavfi -i \"" + NumberedPictures(iFps, iSeconds, strSize) + "\" ";
    // A positive rate adds a 1000 Hz beep in the first 0.05 s of each second. At 48000 samples per
    // second that is 2400 samples of tone, then silence. Zero or less gives a clip without sound.
    if (iRate > 0) {
        std::snprintf(szArgs, sizeof(szArgs),
                      "-f lavfi -i \"aevalsrc='if(lt(mod(t\\,1)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0)':s=%d:d=%d\" ",
                      iRate, iSeconds);
        strArgs += szArgs;
    }
    strArgs += strVideo;
    if (iRate > 0)
        strArgs += " -shortest";
    return MakeClip(strName, strArgs);
}

int FrameNumberOf(const uint32_t *pPixels, int iWidth, int iHeight)
{
    if (!pPixels || iWidth < 12 || iHeight < 1)
        return -1;
    // Reads the middle row only, with rows packed at iWidth pixels: for a height of 480 it starts
    // at pixel 240 * iWidth.
    return FrameNumberOfRow(pPixels + (iHeight / 2) * iWidth, iWidth);
}

int ShownFrameNumber()
{
    // The buffer is kept between calls and shared, so call this from one thread at a time. It
    // holds 2073600 pixels.
    static std::vector<uint32_t> s_pixels(1920 * 1080);
    int iWidth = 0, iHeight = 0;
    if (PlayerCaptureSurface(s_pixels.data(), (int)s_pixels.size(), &iWidth, &iHeight) != 0)
        return -1;
    return FrameNumberOf(s_pixels.data(), iWidth, iHeight);
}

void UseDiskAudio(const std::string &strFile, int iDelayMs)
{
    // Removes an earlier recording so that old samples can't be taken for new ones. SDL reads
    // these variables when it opens audio, so set them before the player starts.
    unlink(strFile.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", strFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(iDelayMs).c_str(), 1);
}

void RestoreDummyAudio()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

std::vector<int16_t> ReadSamples(const std::string &strFile)
{
    std::vector<int16_t> v;
    FILE *pFile = std::fopen(strFile.c_str(), "rb");
    if (!pFile)
        return v;
    int16_t aBlock[4096];
    size_t n;
    // fread counts whole samples, so an odd last byte is dropped. A missing file gives the same
    // empty vector as an empty one.
    while ((n = std::fread(aBlock, sizeof(int16_t), 4096, pFile)) > 0)
        v.insert(v.end(), aBlock, aBlock + n);
    std::fclose(pFile);
    return v;
}

long FileSize(const std::string &strFile)
{
    struct stat st;
    return stat(strFile.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

namespace {
std::mutex s_mtxLogCount;
int s_iLoggedErrors = 0;
std::string s_strFirstError;

void CountingLogCallback(void *pContext, int iLevel, const char *pszFormat, va_list args)
{
    // Lower levels are more severe in libavutil, so fatal messages count too and warnings don't.
    if (iLevel <= AV_LOG_ERROR) {
        char szLine[512];
        va_list copy;
        // Formatting uses up an argument list, and the default callback below still needs the
        // original.
        va_copy(copy, args);
        std::vsnprintf(szLine, sizeof(szLine), pszFormat, copy);
        va_end(copy);
        std::lock_guard<std::mutex> lock(s_mtxLogCount);
        if (s_iLoggedErrors++ == 0)
            s_strFirstError = szLine;
    }
    av_log_default_callback(pContext, iLevel, pszFormat, args);
}
} // namespace

// The count and first message are shared by all instances, so keep one alive at a time: a second
// would clear the first one's count, and its destructor would stop the counting.
ErrorLogCounter::ErrorLogCounter()
{
    std::lock_guard<std::mutex> lock(s_mtxLogCount);
    s_iLoggedErrors = 0;
    s_strFirstError.clear();
    av_log_set_callback(CountingLogCallback);
}

ErrorLogCounter::~ErrorLogCounter()
{
    av_log_set_callback(av_log_default_callback);
}

int ErrorLogCounter::Count() const
{
    std::lock_guard<std::mutex> lock(s_mtxLogCount);
    return s_iLoggedErrors;
}

std::string ErrorLogCounter::First() const
{
    std::lock_guard<std::mutex> lock(s_mtxLogCount);
    return s_strFirstError;
}

int EventLog::Callback(int iCode, void *pData, void *pUser)
{
    EventLog *pLog = static_cast<EventLog *>(pUser);
    Event ev;
    ev.iCode = iCode;
    // A non-null pData must point to at least two doubles; events without data are stored as
    // zeros.
    ev.dA = pData ? static_cast<double *>(pData)[0] : 0.0;
    ev.dB = pData ? static_cast<double *>(pData)[1] : 0.0;
    ev.dWall = NowSeconds();
    {
        std::lock_guard<std::mutex> lock(pLog->m_mtx);
        pLog->m_events.push_back(ev);
    }
    pLog->m_cv.notify_all();
    return 0;
}

std::vector<Event> EventLog::Events()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_events;
}

int EventLog::Count(int iCode)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    int n = 0;
    for (const Event &ev : m_events)
        n += ev.iCode == iCode;
    return n;
}

bool EventLog::WaitFor(const std::function<bool(const std::vector<Event> &)> &pred, double dSeconds)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // The predicate runs with m_mtx held, so it must not call Events, Count or LastPosition, which
    // would deadlock. It is tested before waiting, so events already logged count at once.
    return m_cv.wait_for(lock, std::chrono::duration<double>(dSeconds), [&] { return pred(m_events); });
}

bool EventLog::WaitForCount(int iCode, int iCount, double dSeconds)
{
    return WaitFor(
        [&](const std::vector<Event> &evs) {
            // Counts from the start of the log: with two such events logged, asking for three
            // waits for one more.
            int n = 0;
            for (const Event &ev : evs)
                n += ev.iCode == iCode;
            return n >= iCount;
        },
        dSeconds);
}

double EventLog::LastPosition()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
        if (it->iCode == PlayEventPosition)
            return it->dA;
    return -1.0;
}

PlayerThread::PlayerThread(const std::string &strFile, int iWidth, int iHeight, unsigned long lWindow)
    : m_strFile(strFile)
{
    m_dStarted = NowSeconds();
    // The thread uses m_strFile and m_log in place, so this object must outlive it; the destructor
    // sees to that.
    m_thread = std::thread([this, iWidth, iHeight, lWindow] {
        const int iResult = PlayerRun(m_strFile.c_str(), lWindow, iWidth, iHeight, &EventLog::Callback, &m_log);
        std::lock_guard<std::mutex> lock(m_mtx);
        m_iResult = iResult;
        m_dReturned = NowSeconds();
        m_bDone = true;
        m_cv.notify_all();
    });
}

PlayerThread::~PlayerThread()
{
    if (!Join(0.0)) {
        // Never leave a player behind a failed case.
        while (!Join(0.05))
            PlayerRequestQuit();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool PlayerThread::Join(double dSeconds)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // Waits for the done flag, not the thread itself, so it can be called repeatedly. Result and
    // ReturnTime are meaningful once it returns true.
    return m_cv.wait_for(lock, std::chrono::duration<double>(dSeconds), [this] { return m_bDone; });
}

int PlayerThread::Result()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_iResult;
}

double PlayerThread::ReturnTime()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_dReturned;
}

bool RequestQuitWhenRunning(double dSeconds)
{
    const double dEnd = NowSeconds() + dSeconds;
    // A request can be refused while no player is running yet, hence the retries. The deadline is
    // checked after a refusal, so at least one request is made.
    while (PlayerRequestQuit() != 0) {
        if (NowSeconds() > dEnd)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The player must never end the process: an exit from inside a case (even
// with status 0) fails the run.
static const char *s_pszRunningCase = nullptr;

static void CheckNoExitInCase()
{
    if (s_pszRunningCase) {
        std::fprintf(stderr, "FAIL %s: the process was ended inside the case\n", s_pszRunningCase);
        std::fflush(stderr);
        // Exit handlers are already running here, so _exit is used to force status 3. A clip
        // directory first made inside a case is gone by now, as handlers run in reverse order of
        // registration.
        _exit(3);
    }
}

int RunCases(int argc, char **argv, const std::vector<Case> &cases)
{
    std::atexit(CheckNoExitInCase);
    av_log_set_level(getenv("ZELVO_PLAYER_LOG") ? AV_LOG_INFO : AV_LOG_ERROR);
    // Without a sound card or display: SDL's dummy drivers (kept when set).
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Status lines end with a line end on standard output; keep it quiet.
    if (!getenv("ZELVO_PLAYER_LOG") && !freopen("/dev/null", "w", stdout))
        std::fprintf(stderr, "could not silence standard output\n");
    int iRan = 0;
    for (const Case &c : cases) {
        if (argc > 1 && std::strcmp(argv[1], c.pszName) != 0)
            continue;
        const int iBefore = g_iFailures;
        const double dStart = NowSeconds();
        s_pszRunningCase = c.pszName;
        c.pfn();
        s_pszRunningCase = nullptr;
        std::fprintf(stderr, "%s %s (%.1f s)\n", g_iFailures == iBefore ? "PASS" : "FAIL", c.pszName,
                     NowSeconds() - dStart);
        ++iRan;
    }
    // Returns 2 when no case ran, 1 when any check failed and 0 otherwise, so a mistyped case name
    // can't pass.
    if (iRan == 0) {
        std::fprintf(stderr, "no case named %s\n", argc > 1 ? argv[1] : "");
        return 2;
    }
    return g_iFailures ? 1 : 0;
}

} // namespace PlayerTestKit
