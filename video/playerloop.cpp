// The player's event loop on the play thread: SDL events are its only
// command channel; while none is pending it drives the picture refresh.
#include "video/playerdisplay.h"
#include "video/playerengine.h"
#include "video/playerrefresh.h"

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>

// Starting value of each wait. WaitEventWithRefresh hands it to RefreshPicture, which may change
// it; while nothing is drawn the loop sleeps the full 10 ms.
static const double kRefreshInterval = 0.01; // seconds

static std::mutex s_mtxWake;
static std::condition_variable s_cvWake;
// Guarded by s_mtxWake. It keeps a push that comes before the wait from being lost. Several pushes
// may share one wake, as the queue is polled again afterwards.
static bool s_bWake = false; // an event was pushed since the last wait

void WakeEventLoop()
{
    {
        std::lock_guard<std::mutex> lock(s_mtxWake);
        s_bWake = true;
    }
    s_cvWake.notify_one();
}

// Push first, then wake: the other way round the loop could find the queue empty and sleep again.
// It wakes even when SDL refuses the event, so that the quit flag is still noticed soon.
int PushLoopEvent(SDL_Event *pEvent)
{
    const int iRet = SDL_PushEvent(pEvent);
    WakeEventLoop();
    return iRet;
}

void PushStateEvent(Uint32 uType, VideoState *is)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = uType;
    event.user.data1 = is;
    PushLoopEvent(&event);
}

// Sleeps until the next refresh is due or an event was pushed.
static void WaitForRefreshOrEvent(double dSeconds)
{
    std::unique_lock<std::mutex> lock(s_mtxWake);
    s_cvWake.wait_for(lock, std::chrono::duration<double>(dSeconds), [] { return s_bWake; });
    s_bWake = false;
}

// Gives 0 with an event, or -1 once the queue is empty and a quit flag is set. The first pass
// refreshes without sleeping, since dRemaining starts at 0.
int WaitEventWithRefresh(VideoState *is, SDL_Event *pEvent)
{
    double dRemaining = 0.0;
    SDL_PumpEvents();
    while (SDL_PeepEvents(pEvent, 1, SDL_GETEVENT, SDL_ALLEVENTS) != 1) {
        if (PlayerQuitRequested() || g_iDisplayShutdownRequest)
            return -1;
        if (dRemaining > 0.0)
            WaitForRefreshOrEvent(dRemaining);
        dRemaining = kRefreshInterval;
        // ShowMode stays ShowModeNone while the reader is still opening streams, so nothing is
        // drawn before then. A paused player draws only when ForceRefresh asks for it.
        if (is->ShowMode != ShowModeNone && (!is->Paused || is->ForceRefresh))
            RefreshPicture(is, &dRemaining);
        SDL_PumpEvents();
    }
    return 0;
}

static void ResizeVideo(VideoState *is, int iWidth, int iHeight, int *piEnd)
{
    if (SetPlayerVideoMode(is, FFMIN(16383, iWidth), iHeight) < 0) {
        av_log(NULL, AV_LOG_FATAL, "Failed to set video mode\n");
        *piEnd = 1;
        return;
    }
    g_iWindowWidth = is->Width;
    g_iWindowHeight = is->Height;
    is->ForceRefresh = 1;
}

void RunEventLoop(VideoState *is)
{
    for (;;) {
        SDL_Event event;
        int iEnd = WaitEventWithRefresh(is, &event) < 0;
        if (!iEnd) {
            switch (event.type) {
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_ESCAPE)
                    iEnd = 1;
                break;
            case SDL_QUIT:
            case PlayerEventQuit:
                iEnd = 1;
                break;
            case SDL_VIDEORESIZE:
                ResizeVideo(is, event.resize.w, event.resize.h, &iEnd);
                break;
            case SDL_VIDEOEXPOSE:
                is->ForceRefresh = 1;
                break;
            case PlayerEventAllocOverlay:
                AllocPictureOverlay(is);
                break;
            case PlayerEventTogglePause:
                TogglePause(is);
                break;
            default:
                break;
            }
        }
        // Looked at after each event too, so a quit request need not wait behind a filled queue.
        // ShutdownPlayer closes the state; is must not be used after this.
        if (iEnd || PlayerQuitRequested() || g_iDisplayShutdownRequest) {
            ShutdownPlayer(is);
            return;
        }
    }
}
