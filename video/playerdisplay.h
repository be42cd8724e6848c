// Picture display of the player: the SDL video surface, the YV12 picture
// overlays, subtitles blended into them and the audio display.
// Everything here runs on the play thread, except QueuePicture (video
// decoder thread), which hands the overlay creation to the play thread.
#ifndef ZELVO_VIDEO_PLAYERDISPLAY_H
#define ZELVO_VIDEO_PLAYERDISPLAY_H

#include "video/playerstate.h"
#include "video/playerclock.h"
#include "video/playerqueue.h"

#include <atomic>
#include <mutex>

#include <SDL/SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

// SDL user events of the player.
enum
{
    PlayerEventAllocOverlay = SDL_USEREVENT,      // 24: make the overlay of the write slot
    PlayerEventTogglePause = SDL_USEREVENT + 1,   // 25: pause or resume (from the GUI thread)
    PlayerEventQuit = SDL_USEREVENT + 2           // 26: quit after a failure (reader, video thread)
};

// The video surface; changed only on the play thread with g_mtxVideoSurface
// held (PlayerCaptureSurface reads it from other threads).
extern SDL_Surface *g_pVideoSurface;
extern std::mutex g_mtxVideoSurface;

// Set when the display met a fatal error: the event loop shuts the player down
// at its next pass. g_iPlayerFailed makes PlayerRun report -1.
extern std::atomic<int> g_iDisplayShutdownRequest;
extern std::atomic<int> g_iPlayerFailed;

// Counters behind PlayerGetStats, changed with g_mtxPlayerStats held.
extern struct _PlayerStats g_stPlayerStats;
extern std::mutex g_mtxPlayerStats;

// Surface flags of every video mode (hardware surface, asynchronous blit,
// hardware acceleration, resizable).
enum { PlayerVideoModeFlags = 0x115 };

// Asks for the video surface of the window size (or the default size), sized
// after the picture slot when one is given. 0, or -1 after a fatal error.
int OpenVideoWindow(VideoState *is, int iForce, _FrameSlot *pSlot);
// Sets the video mode for iWidth x iHeight; -1 when SDL refuses.
int SetPlayerVideoMode(VideoState *is, int iWidth, int iHeight);
void SetDefaultWindowSize(int iWidth, int iHeight, AVRational sar);
void AllocPictureOverlay(VideoState *is);
// Without a hardware overlay: scales and converts the picture into the
// surface's own pixel format at the size it is shown at (decoder thread).
void PrepareSurfacePicture(VideoState *is, _FrameSlot *pSlot, AVFrame *pFrame);
int QueuePicture(VideoState *is, AVFrame *pFrame, double dPts, double dDuration, int64_t llPos, int iSerial);
void DisplayPicture(VideoState *is);
void DisplayVideoImage(VideoState *is);
void DisplayAudioWave(VideoState *is);

// Where a picture of iPicWidth x iPicHeight with the sample aspect sar is shown
// inside the area: the display aspect kept, centred, even sizes.
void CalcDisplayRect(SDL_Rect *pRect, int iAreaX, int iAreaY, int iAreaWidth, int iAreaHeight,
                     int iPicWidth, int iPicHeight, AVRational sar);
void FillRect(SDL_Surface *pScreen, int x, int y, int w, int h, Uint32 uColor, int iUpdate);
void FillBorder(SDL_Surface *pScreen, int iAreaX, int iAreaY, int iAreaWidth, int iAreaHeight,
                const SDL_Rect *pPicture, Uint32 uColor, int iUpdate);

// A YV12 picture as three planes: Y, U, V.
struct _YuvPlanes
{
    uint8_t *data[3];
    int linesize[3];
};
// Blends one palette bitmap of a subtitle (palette entries already YUVA) into
// the picture of iWidth x iHeight.
void BlendSubtitleRect(_YuvPlanes *pDst, const AVSubtitleRect *pRect, int iWidth, int iHeight);
// Repeats the last pixel of each row into the padding after it, so scaling
// hardware that reads one pixel beyond the width sees no garbage.
void DuplicateRightBorder(SDL_Overlay *pOverlay);

#endif
