// The player drawing into a real X11 child window (run under Xvfb): a red clip
// gives a red centre pixel of that window within 1 s of its opening.
#include "playertestkit.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace PlayerTestKit;

namespace {

Display *s_pDisplay = nullptr;

// Colour of one pixel of the window as 0xRRGGBB, or -1 when it cannot be read.
long ReadPixel(Window win, int x, int y)
{
    XImage *pImage = XGetImage(s_pDisplay, win, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!pImage)
        return -1;
    const unsigned long uPixel = XGetPixel(pImage, 0, 0);
    auto channel = [&](unsigned long uMask) {
        if (!uMask)
            return 0L;
        int iShift = 0;
        while (!((uMask >> iShift) & 1))
            ++iShift;
        const unsigned long uMax = uMask >> iShift;
        return (long)((((uPixel & uMask) >> iShift) * 255) / uMax);
    };
    const long lColour = (channel(pImage->red_mask) << 16) | (channel(pImage->green_mask) << 8) |
                         channel(pImage->blue_mask);
    XDestroyImage(pImage);
    return lColour;
}

bool IsRed(long c)
{
    return c >= 0 && ((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) < 60 && (c & 0xff) < 60;
}

void CaseRedInChildWindow()
{
    const std::string strClip =
        MakeClip("red-x11.mp4", "-f lavfi -i color=c=red:s=320x240:r=25:d=4 -f lavfi -i sine=f=440:r=44100:d=4 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    PT_CHECK(!strClip.empty(), "no clip");
    const int iScreen = DefaultScreen(s_pDisplay);
    // A blue top-level window with a green child in it: the player draws into the child.
    Window top = XCreateSimpleWindow(s_pDisplay, RootWindow(s_pDisplay, iScreen), 0, 0, 480, 360, 0, 0, 0x0000ff);
    Window child = XCreateSimpleWindow(s_pDisplay, top, 40, 30, 320, 240, 0, 0, 0x00ff00);
    XMapWindow(s_pDisplay, top);
    XMapWindow(s_pDisplay, child);
    XSync(s_pDisplay, False);
    SleepMs(100);
    PT_CHECK(!IsRed(ReadPixel(child, 160, 120)), "red before playing");

    PlayerThread player(strClip, 320, 240, (unsigned long)child);
    PT_CHECK(player.Log().WaitForCount(PlayEventOpened, 1, 5.0), "not opened");
    const double dOpened = NowSeconds();
    long lCentre = -1;
    while (NowSeconds() - dOpened < 1.0) {
        lCentre = ReadPixel(child, 160, 120);
        if (IsRed(lCentre))
            break;
        SleepMs(20);
    }
    PT_CHECK(IsRed(lCentre), "centre %06lx after 1 s", lCentre);
    PT_CHECK(!IsRed(ReadPixel(top, 10, 10)), "the player drew outside its window");

    PT_CHECK(PlayerRequestQuit() == 0, "quit refused");
    PT_CHECK(player.Join(2.0), "no return after the quit");
    PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished", player.Log().Count(PlayEventFinished));
    XDestroyWindow(s_pDisplay, top);
    XSync(s_pDisplay, False);
}

// A window id that is no longer valid (the window was destroyed): the X
// errors do not end the process, the player plays on until it is quit.
void CaseDestroyedWindow()
{
    const std::string strClip =
        MakeClip("red-x11.mp4", "-f lavfi -i color=c=red:s=320x240:r=25:d=4 -f lavfi -i sine=f=440:r=44100:d=4 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    const int iScreen = DefaultScreen(s_pDisplay);
    Window gone = XCreateSimpleWindow(s_pDisplay, RootWindow(s_pDisplay, iScreen), 0, 0, 320, 240, 0, 0, 0);
    XDestroyWindow(s_pDisplay, gone);
    XSync(s_pDisplay, False);

    PlayerThread player(strClip, 320, 240, (unsigned long)gone);
    SleepMs(1000);
    PlayerRequestQuit();
    PT_CHECK(player.Join(3.0), "no return after the quit");
    PT_CHECK(player.Log().Count(PlayEventFinished) == 1, "%d finished", player.Log().Count(PlayEventFinished));
}

} // namespace

int main(int argc, char **argv)
{
    // This test needs the real X11 driver, not the dummy one of the other tests.
    unsetenv("SDL_VIDEODRIVER");
    s_pDisplay = XOpenDisplay(nullptr);
    if (!s_pDisplay) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    const int iResult = RunCases(argc, argv, {{"redwindow", CaseRedInChildWindow}, {"destroyedwindow", CaseDestroyedWindow}});
    XCloseDisplay(s_pDisplay);
    return iResult;
}
