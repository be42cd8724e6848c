// Pure helpers of the waveform strip's background: the ticks of the time
// ruler between two x positions and the vertical extent of one wave column.
// Scene x of t seconds is t * 100 * zoom (SceneX); the ruler band is 30
// pixels high.
#pragma once

#include "core/globals.h"
#include "core/scenescale.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class WavePeaks;

const int kRulerHeight = 30;
const int kWaveTopMargin = 5;
const int kWaveBottomMargin = 5;
const int kWaveFoot = 12; // pixels below the bottom margin

struct _RulerTick
{
    int x = 0;
    bool bLabelled = false; // a long tick with a label (every 5 seconds)
    QString strLabel;       // "HH:MM:SS" of a labelled tick
};

// Seconds spacing of the ruler in pixels: round(100 * zoom).
int RulerSecondSpacing(double dZoom);

// The ticks at integer x with dFrom <= x <= dTo and 0 <= x < dRulerWidth, in
// order: a labelled tick at every multiple of 5 seconds, a short tick at
// every other second. Callers widen the exposed range by half a label, so
// that labels reaching into it are drawn.
std::vector<_RulerTick> RulerTicks(double dFrom, double dTo, double dZoom, double dRulerWidth);

// The y of a sample inside the wave area of height iHw (0 at its top):
// positive samples below the centre, negative ones above; every sample maps
// to the centre when iPeak is 0.
int SampleToY(int v, int iHw, int iPeak);

// The wave area of a scene of height dHeight.
int WaveHeight(double dHeight);
int WaveCentre(double dHeight);

// Column x of the wave at the zoom: false when the column lies beyond the
// samples (it is not drawn). Otherwise *piTop and *piBottom are the scene y
// of the column's ends: the most negative and most positive of the samples
// it reads, at least one pixel above and below the centre line.
bool WaveColumnExtent(const WavePeaks &peaks, qint64 x, double dZoom, double dHeight, int *piTop,
                      int *piBottom);
