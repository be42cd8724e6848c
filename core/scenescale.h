// The one rule between time and the waveform scene at the current zoom: a
// second is 100 scene pixels at zoom 1. The waveform lays out its blocks by
// it and the player panel reports its play state in it.
#pragma once

#include "core/globals.h"

inline double SceneX(double dSeconds)
{
    return dSeconds * 100 * g_dZoom;
}

inline double SecondsAt(double x)
{
    return x / g_dZoom * 0.01;
}
