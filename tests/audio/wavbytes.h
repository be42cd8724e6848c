// Small builders of WAV files for the audio tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

namespace WavBytes {

inline void put32(QByteArray &b, quint32 v, bool big = false)
{
    char c[4];
    if (big)
        qToBigEndian(v, c);
    else
        qToLittleEndian(v, c);
    b.append(c, 4);
}

inline void put16(QByteArray &b, quint16 v, bool big = false)
{
    char c[2];
    if (big)
        qToBigEndian(v, c);
    else
        qToLittleEndian(v, c);
    b.append(c, 2);
}

inline QByteArray chunk(const QByteArray &id, const QByteArray &body, bool big = false)
{
    QByteArray b = id;
    put32(b, quint32(body.size()), big);
    return b + body;
}

struct Fmt
{
    quint16 format = 1;
    quint16 channels = 1;
    quint32 rate = 16000;
    quint16 bits = 16;
    qint64 byteRate = -1;   // -1: the right value
    qint64 blockAlign = -1; // -1: the right value
    QByteArray extra;       // bytes after the 16 of the fmt body
    bool big = false;       // "RIFX"
};

// "RIFF" (or "RIFX"), "WAVE", the fmt chunk, then `chunks` as given.
inline QByteArray file(const Fmt &f, const QByteArray &chunks)
{
    QByteArray body;
    put16(body, f.format, f.big);
    put16(body, f.channels, f.big);
    put32(body, f.rate, f.big);
    put32(body, quint32(f.byteRate >= 0 ? f.byteRate : qint64(f.rate) * f.bits / 8 * f.channels), f.big);
    put16(body, quint16(f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8), f.big);
    put16(body, f.bits, f.big);
    body += f.extra;
    QByteArray rest = "WAVE" + chunk("fmt ", body, f.big) + chunks;
    QByteArray b = f.big ? "RIFX" : "RIFF";
    put32(b, quint32(rest.size()), f.big);
    return b + rest;
}

inline QByteArray samples(const QVector<qint16> &v)
{
    QByteArray b;
    for (qint16 s : v)
        put16(b, quint16(s));
    return b;
}

// A 16-bit mono WAV of the given samples.
inline QByteArray pcm16(const QVector<qint16> &v, quint32 rate = 16000)
{
    Fmt f;
    f.rate = rate;
    return file(f, chunk("data", samples(v)));
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs the ffmpeg program with the given arguments; true on exit status 0.
inline bool ffmpeg(const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace WavBytes
