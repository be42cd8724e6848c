#include "editor/timeblockclamp.h"

#include <algorithm>

double LeftLimit(const _BlockLimits &lim)
{
    return lim.bFirst ? 0.0 : lim.dPrevEnd;
}

double RightLimit(const _BlockLimits &lim)
{
    return lim.bLast ? lim.dSceneRight : lim.dNextStart;
}

bool ClampMoveStep(double x, double w, double dx, const _BlockLimits &lim, double *pdMoveBy)
{
    if (dx < 0) {
        const double L = LeftLimit(lim) - x;
        if (dx <= L) {
            *pdMoveBy = L;
            return true;
        }
        return false;
    }
    if (dx > 0) {
        double R = RightLimit(lim) - x - w;
        // A scene shorter than its subtitles (no WAV) must not throw a block
        // back to its edge when it is dragged to the right.
        if (lim.bLast && R < 0)
            R = 0;
        if (dx >= R) {
            *pdMoveBy = R;
            return true;
        }
        return false;
    }
    return false;
}

bool ClampLeftEdgeStep(double x, double dx, const _BlockLimits &lim, double *pdMoveBy)
{
    const double L = LeftLimit(lim) - x;
    if (dx <= L) {
        *pdMoveBy = L;
        return true;
    }
    return false;
}

bool ClampRightEdgeStep(double x, double w, double dx, double dZoom, const _BlockLimits &lim,
                        double *pdWidth)
{
    const double R = RightLimit(lim) - x - w;
    if (lim.bLast && R < 0) {
        // The end already lies beyond the scene (no WAV): it follows steps
        // to the left and stays where it is on steps to the right.
        if (dx < 0)
            return false;
        *pdWidth = w;
        return true;
    }
    if (dx < R)
        return false;
    if (lim.bLast)
        *pdWidth = std::max(0.0, w + R);
    else
        *pdWidth = std::max(w + R, 28 * dZoom);
    return true;
}
