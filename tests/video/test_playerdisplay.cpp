// The picture geometry and pixel work of the display: where a picture goes in
// the window, the default window size, subtitle blending and the right border.
#include "playertestkit.h"
#include "video/playerdisplay.h"

#include <cstring>

using namespace PlayerTestKit;

namespace {

void CaseDisplayRect()
{
    struct Row
    {
        int areaW, areaH, picW, picH, sarNum, sarDen;
        int x, y, w, h;
    };
    const Row rows[] = {
        {640, 290, 1920, 1080, 1, 1, 62, 0, 516, 290},  // wide picture: bands left and right
        {640, 480, 720, 576, 16, 15, 0, 0, 640, 480},   // 16:15 pixels give 4:3
        {640, 360, 320, 240, 0, 1, 80, 0, 480, 360},    // unknown aspect counts as square
        {1000, 100, 640, 480, 1, 1, 434, 0, 132, 100},  // width rounded down to even
        {640, 360, 100, 400, 1, 1, 275, 0, 90, 360},    // tall picture
        {640, 360, 1000, 100, 1, 1, 0, 148, 640, 64},   // too wide: bands above and below
        {1, 1, 1, 1, 1, 1, 0, 0, 1, 1},                 // never smaller than 1x1
    };
    for (const Row &r : rows) {
        SDL_Rect rect;
        CalcDisplayRect(&rect, 0, 0, r.areaW, r.areaH, r.picW, r.picH, AVRational{r.sarNum, r.sarDen});
        PT_CHECK(rect.x == r.x && rect.y == r.y && rect.w == r.w && rect.h == r.h,
                 "%dx%d in %dx%d: got %d,%d %dx%d", r.picW, r.picH, r.areaW, r.areaH, rect.x, rect.y, rect.w, rect.h);
    }
    SDL_Rect rect;
    CalcDisplayRect(&rect, 10, 20, 640, 290, 1920, 1080, AVRational{1, 1});
    PT_CHECK(rect.x == 72 && rect.y == 20, "area offset: %d,%d", rect.x, rect.y);

    SetDefaultWindowSize(720, 576, AVRational{16, 15});
    PT_CHECK(g_iDefaultWidth == 768 && g_iDefaultHeight == 576, "default %dx%d", g_iDefaultWidth, g_iDefaultHeight);
    SetDefaultWindowSize(1920, 1080, AVRational{0, 1});
    PT_CHECK(g_iDefaultWidth == 1920 && g_iDefaultHeight == 1080, "default %dx%d", g_iDefaultWidth, g_iDefaultHeight);
    g_iDefaultWidth = 640;
    g_iDefaultHeight = 480;
}

// An 8x6 YV12 picture (Y, then U and V planes of 4x3) filled grey.
struct Picture
{
    uint8_t y[8 * 6], u[4 * 3], v[4 * 3];
    _YuvPlanes planes;
    Picture()
    {
        memset(y, 100, sizeof(y));
        memset(u, 128, sizeof(u));
        memset(v, 128, sizeof(v));
        planes.data[0] = y;
        planes.data[1] = u;
        planes.data[2] = v;
        planes.linesize[0] = 8;
        planes.linesize[1] = 4;
        planes.linesize[2] = 4;
    }
};

// A subtitle rectangle whose bitmap uses palette entry 1 everywhere.
struct SubRect
{
    AVSubtitleRect rect;
    uint8_t bitmap[16 * 16];
    uint32_t palette[256];
    SubRect(int x, int y, int w, int h, uint32_t uEntry)
    {
        memset(&rect, 0, sizeof(rect));
        memset(bitmap, 1, sizeof(bitmap));
        memset(palette, 0, sizeof(palette));
        palette[1] = uEntry;
        rect.x = x;
        rect.y = y;
        rect.w = w;
        rect.h = h;
        rect.data[0] = bitmap;
        rect.data[1] = reinterpret_cast<uint8_t *>(palette);
        rect.linesize[0] = 16;
    }
};

uint32_t Yuva(int a, int y, int u, int v)
{
    return ((uint32_t)a << 24) | ((uint32_t)y << 16) | ((uint32_t)u << 8) | (uint32_t)v;
}

void CaseBlendSubtitle()
{
    {
        // Opaque, covering whole 2x2 blocks: the subtitle's values replace the picture's.
        Picture pic;
        SubRect sub(2, 2, 4, 2, Yuva(255, 200, 50, 220));
        BlendSubtitleRect(&pic.planes, &sub.rect, 8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool bIn = x >= 2 && x < 6 && y >= 2 && y < 4;
                PT_CHECK(pic.y[y * 8 + x] == (bIn ? 200 : 100), "luma %d,%d = %d", x, y, pic.y[y * 8 + x]);
            }
        for (int cy = 0; cy < 3; ++cy)
            for (int cx = 0; cx < 4; ++cx) {
                const bool bIn = cx >= 1 && cx < 3 && cy == 1;
                PT_CHECK(pic.u[cy * 4 + cx] == (bIn ? 50 : 128) && pic.v[cy * 4 + cx] == (bIn ? 220 : 128),
                         "chroma %d,%d = %d/%d", cx, cy, pic.u[cy * 4 + cx], pic.v[cy * 4 + cx]);
            }
    }
    {
        // An odd top row: each chroma sample is blended from the two pixels it covers.
        Picture pic;
        SubRect sub(2, 1, 4, 2, Yuva(255, 200, 50, 220));
        BlendSubtitleRect(&pic.planes, &sub.rect, 8, 6);
        // A = (255 + 255) >> 2 = 127; U = (128 * 2 * 128 + 100 * 127) / 510 = 89.
        PT_CHECK(pic.u[0 * 4 + 1] == 89 && pic.u[1 * 4 + 2] == 89, "half blocks %d %d", pic.u[1], pic.u[6]);
        PT_CHECK(pic.u[0] == 128 && pic.u[3] == 128, "outside the rectangle changed");
    }
    {
        // Transparent: nothing changes.
        Picture pic;
        SubRect sub(0, 0, 8, 6, Yuva(0, 255, 0, 0));
        BlendSubtitleRect(&pic.planes, &sub.rect, 8, 6);
        bool bSame = true;
        for (uint8_t c : pic.y)
            bSame = bSame && c == 100;
        for (uint8_t c : pic.u)
            bSame = bSame && c == 128;
        PT_CHECK(bSame, "a transparent subtitle changed the picture");
    }
    {
        // A rectangle larger than the picture and beyond its edges is clipped into it.
        for (int iOrigin : {-3, 6}) {
            Picture pic;
            SubRect sub(iOrigin, iOrigin, 12, 12, Yuva(255, 30, 40, 50));
            BlendSubtitleRect(&pic.planes, &sub.rect, 8, 6);
            bool bAll = true;
            for (uint8_t c : pic.y)
                bAll = bAll && c == 30;
            for (int i = 0; i < 12; ++i)
                bAll = bAll && pic.u[i] == 40 && pic.v[i] == 50;
            PT_CHECK(bAll, "clipped rectangle at %d did not cover the picture", iOrigin);
        }
    }
}

void CaseRightBorder()
{
    // A 5x2 picture in planes wider than the picture.
    uint8_t y[8 * 2], u[4 * 1], v[4 * 1];
    for (int i = 0; i < 16; ++i)
        y[i] = (uint8_t)i;
    for (int i = 0; i < 4; ++i)
        u[i] = v[i] = (uint8_t)(50 + i);
    SDL_Overlay overlay;
    memset(&overlay, 0, sizeof(overlay));
    Uint16 aPitches[3] = {8, 4, 4};
    Uint8 *aPixels[3] = {y, v, u};
    overlay.w = 5;
    overlay.h = 2;
    overlay.planes = 3;
    overlay.pitches = aPitches;
    overlay.pixels = aPixels;
    DuplicateRightBorder(&overlay);
    PT_CHECK(y[5] == 4 && y[13] == 12, "luma border %d %d", y[5], y[13]);
    PT_CHECK(y[6] == 6 && y[14] == 14, "beyond the border changed");
    PT_CHECK(u[3] == 52 && v[3] == 52, "chroma border %d %d", u[3], v[3]);
}

} // namespace

int main(int argc, char **argv)
{
    return RunCases(argc, argv,
                    {{"rect", CaseDisplayRect}, {"blend", CaseBlendSubtitle}, {"rightborder", CaseRightBorder}});
}
