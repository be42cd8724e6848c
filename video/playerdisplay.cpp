// Picture display: the video surface, picture overlays, subtitle blending and
// the audio display (oscilloscope or scrolling spectrum).
#include "video/playerdisplay.h"
#include "video/playerengine.h"
#include "video/playerrefresh.h"

#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avfft.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

// Turns decoded frames and audio samples into pixels on one SDL surface, with the work split
// between the video decoder thread and the play thread. QueuePicture takes a free ring slot, has
// the play thread make its overlay through an event, then converts the frame into the slot's
// surface copy, its overlay, or both, and pushes it. DisplayPicture opens the window if needed and
// shows either the slot at the ring's read side, with a due subtitle blended in, or the audio
// display. g_mtxVideoSurface guards the surface between the threads, and the slot's Allocated flag
// is handed over under the ring's mutex. After a fatal display error g_iDisplayShutdownRequest
// makes allocation and display return at once.
SDL_Surface *g_pVideoSurface = nullptr;
std::mutex g_mtxVideoSurface;
std::atomic<int> g_iDisplayShutdownRequest{0};
std::atomic<int> g_iPlayerFailed{0};
struct _PlayerStats g_stPlayerStats;
// Where both locks are needed, this one is taken while g_mtxVideoSurface is already held. Code
// that took them the other way round could deadlock with the display functions.
std::mutex g_mtxPlayerStats;

static const int kMaxWindowWidth = 16383;
static const int kScalerFlags = SWS_BICUBIC; // 4
// Into the surface's format at the shown size: bilinear is as sharp as SDL's
// own stretch of the overlay and costs much less than bicubic at 1080p.
static const int kDisplayScalerFlags = SWS_BILINEAR;

// Fits by height first and falls back to the width when the result is too wide. A 720x576 picture
// with sar 16:15 has aspect 1.333: in an area of 1280x720 it becomes 960x720, and in one of
// 800x720 the 960 does not fit, so it becomes 800x600. Computed sides are rounded to even numbers;
// a side taken from the area stays as it is.
static void CalcDisplaySize(int iAreaWidth, int iAreaHeight, int iPicWidth, int iPicHeight, AVRational sar,
                            int *piWidth, int *piHeight)
{
    // An unknown aspect arrives as 0/x and would give a zero width, so it counts as square pixels,
    // as does a negative one.
    float fAspect = sar.num == 0 ? 0.0f : (float)av_q2d(sar);
    if (fAspect <= 0.0f)
        fAspect = 1.0f;
    if (iPicHeight > 0)
        fAspect *= (float)iPicWidth / (float)iPicHeight;
    int iHeight = iAreaHeight;
    int iWidth = (int)lrint(iHeight * fAspect) & ~1;
    if (iWidth > iAreaWidth) {
        iWidth = iAreaWidth;
        iHeight = (int)lrint(iWidth / fAspect) & ~1;
    }
    *piWidth = iWidth;
    *piHeight = iHeight;
}

void CalcDisplayRect(SDL_Rect *pRect, int iAreaX, int iAreaY, int iAreaWidth, int iAreaHeight, int iPicWidth,
                     int iPicHeight, AVRational sar)
{
    int iWidth = 0, iHeight = 0;
    CalcDisplaySize(iAreaWidth, iAreaHeight, iPicWidth, iPicHeight, sar, &iWidth, &iHeight);
    // SDL_Rect holds 16-bit fields, hence the casts. The size is at least 1x1, so a very narrow
    // area still gives a rectangle that is not empty.
    pRect->x = (Sint16)(iAreaX + (iAreaWidth - iWidth) / 2);
    pRect->y = (Sint16)(iAreaY + (iAreaHeight - iHeight) / 2);
    pRect->w = (Uint16)FFMAX(iWidth, 1);
    pRect->h = (Uint16)FFMAX(iHeight, 1);
}

void SetDefaultWindowSize(int iWidth, int iHeight, AVRational sar)
{
    int iW = 0, iH = 0;
    // With INT_MAX as the area width the height always decides: 720x576 at sar 16:15 gives a
    // default window of 768x576.
    CalcDisplaySize(INT_MAX, iHeight, iWidth, iHeight, sar, &iW, &iH);
    g_iDefaultWidth = FFMAX(iW, 1);
    g_iDefaultHeight = FFMAX(iH, 1);
}

void FillRect(SDL_Surface *pScreen, int x, int y, int w, int h, Uint32 uColor, int iUpdate)
{
    if (!pScreen)
        return;
    SDL_Rect rect;
    rect.x = (Sint16)x;
    rect.y = (Sint16)y;
    // A negative size would wrap to a huge value in the unsigned 16-bit field, so it becomes 0 and
    // nothing is filled.
    rect.w = (Uint16)FFMAX(w, 0);
    rect.h = (Uint16)FFMAX(h, 0);
    SDL_FillRect(pScreen, &rect, uColor);
    // SDL_UpdateRect treats four zeros as a request to refresh the whole screen, so empty
    // rectangles must not reach it.
    if (iUpdate && w > 0 && h > 0)
        SDL_UpdateRect(pScreen, x, y, w, h);
}

void FillBorder(SDL_Surface *pScreen, int iAreaX, int iAreaY, int iAreaWidth, int iAreaHeight,
                const SDL_Rect *pPicture, Uint32 uColor, int iUpdate)
{
    const int iLeft = FFMAX(0, pPicture->x);
    const int iRight = FFMAX(0, iAreaWidth - (pPicture->x + pPicture->w));
    const int iTop = FFMAX(0, pPicture->y);
    const int iBottom = FFMAX(0, iAreaHeight - (pPicture->y + pPicture->h));
    // The side strips take the full height, and the top and bottom strips only the width between
    // them, so no pixel is painted twice. A 960x720 picture at x 160 in a 1280x720 area at the
    // origin gives two strips 160 wide and two of zero height.
    const int iMiddle = iAreaWidth - iRight - iLeft;
    FillRect(pScreen, iAreaX, iAreaY, iLeft, iAreaHeight, uColor, iUpdate);
    FillRect(pScreen, iAreaX + iAreaWidth - iRight, iAreaY, iRight, iAreaHeight, uColor, iUpdate);
    FillRect(pScreen, iAreaX + iLeft, iAreaY, iMiddle, iTop, uColor, iUpdate);
    FillRect(pScreen, iAreaX + iLeft, iAreaY + iAreaHeight - iBottom, iMiddle, iBottom, uColor, iUpdate);
}

// The surface of the current video mode; forgets one that SDL has dropped
// (SDL was quit and started again).
static SDL_Surface *CurrentSurface()
{
    // The lock is released on return, and std::mutex is not recursive: callers must not hold
    // g_mtxVideoSurface here, and must take it again before they use the pixels.
    std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
    if (g_pVideoSurface && g_pVideoSurface != SDL_GetVideoSurface())
        g_pVideoSurface = nullptr;
    return g_pVideoSurface;
}

static int IsDummyVideoDriver()
{
    char szName[32] = {0};
    return SDL_VideoDriverName(szName, sizeof(szName)) && strcmp(szName, "dummy") == 0;
}

int SetPlayerVideoMode(VideoState *is, int iWidth, int iHeight)
{
    // The dummy driver's own depth is 8 bits, on which no YUV overlay can be
    // made; ask it for 32. Real displays keep their depth.
    const int iBpp = IsDummyVideoDriver() ? 32 : 0;
    SDL_Surface *pScreen;
    {
        // Setting a mode can replace the surface, so the lock covers both the call and the new
        // pointer. Otherwise the decoder thread or a capture could still be reading the old one.
        std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
        pScreen = SDL_SetVideoMode(iWidth, iHeight, iBpp, PlayerVideoModeFlags);
        g_pVideoSurface = pScreen;
    }
    if (!pScreen)
        return -1;
    // SDL may grant another size than the one asked for, so layout follows the surface. After a
    // refusal Width and Height keep their former values while g_pVideoSurface is null.
    is->Width = pScreen->w;
    is->Height = pScreen->h;
    return 0;
}

// A nonzero g_iWindowWidth or g_iWindowHeight overrides the default derived from the picture, each
// on its own. A slot whose Width is still 0 leaves the default alone.
int OpenVideoWindow(VideoState *is, int iForce, _FrameSlot *pSlot)
{
    if (pSlot && pSlot->Width)
        SetDefaultWindowSize(pSlot->Width, pSlot->Height, pSlot->Sar);
    int iWidth = g_iWindowWidth ? g_iWindowWidth : g_iDefaultWidth;
    int iHeight = g_iWindowHeight ? g_iWindowHeight : g_iDefaultHeight;
    iWidth = FFMIN(kMaxWindowWidth, iWidth);
    SDL_Surface *pScreen = CurrentSurface();
    // The mode is set again only when the surface, the player's record of its size or the wanted
    // size disagree. Since this runs for each overlay made, skipping an equal mode avoids needless
    // resets of the window.
    if (pScreen && is->Width == pScreen->w && pScreen->w == iWidth && is->Height == pScreen->h &&
        pScreen->h == iHeight && !iForce)
        return 0;
    if (SetPlayerVideoMode(is, iWidth, iHeight) < 0) {
        av_log(NULL, AV_LOG_FATAL, "SDL: could not set video mode - exiting\n");
        g_iDisplayShutdownRequest = 1;
        return -1;
    }
    const char *pszCaption = is->FileName;
    const char *pszSlash = strrchr(pszCaption, '/');
    SDL_WM_SetCaption(pszSlash ? pszSlash + 1 : pszCaption, pszSlash ? pszSlash + 1 : pszCaption);
    return 0;
}

// Runs on the play thread to answer the request of QueuePicture, which has already stored the new
// size in the slot and is waiting. The early returns leave Allocated at 0, so the waiting decoder
// thread goes on only once its video queue is aborted.
void AllocPictureOverlay(VideoState *is)
{
    if (g_iDisplayShutdownRequest)
        return;
    _FrameRing *pRing = &is->PictureRing;
    _FrameSlot *pSlot = &pRing->Slots[pRing->WriteIndex];
    if (pSlot->Overlay) {
        SDL_FreeYUVOverlay(pSlot->Overlay);
        pSlot->Overlay = nullptr;
    }
    if (OpenVideoWindow(is, 0, pSlot) < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
        pSlot->Overlay = SDL_CreateYUVOverlay(pSlot->Width, pSlot->Height, SDL_YV12_OVERLAY, g_pVideoSurface);
    }
    SDL_Overlay *pOverlay = pSlot->Overlay;
    // Checks that the overlay really has room for the picture: the rows must be wide enough, and
    // the second plane must start after all luma rows. For 1920x1080 with a pitch of 1920 the gap
    // must be at least 2073600 bytes, or the scaler would write over the next plane.
    const long lPlaneGap = pOverlay ? (long)(pOverlay->pixels[1] - pOverlay->pixels[0]) : 0;
    if (!pOverlay || pOverlay->pitches[0] < pSlot->Width || lPlaneGap < (long)pSlot->Height * pOverlay->pitches[0]) {
        av_log(NULL, AV_LOG_FATAL,
               "Error: the video system does not support an image\n"
               "size of %dx%d pixels. Try using -lowres or -vf \"scale=w:h\"\n"
               "to reduce the image size.\n",
               pSlot->Width, pSlot->Height);
        g_iDisplayShutdownRequest = 1;
        return;
    }
    {
        std::lock_guard<std::mutex> lockStats(g_mtxPlayerStats);
        ++g_stPlayerStats.iOverlaysMade;
    }
    // The flag is set under the same mutex that QueuePicture holds while it tests it, so the
    // signal cannot fall between that test and the wait and get lost.
    SDL_LockMutex(pRing->Mutex);
    pSlot->Allocated = 1;
    SDL_CondSignal(pRing->Cond);
    SDL_UnlockMutex(pRing->Mutex);
}

void DuplicateRightBorder(SDL_Overlay *pOverlay)
{
    for (int i = 0; i < 3 && i < pOverlay->planes; ++i) {
        // Chroma planes have half the size rounded up, so a luma width of 853 gives 427 samples.
        const int iWidth = i ? (pOverlay->w + 1) >> 1 : pOverlay->w;
        const int iHeight = i ? (pOverlay->h + 1) >> 1 : pOverlay->h;
        const int iPitch = pOverlay->pitches[i];
        // Without a spare byte at the end of the row, the write to pRow[iWidth] would hit the next
        // row or run past the plane.
        if (iPitch <= iWidth || iWidth <= 0)
            continue;
        Uint8 *pRow = pOverlay->pixels[i];
        for (int y = 0; y < iHeight; ++y, pRow += iPitch)
            pRow[iWidth] = pRow[iWidth - 1];
    }
}

// The surface's pixel format as a packed format of the scaler, for the
// 32-bit formats X11 surfaces have; AV_PIX_FMT_NONE for any other.
static AVPixelFormat SurfacePixelFormat(const SDL_PixelFormat *pFormat)
{
    if (pFormat->BitsPerPixel != 32 || pFormat->BytesPerPixel != 4)
        return AV_PIX_FMT_NONE;
    // SDL's masks describe the 32-bit value, while the scaler's formats name the bytes in memory
    // order. 0x00RRGGBB is stored as B, G, R, 0 on a little-endian host, hence BGR0 there and 0RGB
    // on a big-endian one.
    const bool bLittle = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    if (pFormat->Rmask == 0x00ff0000 && pFormat->Gmask == 0x0000ff00 && pFormat->Bmask == 0x000000ff)
        return bLittle ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_0RGB;
    if (pFormat->Rmask == 0x000000ff && pFormat->Gmask == 0x0000ff00 && pFormat->Bmask == 0x00ff0000)
        return bLittle ? AV_PIX_FMT_RGB0 : AV_PIX_FMT_0BGR;
    return AV_PIX_FMT_NONE;
}

// The result is reported through pSlot->Rgb: it is null after every failure and wherever this path
// does not apply, and QueuePicture then fills the overlay instead. The picture is made for the
// surface size read at the start; the window may change before it is shown.
void PrepareSurfacePicture(VideoState *is, _FrameSlot *pSlot, AVFrame *pFrame)
{
    // Where the overlay is shown by hardware, it is shown as it is. In
    // software SDL would convert the whole picture to the surface's format
    // and then stretch it, on the play thread, for every picture shown; here
    // the decoder thread scales and converts once, straight to the size it is
    // shown at.
    int iSurfaceW = 0, iSurfaceH = 0;
    AVPixelFormat eFormat = AV_PIX_FMT_NONE;
    {
        // Held only to copy the size and format, so the slow scaling below does not block the play
        // thread.
        std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
        if (g_pVideoSurface && pSlot->Overlay && !pSlot->Overlay->hw_overlay) {
            iSurfaceW = g_pVideoSurface->w;
            iSurfaceH = g_pVideoSurface->h;
            eFormat = SurfacePixelFormat(g_pVideoSurface->format);
        }
    }
    if (eFormat == AV_PIX_FMT_NONE || iSurfaceW <= 0 || iSurfaceH <= 0) {
        av_freep(&pSlot->Rgb);
        return;
    }
    SDL_Rect rect;
    CalcDisplayRect(&rect, 0, 0, iSurfaceW, iSurfaceH, pSlot->Width, pSlot->Height, pSlot->Sar);
    const int iW = FFMIN((int)rect.w, iSurfaceW), iH = FFMIN((int)rect.h, iSurfaceH);
    // The buffer stays with the slot and is made anew only when the shown size changes, not for
    // each picture.
    if (!pSlot->Rgb || pSlot->RgbW != iW || pSlot->RgbH != iH) {
        av_freep(&pSlot->Rgb);
        // The scaler's converters write whole blocks of 16 pixels: rows are
        // padded to that.
        pSlot->RgbPitch = FFALIGN(iW, 16) * 4;
        pSlot->Rgb = (uint8_t *)av_malloc((size_t)pSlot->RgbPitch * iH);
        if (!pSlot->Rgb)
            return;
        pSlot->RgbW = iW;
        pSlot->RgbH = iH;
    }

    // A picture shown at another size is scaled as YUV 4:2:2 first: the
    // scaler's conversion into packed pixels is several times faster
    // unscaled than combined with the scaling, and 4:2:2 keeps the colour
    // resolution that the combined way gives (full height, half width).
    const uint8_t *const *pSrc = pFrame->data;
    const int *pSrcLinesize = pFrame->linesize;
    AVPixelFormat eSrcFormat = (AVPixelFormat)pFrame->format;
    if (iW != pSlot->Width || iH != pSlot->Height) {
        if (!is->ScaledPicture[0] || is->ScaledW != iW || is->ScaledH != iH) {
            // av_image_alloc puts all planes into one block that starts at the first pointer, so
            // freeing that pointer frees them all. The sizes are zeroed until the new block
            // exists, so they never describe a freed one.
            av_freep(&is->ScaledPicture[0]);
            is->ScaledW = is->ScaledH = 0;
            if (av_image_alloc(is->ScaledPicture, is->ScaledLinesize, iW, iH, AV_PIX_FMT_YUV422P, 64) < 0) {
                is->ScaledPicture[0] = nullptr;
                av_freep(&pSlot->Rgb);
                return;
            }
            is->ScaledW = iW;
            is->ScaledH = iH;
        }
        // The cached context is reused while sizes, formats and flags stay the same; otherwise it
        // is replaced by a new one, so the returned pointer must be stored.
        is->SizeScaler = sws_getCachedContext(is->SizeScaler, pSlot->Width, pSlot->Height, eSrcFormat, iW, iH,
                                              AV_PIX_FMT_YUV422P, kDisplayScalerFlags, nullptr, nullptr, nullptr);
        if (!is->SizeScaler) {
            av_freep(&pSlot->Rgb);
            return;
        }
        sws_scale(is->SizeScaler, pFrame->data, pFrame->linesize, 0, pSlot->Height, is->ScaledPicture,
                  is->ScaledLinesize);
        pSrc = is->ScaledPicture;
        pSrcLinesize = is->ScaledLinesize;
        eSrcFormat = AV_PIX_FMT_YUV422P;
    }
    is->RgbScaler = sws_getCachedContext(is->RgbScaler, iW, iH, eSrcFormat, iW, iH, eFormat, kDisplayScalerFlags,
                                         nullptr, nullptr, nullptr);
    if (!is->RgbScaler) {
        av_freep(&pSlot->Rgb);
        return;
    }
    uint8_t *aDst[4] = {pSlot->Rgb, nullptr, nullptr, nullptr};
    int aLinesize[4] = {pSlot->RgbPitch, 0, 0, 0};
    sws_scale(is->RgbScaler, pSrc, pSrcLinesize, 0, iH, aDst, aLinesize);
    // Remembers the surface size this picture was laid out for. BlitSurfacePicture compares it
    // with the size at display time and refuses the picture after a resize.
    pSlot->RgbForW = iSurfaceW;
    pSlot->RgbForH = iSurfaceH;
}

// Copies the slot's prepared picture into the surface at the rectangle;
// false when it was made for another surface size (the overlay is shown
// then). The surface lock is held by the caller.
static bool BlitSurfacePicture(SDL_Surface *pScreen, const _FrameSlot *pSlot, const SDL_Rect &rect)
{
    // Both the surface size and the rectangle must match what was prepared, as the copy below does
    // not scale. The bounds tests keep it inside the surface's memory.
    if (!pSlot->Rgb || pSlot->RgbForW != pScreen->w || pSlot->RgbForH != pScreen->h || pSlot->RgbW != rect.w ||
        pSlot->RgbH != rect.h || rect.x < 0 || rect.y < 0 || rect.x + rect.w > pScreen->w ||
        rect.y + rect.h > pScreen->h)
        return false;
    if (SDL_MUSTLOCK(pScreen) && SDL_LockSurface(pScreen) < 0)
        return false;
    // Four bytes per pixel hold here because Rgb is made only for 32-bit surfaces. Rows are copied
    // one at a time since the surface and the slot have pitches of their own.
    Uint8 *pDst = (Uint8 *)pScreen->pixels + rect.y * pScreen->pitch + rect.x * 4;
    const Uint8 *pSrc = pSlot->Rgb;
    for (int y = 0; y < rect.h; ++y, pDst += pScreen->pitch, pSrc += pSlot->RgbPitch)
        memcpy(pDst, pSrc, (size_t)rect.w * 4);
    if (SDL_MUSTLOCK(pScreen))
        SDL_UnlockSurface(pScreen);
    SDL_UpdateRect(pScreen, rect.x, rect.y, rect.w, rect.h);
    return true;
}

// The picture converter cannot be made: not a reason to end the process, the
// player shuts down in order.
static void FailConversion(VideoState *is)
{
    av_log(NULL, AV_LOG_FATAL, "Cannot initialize the conversion context\n");
    // The flag is set before the quit event is sent, so it is already in place when the event is
    // handled.
    g_iPlayerFailed = 1;
    PushStateEvent(PlayerEventQuit, is);
}

// Converts the picture into the slot's overlay with the scaler *ppScaler
// (each thread has its own); -1 when no scaler can be made.
static int FillOverlay(SwsContext **ppScaler, _FrameSlot *pSlot, const AVFrame *pFrame)
{
    SDL_Overlay *pOverlay = pSlot->Overlay;
    *ppScaler = sws_getCachedContext(*ppScaler, pSlot->Width, pSlot->Height, (AVPixelFormat)pFrame->format,
                                     pSlot->Width, pSlot->Height, AV_PIX_FMT_YUV420P, kScalerFlags, nullptr, nullptr,
                                     nullptr);
    if (!*ppScaler)
        return -1;
    // The overlay's pixels may be accessed only between lock and unlock, so the border is repeated
    // before the unlock as well.
    SDL_LockYUVOverlay(pOverlay);
    // YV12 keeps V before U.
    uint8_t *aDst[4] = {pOverlay->pixels[0], pOverlay->pixels[2], pOverlay->pixels[1], nullptr};
    int aLinesize[4] = {pOverlay->pitches[0], pOverlay->pitches[2], pOverlay->pitches[1], 0};
    sws_scale(*ppScaler, pFrame->data, pFrame->linesize, 0, pSlot->Height, aDst, aLinesize);
    DuplicateRightBorder(pOverlay);
    SDL_UnlockYUVOverlay(pOverlay);
    pSlot->OverlayFilled = 1;
    return 0;
}

// Runs on the decoder thread. It returns 0 once the slot is pushed, and -1 without a push when no
// slot is given, the video queue is aborted or the conversion cannot be set up.
int QueuePicture(VideoState *is, AVFrame *pFrame, double dPts, double dDuration, int64_t llPos, int iSerial)
{
    _FrameRing *pRing = &is->PictureRing;
    _FrameSlot *pSlot = FrameRingPeekWritable(pRing);
    if (!pSlot)
        return -1;
    pSlot->Sar = pFrame->sample_aspect_ratio;

    if (!pSlot->Overlay || pSlot->Reallocate || !pSlot->Allocated || pSlot->Width != pFrame->width ||
        pSlot->Height != pFrame->height) {
        // Allocated is cleared and the new size stored before the event goes out, because the play
        // thread reads the size from the slot and sets the flag again when it is done.
        pSlot->Allocated = 0;
        pSlot->Reallocate = 0;
        pSlot->Width = pFrame->width;
        pSlot->Height = pFrame->height;

        // Overlays are made on the play thread; ask it and wait.
        PushStateEvent(PlayerEventAllocOverlay, is);

        SDL_Event event;
        SDL_LockMutex(pRing->Mutex);
        while (!pSlot->Allocated && !is->VideoQueue.AbortRequest)
            SDL_CondWait(pRing->Cond, pRing->Mutex);
        // On an abort the pending request is taken back out of the event queue. If it is no longer
        // there, the play thread may be working on this very slot, so leaving now would let it
        // write to the slot behind the decoder's back. The wait is timed at 10 ms so that
        // AbortRequest is noticed even without a signal.
        if (is->VideoQueue.AbortRequest &&
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENTMASK(PlayerEventAllocOverlay)) != 1) {
            // The play thread took the request already: let it finish.
            while (!pSlot->Allocated && !is->AbortRequest)
                SDL_CondWaitTimeout(pRing->Cond, pRing->Mutex, 10);
        }
        SDL_UnlockMutex(pRing->Mutex);
        if (is->VideoQueue.AbortRequest)
            return -1;
    }

    if (pSlot->Overlay) {
        // A picture prepared in the surface's format is what the play thread
        // copies; the overlay is then filled only where a subtitle may be
        // blended into it. Otherwise the slot keeps the decoded picture, from
        // which the play thread fills the overlay in the rare case it shows
        // it after all.
        PrepareSurfacePicture(is, pSlot, pFrame);
        // The overlay still holds the slot's previous picture, so it is marked as not filled until
        // FillOverlay has run for this one.
        pSlot->OverlayFilled = 0;
        // The old reference must be dropped first: av_frame_ref expects an empty destination and
        // would otherwise leak the earlier buffers.
        av_frame_unref(pSlot->Frame);
        // Keeping the frame only adds a reference to its buffers and copies no pixels. If there is
        // no surface copy, a subtitle stream is open or the reference fails, the overlay is filled
        // right away.
        const bool bKeepFrame = pSlot->Rgb && !is->SubtitleStream && av_frame_ref(pSlot->Frame, pFrame) == 0;
        if (!bKeepFrame && FillOverlay(&is->Scaler, pSlot, pFrame) < 0) {
            FailConversion(is);
            return -1;
        }
    }

    // The timing fields are written before FrameRingPush, which hands the slot to the play thread;
    // nothing in it may be changed after that.
    pSlot->Pts = dPts;
    pSlot->Duration = dDuration;
    pSlot->Pos = llPos;
    pSlot->Serial = iSerial;
    FrameRingPush(pRing);
    return 0;
}

void BlendSubtitleRect(_YuvPlanes *pDst, const AVSubtitleRect *pRect, int iWidth, int iHeight)
{
    if (!pRect->data[0] || !pRect->data[1] || iWidth <= 0 || iHeight <= 0)
        return;
    // A bitmap that sticks out is moved inside rather than cut: 200 wide at x 600 in a 720 wide
    // picture is drawn at 520. Only one larger than the picture loses its right or bottom part.
    const int w = av_clip(pRect->w, 0, iWidth);
    const int h = av_clip(pRect->h, 0, iHeight);
    const int x0 = av_clip(pRect->x, 0, iWidth - w);
    const int y0 = av_clip(pRect->y, 0, iHeight - h);
    if (w == 0 || h == 0)
        return;
    const uint32_t *pPalette = (const uint32_t *)pRect->data[1];
    // The bitmap is addressed relative to the clipped origin.
    const uint8_t *pBitmap = pRect->data[0];
    const int iBitmapPitch = pRect->linesize[0];

    // Luma, pixel by pixel.
    for (int y = 0; y < h; ++y) {
        uint8_t *pY = pDst->data[0] + (y0 + y) * pDst->linesize[0] + x0;
        const uint8_t *pSrc = pBitmap + y * iBitmapPitch;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pPalette[pSrc[x]];
            const int a = (int)(c >> 24);
            const int yv = (int)((c >> 16) & 0xff);
            // Plain alpha mix in integers: luma 100 under an entry of luma 235 and alpha 128 gives
            // (100 * 127 + 235 * 128) / 255 = 167.
            pY[x] = (uint8_t)((pY[x] * (255 - a) + yv * a) / 255);
        }
    }

    // Chroma: one sample per 2x2 block; blocks cut by the rectangle's edge
    // take the pixels they hold, so every sample is written once.
    const int cy0 = y0 >> 1, cy1 = (y0 + h - 1) >> 1;
    const int cx0 = x0 >> 1, cx1 = (x0 + w - 1) >> 1;
    for (int cy = cy0; cy <= cy1; ++cy) {
        uint8_t *pU = pDst->data[1] + cy * pDst->linesize[1];
        uint8_t *pV = pDst->data[2] + cy * pDst->linesize[2];
        for (int cx = cx0; cx <= cx1; ++cx) {
            int n = 0, iSumA = 0, iSumU = 0, iSumV = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const int py = 2 * cy + dy;
                if (py < y0 || py >= y0 + h)
                    continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = 2 * cx + dx;
                    if (px < x0 || px >= x0 + w)
                        continue;
                    const uint32_t c = pPalette[pBitmap[(py - y0) * iBitmapPitch + (px - x0)]];
                    iSumA += (int)(c >> 24);
                    iSumU += (int)((c >> 8) & 0xff);
                    iSumV += (int)(c & 0xff);
                    ++n;
                }
            }
            if (n == 0)
                continue;
            // The alpha sum is divided by four even when fewer pixels are covered, so the missing
            // ones count as transparent. Two opaque pixels give 510 >> 2 = 127, about half
            // strength. The colour sums are weighted by n instead: a U of 128 under two entries of
            // 90 becomes (128 * 2 * 128 + 180 * 127) / 510 = 109.
            const int a = iSumA >> 2;
            pU[cx] = (uint8_t)((pU[cx] * n * (255 - a) + iSumU * a) / (255 * n));
            pV[cx] = (uint8_t)((pV[cx] * n * (255 - a) + iSumV * a) / (255 * n));
        }
    }
}

void DisplayVideoImage(VideoState *is)
{
    _FrameSlot *pSlot = FrameRingPeek(&is->PictureRing);
    SDL_Overlay *pOverlay = pSlot->Overlay;
    if (!pOverlay)
        return;

    _FrameSlot *pSub = nullptr;
    if (is->SubtitleStream && FrameRingRemaining(&is->SubtitleRing) > 0) {
        _FrameSlot *pFirst = FrameRingPeek(&is->SubtitleRing);
        // start_display_time is in milliseconds: a subtitle at 12.0 s with 500 is drawn from 12.5
        // s on. No end time is tested here, so it is drawn for as long as it stays first in its
        // ring.
        if (pSlot->Pts >= pFirst->Pts + ((float)pFirst->Subtitle.start_display_time / 1000))
            pSub = pFirst;
    }

    SDL_Rect rect;
    CalcDisplayRect(&rect, is->XLeft, is->YTop, is->Width, is->Height, pSlot->Width, pSlot->Height, pSlot->Sar);
    // Held to the end of the function, so a capture from another thread does not see a half-drawn
    // picture. Nothing called from here may take this lock again.
    std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
    SDL_Surface *pScreen = g_pVideoSurface;
    if (!pScreen)
        return;
    // A subtitle is blended into the overlay only, so that picture goes the
    // overlay's way, as does one prepared for another surface size.
    if (pSub || !BlitSurfacePicture(pScreen, pSlot, rect)) {
        // The slot may hold only the decoded frame at this point. LateScaler belongs to the play
        // thread; the decoder thread may be using is->Scaler for the next picture at this moment.
        if (!pSlot->OverlayFilled && pSlot->Frame && pSlot->Frame->data[0] &&
            FillOverlay(&is->LateScaler, pSlot, pSlot->Frame) < 0) {
            FailConversion(is);
            return;
        }
        if (pSub) {
            SDL_LockYUVOverlay(pOverlay);
            _YuvPlanes planes;
            // The planes are handed over as Y, U, V, so the overlay's second and third planes
            // change places.
            planes.data[0] = pOverlay->pixels[0];
            planes.data[1] = pOverlay->pixels[2];
            planes.data[2] = pOverlay->pixels[1];
            planes.linesize[0] = pOverlay->pitches[0];
            planes.linesize[1] = pOverlay->pitches[2];
            planes.linesize[2] = pOverlay->pitches[1];
            for (unsigned i = 0; i < pSub->Subtitle.num_rects; ++i)
                BlendSubtitleRect(&planes, pSub->Subtitle.rects[i], pOverlay->w, pOverlay->h);
            SDL_UnlockYUVOverlay(pOverlay);
        }
        SDL_DisplayYUVOverlay(pOverlay, &rect);
    }
    const SDL_Rect &last = is->LastDisplayRect;
    // The border keeps its pixels between pictures, so it is painted again only when the picture
    // has moved or changed size, or when a refresh is forced.
    if (rect.x != last.x || rect.y != last.y || rect.w != last.w || rect.h != last.h || is->ForceRefresh) {
        FillBorder(pScreen, is->XLeft, is->YTop, is->Width, is->Height, &rect, SDL_MapRGB(pScreen->format, 0, 0, 0),
                   1);
        is->LastDisplayRect = rect;
    }

    // Without an audio stream the clock difference is NAN, and readers of the statistics must
    // expect that.
    const double dAudio = is->AudioStream ? ClockGet(&is->AudioClock) : NAN;
    const double dVideo = ClockGet(&is->VideoClock);
    std::lock_guard<std::mutex> lockStats(g_mtxPlayerStats);
    ++g_stPlayerStats.iPicturesShown;
    g_stPlayerStats.dAvDiff = dAudio - dVideo;
    g_stPlayerStats.dPosition = pSlot->Pts;
    g_stPlayerStats.iLastWidth = pSlot->Width;
    g_stPlayerStats.iLastHeight = pSlot->Height;
    g_stPlayerStats.iShowMode = is->ShowMode;
    g_stPlayerStats.iEarlyDrops = is->EarlyDrops;
    g_stPlayerStats.iLateDrops = is->LateDrops;
}

static inline int WrapSampleIndex(int a, int b)
{
    // C++ rounds division toward zero, so -3 % 10 is -3; adding b turns it into 7.
    return a < 0 ? a % b + b : a % b;
}

static void CountAudioDisplay(VideoState *is)
{
    std::lock_guard<std::mutex> lockStats(g_mtxPlayerStats);
    ++g_stPlayerStats.iAudioDisplays;
    g_stPlayerStats.iShowMode = is->ShowMode;
}

// Draws from the ring of recent interleaved 16-bit samples. Delays and widths count sample frames,
// while ring indexes count single samples, hence the factor iChannels between them.
void DisplayAudioWave(VideoState *is)
{
    std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
    SDL_Surface *pScreen = g_pVideoSurface;
    const int iChannels = is->AudioTarget.Channels;
    if (!pScreen || iChannels <= 0 || is->Width <= 0 || is->Height <= 0)
        return;
    const int iRingSize = SampleDisplaySize;
    const int16_t *pRing = is->SampleDisplayRing;

    int iBits = 1;
    // Finds the smallest power of two that gives at least one frequency per row. A height of 480
    // needs 960 values, so iBits is 10, the transform covers 1024 samples and iFreqs is 512.
    while ((1 << iBits) < 2 * is->Height)
        ++iBits;
    const int iFreqs = 1 << (iBits - 1);

    int iStart;
    if (!is->Paused) {
        const int iUsed = is->ShowMode == ShowModeWaves ? is->Width : 2 * iFreqs;
        // Estimates how far the audio being heard lags behind the newest samples. 8192 unplayed
        // bytes in stereo are 2048 frames; 10 ms after the callback at 48000 Hz, 480 of them have
        // been played and 1568 remain.
        int iDelay = is->AudioUnplayedBytes / (2 * iChannels);
        const int64_t llCallback = g_llAudioCallbackTime;
        if (llCallback) {
            const int64_t llDiff = av_gettime_relative() - llCallback;
            iDelay -= (int)((llDiff * is->AudioTarget.SampleRate) / 1000000);
        }
        // Goes back further so that a full window of samples lies after the start. At a width of
        // 640 the 1568 frames become 2848, and the lower limit is one window of 640.
        iDelay += 2 * iUsed;
        if (iDelay < iUsed)
            iDelay = iUsed;
        iStart = WrapSampleIndex(is->SampleDisplayIndex - iDelay * iChannels, iRingSize);
        if (is->ShowMode == ShowModeWaves) {
            // Start at a rising zero crossing so the trace stands still.
            const int x = iStart;
            int iBest = INT_MIN;
            for (int i = 0; i < 1000; i += iChannels) {
                const int idx = (iRingSize + x - i) % iRingSize;
                const int a = pRing[idx];
                const int b = pRing[(idx + 4 * iChannels) % iRingSize];
                const int c = pRing[(idx + 5 * iChannels) % iRingSize];
                const int d = pRing[(idx + 9 * iChannels) % iRingSize];
                const int iScore = a - d;
                // The search goes back over up to 1000 samples, one frame at a time. A place
                // counts only if the sign changes between its frames 4 and 5, and the largest a -
                // d wins: 3000 and -2000 score 5000. If none is found, the start stays where the
                // delay put it.
                if (iBest < iScore && (b ^ c) < 0) {
                    iBest = iScore;
                    iStart = idx;
                }
            }
        }
        // Kept so that a paused player draws the same stretch of sound again.
        is->LastStartIndex = iStart;
    } else {
        iStart = is->LastStartIndex;
    }

    if (is->ShowMode == ShowModeRdft) {
        const int iShown = FFMIN(iChannels, 2);
        // The transform and its buffer depend only on iBits, so they are rebuilt only when the
        // height needs another power of two. The buffer has room for two channels of 2 * iFreqs
        // values, which is why iShown stops at 2.
        if (iBits != is->RdftBits) {
            av_rdft_end(is->Rdft);
            av_free(is->RdftData);
            is->Rdft = av_rdft_init(iBits, DFT_R2C);
            is->RdftBits = iBits;
            is->RdftData = (FFTSample *)av_malloc_array(iFreqs, 4 * sizeof(*is->RdftData));
        }
        if (!is->Rdft || !is->RdftData) {
            av_log(NULL, AV_LOG_ERROR, "Failed to allocate buffers for RDFT, switching to waves display\n");
            // Control then falls through to the oscilloscope below, so this pass still draws
            // something.
            is->ShowMode = ShowModeWaves;
        } else {
            FFTSample *aData[2];
            for (int ch = 0; ch < iShown; ++ch) {
                aData[ch] = is->RdftData + 2 * iFreqs * ch;
                int i = (iStart + ch) % iRingSize;
                for (int x = 0; x < 2 * iFreqs; ++x) {
                    // w runs from -1 to just under 1, and the weight 1 - w * w fades the samples
                    // out towards both ends. Without it the hard edges of the window would smear
                    // energy over the whole spectrum.
                    const double w = (x - iFreqs) * (1.0 / iFreqs);
                    aData[ch][x] = (FFTSample)(pRing[i] * (1.0 - w * w));
                    i += iChannels;
                    if (i >= iRingSize)
                        i -= iRingSize;
                }
                av_rdft_calc(is->Rdft, aData[ch]);
            }
            const double dScale = 1.0 / sqrt(iFreqs);
            const int iColumn = is->SpectrumColumn;
            for (int y = 0; y < is->Height && y < iFreqs; ++y) {
                // The transform leaves real and imaginary parts in pairs, and hypot gives their
                // magnitude. The outer square root compresses the range: with 512 frequencies a
                // magnitude of 1000000 becomes 210.
                const double dA = sqrt(dScale * hypot(aData[0][2 * y], aData[0][2 * y + 1]));
                const double dB =
                    iShown == 2 ? sqrt(dScale * hypot(aData[1][2 * y], aData[1][2 * y + 1])) : dA;
                const int a = (int)FFMIN(dA, 255.0);
                const int b = (int)FFMIN(dB, 255.0);
                // The first channel drives red, the second green, and their mean blue, so mono
                // sound appears grey. Low frequencies are at the bottom.
                FillRect(pScreen, iColumn, is->Height - y, 1, 1, SDL_MapRGB(pScreen->format, a, b, (a + b) / 2), 0);
            }
            SDL_UpdateRect(pScreen, iColumn, is->YTop, 1, is->Height);
            // While paused the same column is drawn again, so the spectrum does not scroll.
            if (!is->Paused)
                ++is->SpectrumColumn;
            if (is->SpectrumColumn >= is->Width)
                is->SpectrumColumn = is->XLeft;
            CountAudioDisplay(is);
            return;
        }
    }

    // Oscilloscope: one band per channel.
    FillRect(pScreen, is->XLeft, is->YTop, is->Width, is->Height, SDL_MapRGB(pScreen->format, 0, 0, 0), 0);
    const Uint32 uWhite = SDL_MapRGB(pScreen->format, 0xff, 0xff, 0xff);
    const int iBand = is->Height / iChannels;
    // The trace uses nine tenths of its band: 480 rows and two channels give bands of 240 and a
    // half height of 108, which leaves 12 rows free on each side.
    const int iHalf = (iBand * 9) / 20;
    for (int ch = 0; ch < iChannels; ++ch) {
        int i = (iStart + ch) % iRingSize;
        const int yCentre = is->YTop + ch * iBand + iBand / 2;
        for (int x = 0; x < is->Width; ++x) {
            // Scales a sample to the half height, so -32768 becomes -108 when iHalf is 108.
            // Negative samples are drawn as bars up from the centre line, positive ones down from
            // it, and silence has height 0 and leaves no mark.
            int y = (pRing[i] * iHalf) >> 15;
            int ys = yCentre;
            if (y < 0) {
                y = -y;
                ys = yCentre - y;
            }
            FillRect(pScreen, is->XLeft + x, ys, 1, y, uWhite, 0);
            i += iChannels;
            if (i >= iRingSize)
                i -= iRingSize;
        }
    }
    const Uint32 uBlue = SDL_MapRGB(pScreen->format, 0x00, 0x00, 0xff);
    for (int ch = 1; ch < iChannels; ++ch)
        FillRect(pScreen, is->XLeft, is->YTop + ch * iBand, is->Width, 1, uBlue, 0);
    // The fills above pass 0 for iUpdate, so the finished trace reaches the screen in one refresh
    // instead of one for each bar.
    SDL_UpdateRect(pScreen, is->XLeft, is->YTop, is->Width, is->Height);
    CountAudioDisplay(is);
}

void DisplayPicture(VideoState *is)
{
    if (g_iDisplayShutdownRequest)
        return;
    // Covers the first display and a surface that SDL has dropped. With no slot given, the window
    // gets the configured or the last default size.
    if (!CurrentSurface() && OpenVideoWindow(is, 0, nullptr) < 0)
        return;
    if (is->AudioStream && is->ShowMode != ShowModeVideo)
        DisplayAudioWave(is);
    else if (is->VideoStream)
        DisplayVideoImage(is);
}

// May be called from any thread. The size is stored before the buffer is checked, so a caller can
// pass a null buffer, take the size despite the -1 and call again with enough room. Without a
// current surface the size outputs are left untouched.
int PlayerCaptureSurface(uint32_t *pPixels, int iMaxPixels, int *piWidth, int *piHeight)
{
    std::lock_guard<std::mutex> lock(g_mtxVideoSurface);
    SDL_Surface *pScreen = g_pVideoSurface;
    if (!pScreen || pScreen != SDL_GetVideoSurface())
        return -1;
    if (piWidth)
        *piWidth = pScreen->w;
    if (piHeight)
        *piHeight = pScreen->h;
    if (!pPixels || iMaxPixels < pScreen->w * pScreen->h)
        return -1;
    if (SDL_MUSTLOCK(pScreen))
        SDL_LockSurface(pScreen);
    const int iBytes = pScreen->format->BytesPerPixel;
    for (int y = 0; y < pScreen->h; ++y) {
        const Uint8 *pRow = (const Uint8 *)pScreen->pixels + y * pScreen->pitch;
        for (int x = 0; x < pScreen->w; ++x) {
            Uint32 uPixel = 0;
            memcpy(&uPixel, pRow + x * iBytes, iBytes); // little-endian host
            Uint8 r, g, b;
            SDL_GetRGB(uPixel, pScreen->format, &r, &g, &b);
            // The output is packed without row padding as 0x00RRGGBB, whatever the depth and pitch
            // of the surface.
            pPixels[y * pScreen->w + x] = ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
        }
    }
    if (SDL_MUSTLOCK(pScreen))
        SDL_UnlockSurface(pScreen);
    return 0;
}
