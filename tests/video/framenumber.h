// Reads the frame number that the numbered test clips carry in each picture:
// 12 bars across the picture, bar i white when bit i is set, grey when not.
// Black bands beside the picture (a picture of another shape than the area
// it is shown in) are found and left out.
#pragma once

#include <stdint.h>

#include <string>

namespace PlayerTestKit {

// ffmpeg's lavfi source of such pictures (no blanks in it: it is one argument).
inline std::string NumberedPictures(int iFps, int iSeconds, const std::string &strSize)
{
    return "nullsrc=s=12x1:r=" + std::to_string(iFps) + ":d=" + std::to_string(iSeconds) +
           ",format=gray,geq=lum='if(mod(floor(N/pow(2\\,X))\\,2)\\,235\\,90)',scale=" + strSize +
           ":flags=neighbor,format=yuv420p";
}

inline int PixelGrey(uint32_t c)
{
    return int(((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff)) / 3;
}

// The number in one row of 0xRRGGBB pixels across the picture's middle; -1
// when the row shows no such picture.
inline int FrameNumberOfRow(const uint32_t *pRow, int iWidth)
{
    int iLeft = 0, iRight = iWidth - 1;
    while (iLeft < iWidth && PixelGrey(pRow[iLeft]) < 40)
        ++iLeft;
    while (iRight > iLeft && PixelGrey(pRow[iRight]) < 40)
        --iRight;
    const int iSpan = iRight - iLeft + 1;
    if (iSpan < 24)
        return -1;
    int iNumber = 0;
    for (int i = 0; i < 12; ++i) {
        const int iGrey = PixelGrey(pRow[iLeft + (2 * i + 1) * iSpan / 24]);
        if (iGrey > 170)
            iNumber |= 1 << i;
        else if (iGrey < 50 || iGrey > 130)
            return -1; // between two bars, or no such picture
    }
    return iNumber;
}

} // namespace PlayerTestKit
