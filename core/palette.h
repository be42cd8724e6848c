// The colour set that the windows share.
#pragma once

#include <QColor>

// Gives each source file that includes this header its own copies of the colours, so compare them
// by value, not by address.
static const QColor g_colorBlue(42, 120, 228);
static const QColor g_colorGreen(0, 158, 17);
static const QColor g_colorGray(102, 102, 102);
static const QColor g_colorRed(212, 49, 49);
static const QColor g_colorHighlight(204, 226, 243);
static const QColor g_colorYellow(255, 153, 7);
static const QColor g_colorRuler(55, 90, 119);
// The fourth value is alpha: 20 of 255, about 8 percent opaque.
static const QColor g_colorWaveActiveFade(60, 241, 175, 20);
static const QColor g_colorWaveActive(60, 241, 175);
static const QColor g_colorWaveFade(255, 255, 255, 20);
static const QColor g_colorWave(255, 255, 255);
static const QColor g_colorBlack(0, 0, 0);
static const QColor g_colorRulerTick(156, 182, 203);
