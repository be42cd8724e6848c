/*
 * Computes where the ruler's ticks and the wave's columns go, without painting anything.
 * RulerTicks steps through whole seconds at the rounded spacing; WaveColumnExtent turns a column
 * into a sample range, asks WavePeaks for its extremes and maps them through SampleToY. Nothing is
 * kept between calls.
 */
#include "editor/wavedraw.h"

#include "core/srtitem.h"
#include "editor/wavepeaks.h"

#include <algorithm>
#include <cmath>

int RulerSecondSpacing(double dZoom)
{
    return int(std::floor(100 * dZoom + 0.5));
}

std::vector<_RulerTick> RulerTicks(double dFrom, double dTo, double dZoom, double dRulerWidth)
{
    std::vector<_RulerTick> vecTicks;
    const int p = RulerSecondSpacing(dZoom);
    if (p <= 0)
        return vecTicks;
    const int P = 5 * p;
    // First and last integer x inside both ranges.
    const double dLo = std::max(0.0, std::ceil(dFrom));
    // The second term is the largest integer below the width: 1000 gives 999, 1000.5 gives 1000.
    const double dHi = std::min(std::floor(dTo), std::ceil(dRulerWidth) - 1);
    if (dHi < dLo)
        return vecTicks;
    // Rounds up to a multiple of the spacing: from 120 with p = 100, (120 + 99) / 100 * 100 = 200.
    qint64 x = (qint64(dLo) + p - 1) / p * p;
    for (; x <= qint64(dHi) && x < dRulerWidth; x += p) {
        _RulerTick tick;
        tick.x = int(x);
        if (x % P == 0) {
            tick.bLabelled = true;
            tick.strLabel = SecondsToSrtString(double((x / P) * 5)).left(8);
        }
        vecTicks.push_back(tick);
    }
    return vecTicks;
}

int SampleToY(int v, int iHw, int iPeak)
{
    if (iPeak == 0)
        return int(iHw / 2.0);
    // With iHw 200 and iPeak 1000, v = 500 gives 50 + 100 = 150, and v = -1000 gives 0.
    return int(double(v) / iPeak * iHw / 2.0 + iHw / 2.0);
}

int WaveHeight(double dHeight)
{
    return int(dHeight - kRulerHeight - kWaveTopMargin - kWaveBottomMargin - kWaveFoot);
}

int WaveCentre(double dHeight)
{
    return kRulerHeight + kWaveTopMargin + WaveHeight(dHeight) / 2;
}

bool WaveColumnExtent(const WavePeaks &peaks, qint64 x, double dZoom, double dHeight, int *piTop,
                      int *piBottom)
{
    const qint64 n = peaks.SampleCount();
    const qint64 spp = qint64(160 / dZoom);
    if (x < 0 || x * spp >= n)
        return false;
    const int iHw = WaveHeight(dHeight);
    const int yc = WaveCentre(dHeight);
    // base is a multiple of kBlock, which Extremes relies on to answer a full block from its
    // table. At zoom 2, columns 2 and 3 both give 160; at zoom 0.5, every second block is skipped.
    const qint64 base = qint64(x / dZoom) * WavePeaks::kBlock;
    int iBottom = yc + 1;
    int iTop = yc - 1;
    // The column reads up to 160 samples from base, stopping where either
    // base + j or x * spp + j passes the last sample.
    const qint64 k = std::min<qint64>(WavePeaks::kBlock, std::min(n - x * spp, n - base));
    int vMin = 0, vMax = 0;
    if (k > 0 && peaks.Extremes(base, int(k), &vMin, &vMax)) {
        // SampleToY does not decrease with the sample, so the extremes of the
        // samples give the extremes of their y.
        const int yMax = SampleToY(vMax, iHw, peaks.Peak()) + kRulerHeight + kWaveTopMargin;
        const int yMin = SampleToY(vMin, iHw, peaks.Peak()) + kRulerHeight + kWaveTopMargin;
        if (yMax > yc && yMax > iBottom)
            iBottom = yMax;
        if (yMin <= yc && yMin < iTop)
            iTop = yMin;
    }
    *piTop = iTop;
    *piBottom = iBottom;
    return true;
}
