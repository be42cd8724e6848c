#include "video/videoplayercalls.h"

#include <atomic>

namespace {

const VideoPlayerCalls s_libraryCalls = {PlayerRun,          PlayerTogglePause,      PlayerRequestQuit,
                                         PlayerQuitWasRequested, PlayerSeekRatio, PlayerSetVolume,
                                         PlayerResizeWindow, PlayerExposeWindow, PlayerGetStats,
                                         PlayerStartPausedAt};

// Read on the play thread as well (Run).
std::atomic<const VideoPlayerCalls *> s_pCalls{&s_libraryCalls};

} // namespace

const VideoPlayerCalls &PanelPlayer()
{
    return *s_pCalls.load();
}

void SetPanelPlayerCalls(const VideoPlayerCalls *pCalls)
{
    s_pCalls.store(pCalls ? pCalls : &s_libraryCalls);
}
