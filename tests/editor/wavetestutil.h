// Helpers of the waveform tests and benchmark: a deterministic sound of any
// length, a writer of long 16 kHz mono WAV files, and the strip's background
// painted the literal way (every pixel of the ruler walked, every sample of a
// column read), against which the fast painting is compared.
#pragma once

#include "core/palette.h"
#include "core/srtitem.h"
#include "editor/wavepeaks.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace WaveTest {

// Speech-like: loudness changing every half second (with pauses), noise
// inside, and one full-scale negative sample every 7 minutes.
inline int Sample(qint64 i)
{
    if (i % (16000LL * 420) == 4321)
        return -32768;
    const qint64 iSegment = i / 8000;
    const int iLoud = int((iSegment * 7919) % 11); // 0 (a pause) .. 10
    quint32 h = quint32(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const int iNoise = int(h & 0xffff) - 32768; // -32768 .. 32767
    return iNoise * iLoud / 11;
}

// Writes n samples of fn as a 16 kHz mono 16-bit WAV.
inline bool WriteWav(const QString &strPath, qint64 n, const std::function<int(qint64)> &fn)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto put32 = [](char *p, quint32 v) { qToLittleEndian(v, p); };
    auto put16 = [](char *p, quint16 v) { qToLittleEndian(v, p); };
    char head[44];
    memcpy(head, "RIFF", 4);
    put32(head + 4, quint32(36 + 2 * n));
    memcpy(head + 8, "WAVEfmt ", 8);
    put32(head + 16, 16);
    put16(head + 20, 1);
    put16(head + 22, 1);
    put32(head + 24, 16000);
    put32(head + 28, 32000);
    put16(head + 32, 2);
    put16(head + 34, 16);
    memcpy(head + 36, "data", 4);
    put32(head + 40, quint32(2 * n));
    if (file.write(head, 44) != 44)
        return false;
    std::vector<char> buf;
    const qint64 kPiece = 1 << 16;
    for (qint64 i = 0; i < n; i += kPiece) {
        const qint64 m = std::min(kPiece, n - i);
        buf.resize(size_t(2 * m));
        for (qint64 j = 0; j < m; ++j)
            put16(buf.data() + 2 * j, quint16(qint16(fn(i + j))));
        if (file.write(buf.data(), 2 * m) != 2 * m)
            return false;
    }
    return true;
}

// The table of n samples of fn, built in pieces.
inline std::shared_ptr<const WavePeaks> Peaks(qint64 n, const std::function<int(qint64)> &fn)
{
    WavePeaks::Builder builder(n);
    std::vector<qint16> piece;
    const qint64 kPiece = 1 << 16;
    for (qint64 i = 0; i < n; i += kPiece) {
        const qint64 m = std::min(kPiece, n - i);
        piece.resize(size_t(m));
        for (qint64 j = 0; j < m; ++j)
            piece[size_t(j)] = qint16(fn(i + j));
        builder.Append(piece.data(), m);
    }
    return builder.Finish();
}

struct Literal
{
    std::function<int(qint64)> sample;
    qint64 n = 0;
    int peak = 0;
    double zoom = 1.0;
    QRectF sceneRect;
    double highlightStart = -1.0;
    double highlightEnd = -1.0;
};

inline int LiteralSampleToY(int v, int Hw, int peak)
{
    if (peak == 0)
        return int(Hw / 2.0);
    return int(double(v) / peak * Hw / 2.0 + Hw / 2.0);
}

// The background exactly as described for the strip: every x of the scene
// for the ruler, every sample of a column for the wave.
inline void PaintLiteral(QPainter *painter, const QRectF &rect, const Literal &L)
{
    painter->fillRect(rect, QColor(58, 60, 85));
    if (rect.top() <= 10) {
        QRectF ruler = L.sceneRect;
        ruler.setTop(0);
        ruler.setBottom(30);
        painter->fillRect(ruler, g_colorRuler);
        painter->setPen(QPen(g_colorBlack, 1));
        painter->drawLine(int(rect.left()), 29, int(rect.right()), 29);
        const int p = int(std::floor(100 * L.zoom + 0.5));
        const int P = 5 * p;
        QFont font;
        font.setFamily(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(12);
        const int w = QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00"));
        for (qint64 x = 0; x < ruler.width(); ++x) {
            if (x % P == 0) {
                painter->setPen(QPen(g_colorRulerTick, 1));
                painter->setFont(font);
                const QString label = SecondsToSrtString(double((x / P) * 5)).left(8);
                painter->drawText(QPoint(int(x - w / 2.0), 14), label);
                painter->drawLine(int(x), 16, int(x), 28);
            } else if (x % p == 0) {
                painter->setPen(QPen(g_colorRulerTick, 1));
                painter->drawLine(int(x), 20, int(x), 28);
            }
        }
    }
    if (L.n == 0)
        return;
    const qint64 spp = qint64(160 / L.zoom);
    const double H = L.sceneRect.height();
    const int Hw = int(H - 30 - 5 - 5 - 12);
    const int yc = 30 + 5 + Hw / 2;
    for (qint64 x = std::max<qint64>(0, qint64(std::floor(rect.left())));
         x < qint64(std::floor(rect.right())) && x * spp < L.n; ++x) {
        const qint64 base = qint64(x / L.zoom) * 160;
        int bottom = yc + 1, top = yc - 1;
        for (int j = 0; j < 160; ++j) {
            if (x * spp + j >= L.n || base + j >= L.n)
                break;
            const int v = L.sample(base + j);
            const int y = LiteralSampleToY(v, Hw, L.peak) + 30 + 5;
            if (y > yc && y > bottom)
                bottom = y;
            if (y <= yc && y < top)
                top = y;
        }
        const bool active = L.highlightStart <= x && x <= L.highlightEnd;
        const QColor full = active ? g_colorWaveActive : g_colorWave;
        const QColor fade = active ? g_colorWaveActiveFade : g_colorWaveFade;
        const int ix = int(x);
        QLinearGradient down(ix, yc, ix, bottom);
        down.setColorAt(0, full);
        down.setColorAt(1, fade);
        painter->setPen(QPen(QBrush(down), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(ix, yc, ix, bottom);
        QLinearGradient up(ix, yc, ix, top);
        up.setColorAt(0, full);
        up.setColorAt(1, fade);
        painter->setPen(QPen(QBrush(up), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(ix, yc, ix, top);
    }
}

} // namespace WaveTest
