// The player's interface and life: start-up, the calls of the GUI thread,
// and the orderly shutdown that ends every player with PlayEventFinished.
#include "video/playerengine.h"
#include "video/playerdisplay.h"
#include "video/playerrefresh.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <new>

#include <X11/Xlib.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

// Guards g_pVideoState and the fields below against the GUI thread's calls
// while the play thread starts or ends a player. Never held while a thread
// of the player is waited for.
static std::mutex s_mtxPlayer;
static int s_iActive = 0;        // a PlayerRun is between its start and its Finished event
static int s_iShuttingDown = 0;  // ShutdownPlayer has begun
static int s_iSdlUp = 0;         // SDL is initialised (its event queue exists)
static int s_iOpened = 0;        // the reader has opened the container
static double s_dStart = 0.0;    // container start, seconds
static double s_dDuration = 0.0; // container duration, seconds (large negative: unknown)
static int s_iVideoDriverSet = 0; // SDL_VIDEODRIVER=dummy was put there by the player
static PlayEventCallback s_pfnCallback = nullptr;
static void *s_pUser = nullptr;
static std::atomic<int> s_iQuitRequested{0};

// An X error in the video window (a window id that is not, or no longer,
// valid) must not end the process, as Xlib's default handler does: while a
// player draws into a window, such errors are logged once and ignored. SDL
// passes the errors it does not handle itself on to the handler it found.
static XErrorHandler s_pfnPreviousXError = nullptr;
static int s_iXErrorHandlerSet = 0;       // play thread only
static std::atomic<int> s_iXErrorLogged{0};

static int PlayerXErrorHandler(Display *, XErrorEvent *pError)
{
    if (!s_iXErrorLogged.exchange(1))
        av_log(NULL, AV_LOG_ERROR, "X error %d (request %d) in the video window; ignored\n",
               (int)pError->error_code, (int)pError->request_code);
    return 0;
}

static void SetXErrorHandler(unsigned long lWindowId)
{
    const char *pszDriver = getenv("SDL_VIDEODRIVER");
    if (!lWindowId || (pszDriver && strcmp(pszDriver, "x11") != 0))
        return;
    s_iXErrorLogged = 0;
    s_pfnPreviousXError = XSetErrorHandler(PlayerXErrorHandler);
    s_iXErrorHandlerSet = 1;
}

static void RestoreXErrorHandler()
{
    if (!s_iXErrorHandlerSet)
        return;
    XSetErrorHandler(s_pfnPreviousXError);
    s_pfnPreviousXError = nullptr;
    s_iXErrorHandlerSet = 0;
}

int PlayerQuitRequested()
{
    return s_iQuitRequested.load(std::memory_order_relaxed);
}

int PlayerOpenedTimes(double *pdStart, double *pdDuration)
{
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    if (!s_iOpened)
        return -1;
    *pdStart = s_dStart;
    *pdDuration = s_dDuration;
    return 0;
}

// Every event of the state passes here: the opened event (on the reader
// thread, where the container may be read) keeps the times a seek needs.
static int ForwardPlayerEvent(int iEvent, void *pData, void *pUser)
{
    VideoState *is = (VideoState *)pUser;
    if (iEvent == PlayEventOpened && is) {
        const double dStart = PlayerContainerStart(is);
        const double dDuration = PlayerContainerDuration(is);
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        s_dStart = dStart;
        s_dDuration = dDuration;
        s_iOpened = 1;
    }
    PlayEventCallback pfn = s_pfnCallback;
    if (pfn)
        pfn(iEvent, pData, s_pUser);
    return 0;
}

void PlayerGetStats(struct _PlayerStats *pStats)
{
    std::lock_guard<std::mutex> lock(g_mtxPlayerStats);
    *pStats = g_stPlayerStats;
}

void ShutdownPlayer(VideoState *is)
{
    {
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        s_iShuttingDown = 1;
        g_pVideoState = nullptr;
    }
    if (is)
        ClosePlayerState(is);
    fputs("\n", stdout);
    fflush(stdout);
    {
        // No event is pushed into SDL's queue once this is cleared.
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        s_iSdlUp = 0;
    }
    {
        std::lock_guard<std::mutex> lockSurface(g_mtxVideoSurface);
        g_pVideoSurface = nullptr; // SDL frees the screen surface itself
    }
    SDL_Quit(); // also after a failed start, which may leave parts of SDL running
    RestoreXErrorHandler();
}

static void PrepareVideoDriver(unsigned long lWindowId)
{
    if (lWindowId) {
        char szId[32];
        snprintf(szId, sizeof(szId), "%lu", lWindowId);
        setenv("SDL_WINDOWID", szId, 1);
        // Take back a dummy driver the player chose itself for an earlier run.
        const char *pszDriver = getenv("SDL_VIDEODRIVER");
        if (s_iVideoDriverSet && pszDriver && strcmp(pszDriver, "dummy") == 0)
            unsetenv("SDL_VIDEODRIVER");
        s_iVideoDriverSet = 0;
    } else {
        // No window to draw into: draw into memory only.
        unsetenv("SDL_WINDOWID");
        const char *pszDriver = getenv("SDL_VIDEODRIVER");
        if (!pszDriver || strcmp(pszDriver, "dummy") != 0) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            s_iVideoDriverSet = 1;
        }
    }
}

// The end of every PlayerRun: the player is gone, the caller learns it once.
static int FinishRun(int iResult)
{
    PlayEventCallback pfn;
    void *pUser;
    {
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        pfn = s_pfnCallback;
        pUser = s_pUser;
        s_pfnCallback = nullptr;
        s_pUser = nullptr;
        s_iActive = 0;
        s_iOpened = 0;
    }
    g_dStartPausedAt = NAN; // a start position not taken is not kept for the next run
    if (pfn)
        pfn(PlayEventFinished, nullptr, pUser);
    return iResult;
}

int PlayerRun(const char *pszFile, unsigned long lWindowId, int iWidth, int iHeight, PlayEventCallback pfnCallback,
              void *pUser)
{
    {
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        if (s_iActive) {
            // One player per process; this call plays nothing.
            if (pfnCallback)
                pfnCallback(PlayEventFinished, nullptr, pUser);
            return -1;
        }
        s_iActive = 1;
        s_iShuttingDown = 0;
        s_iOpened = 0;
        s_pfnCallback = pfnCallback;
        s_pUser = pUser;
        s_iQuitRequested.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(g_mtxPlayerStats);
        memset(&g_stPlayerStats, 0, sizeof(g_stPlayerStats));
        g_stPlayerStats.iShowMode = -1;
        g_stPlayerStats.dAvDiff = NAN;
        g_stPlayerStats.dPosition = NAN;
    }
    g_iDisplayShutdownRequest = 0;
    g_iPlayerFailed = 0;
    ResetRefreshState();

    // No network layer: the player opens local files only (the reader's
    // protocol whitelist is "file").
    PrepareVideoDriver(lWindowId);
    SetXErrorHandler(lWindowId);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE) != 0) {
        // Not a reason to end the process: the caller learns it from the result.
        av_log(NULL, AV_LOG_FATAL, "Could not initialize SDL - %s\n", SDL_GetError());
        av_log(NULL, AV_LOG_FATAL, "(Did you set the DISPLAY variable?)\n");
        ShutdownPlayer(nullptr);
        return FinishRun(-1);
    }
    // Without a sound device (none there, or none SDL can open) the pictures
    // play on their own clock: the reader leaves the sound out.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        av_log(NULL, AV_LOG_WARNING, "No sound device (%s): the sound is left out\n", SDL_GetError());
    {
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        s_iSdlUp = 1; // from now on a quit request can reach SDL's queue
    }
    g_iWindowWidth = iWidth;
    g_iWindowHeight = iHeight;

    // The video window takes no input of its own; pushed events still arrive.
    SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
    SDL_EventState(SDL_KEYDOWN, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_IGNORE);
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);

    PrepareFlushPacket();

    if (PlayerQuitRequested()) {
        ShutdownPlayer(nullptr);
        return FinishRun(0);
    }
    VideoState *is = OpenPlayerState(pszFile ? pszFile : "", ForwardPlayerEvent, nullptr);
    if (!is) {
        av_log(NULL, AV_LOG_FATAL, "Failed to initialize VideoState!\n");
        ShutdownPlayer(nullptr);
        return FinishRun(-1);
    }
    {
        std::lock_guard<std::mutex> lock(s_mtxPlayer);
        g_pVideoState = is;
    }
    RunEventLoop(is);
    return FinishRun(g_iPlayerFailed ? -1 : 0);
}

void PlayerTogglePause(void)
{
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    if (!g_pVideoState || s_iShuttingDown || !s_iSdlUp)
        return;
    // The toggle moves the picture timer: it runs on the play thread.
    PushStateEvent(PlayerEventTogglePause, g_pVideoState);
}

int PlayerRequestQuit(void)
{
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    if (!s_iActive || s_iShuttingDown)
        return -1;
    // The flag ends the player even when the key is lost: pushed before SDL
    // runs, or dropped while SDL discards the key events of the window.
    s_iQuitRequested.store(1);
    if (!s_iSdlUp)
        return 0;
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_ESCAPE;
    return PushLoopEvent(&event);
}

int PlayerQuitWasRequested(void)
{
    return s_iQuitRequested.load();
}

void PlayerSeekRatio(double dFraction)
{
    if (!std::isfinite(dFraction))
        return;
    dFraction = FFMIN(1.0, FFMAX(0.0, dFraction));
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    VideoState *is = g_pVideoState;
    if (!is || s_iShuttingDown || !s_iOpened || !(s_dDuration > 0.0))
        return;
    const double dTarget = (s_dStart + dFraction * s_dDuration) * 1000000.0;
    RequestSeek(is, (int64_t)dTarget, 0, 0);
}

void PlayerStartPausedAt(double dSeconds)
{
    g_dStartPausedAt = std::isfinite(dSeconds) && dSeconds >= 0.0 ? dSeconds : NAN;
}

void PlayerSetVolume(int iVolume)
{
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    if (s_iShuttingDown && s_iActive)
        return;
    g_iMixVolume = iVolume;
}

// Events for the play thread's loop, pushed while SDL's queue exists. They may
// arrive before the loop runs (the reader still opening): they wait there.
static void PushWindowEvent(Uint8 uType, int iWidth, int iHeight)
{
    std::lock_guard<std::mutex> lock(s_mtxPlayer);
    if (!s_iActive || s_iShuttingDown || !s_iSdlUp)
        return;
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = uType;
    if (uType == SDL_VIDEORESIZE) {
        event.resize.w = iWidth;
        event.resize.h = iHeight;
    }
    PushLoopEvent(&event);
}

void PlayerResizeWindow(int iWidth, int iHeight)
{
    if (iWidth <= 0 || iHeight <= 0)
        return;
    PushWindowEvent(SDL_VIDEORESIZE, iWidth, iHeight);
}

void PlayerExposeWindow(void)
{
    PushWindowEvent(SDL_VIDEOEXPOSE, 0, 0);
}
