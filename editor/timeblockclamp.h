// The limits of a time block's drag steps, as free functions over the
// block's x and width, its neighbours' edges, the scene and the zoom.
// A block may not pass its previous block's end, its next block's start, the
// scene's start (x 0) or the scene's right edge.
#pragma once

struct _BlockLimits
{
    bool bFirst = true;       // no previous block: the limit is x 0
    double dPrevEnd = 0.0;    // previous block's x + width
    bool bLast = true;        // no next block: the limit is the scene's right edge
    double dNextStart = 0.0;  // next block's x
    double dSceneRight = 0.0; // the scene rectangle's right edge
};

// The leftmost x the block may take and the furthest its end may reach.
double LeftLimit(const _BlockLimits &lim);
double RightLimit(const _BlockLimits &lim);

// A move of the block [x, x + w] by dx. True when the step meets a limit;
// *pdMoveBy is then the move that puts the block flush against it. A block
// that already lies beyond the scene's right edge is not pulled back by a
// step to the right (its move is 0).
bool ClampMoveStep(double x, double w, double dx, const _BlockLimits &lim, double *pdMoveBy);

// A step dx of the left edge. True when it meets the left limit; the whole
// block is then moved by *pdMoveBy with its width unchanged (whatever the
// step's direction, so a block overlapping its previous one is pushed to
// that block's end).
bool ClampLeftEdgeStep(double x, double dx, const _BlockLimits &lim, double *pdMoveBy);

// A step dx of the right edge. True when it meets the right limit; the width
// then becomes *pdWidth: flush with the scene's edge for the last block,
// flush with the next block but at least 28 x zoom for the others; never
// negative. An end beyond the scene's right edge is not pulled back to it
// by a step to the right.
bool ClampRightEdgeStep(double x, double w, double dx, double dZoom, const _BlockLimits &lim,
                        double *pdWidth);
