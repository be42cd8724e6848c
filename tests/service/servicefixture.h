// Fixtures of the service tests: a private store, accounts made with the
// account tool, and small WAV files.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <cmath>

namespace ServiceFixture {

// The defaults double as the answer for a tool that never started: code stays -1, which no normal
// exit on Linux gives, so a test that expects 0, 1 or 2 fails.
struct ToolResult {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline QString toolPath()
{
    return ZelvoTest::binaryDir() + "/bin/zelvo-service";
}

// Runs zelvo-service with the given arguments and standard input.
inline ToolResult runTool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(toolPath(), args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the channel gives the tool end of input after the bytes, so one that reads standard
    // input to its end does not wait for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // The exit code means something only after a normal exit, so a tool that crashed is reported
    // as -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The password goes in as one line on standard input, not as an argument. The account starts with
// `seconds` of balance, 36000 by default.
inline bool addUser(const QString &name, const QString &password, int seconds = 36000)
{
    return runTool({"user", "add", name, "--seconds", QString::number(seconds)},
                   password.toLatin1() + "\n").code == 0;
}

// Points ZELVO_SERVICE_DB at a fresh file inside `dir`.
inline QString useFreshStore(const QString &dir, const QString &name = "service.db")
{
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    // SQLite may leave -wal and -shm files beside a database; a leftover pair must not be taken
    // for part of the new store.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    // Child processes copy the environment when they start, so this must run before the tool or
    // the server that should use the store.
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(path));
    return path;
}

// Appends an unsigned value of `bytes` bytes, little-endian.
inline void appendLe(QByteArray &out, quint32 v, int bytes)
{
    // Lowest byte first: 16000 is 0x3E80, so in four bytes it is written as 80 3E 00 00.
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// A 16-bit PCM WAV: a 220 Hz tone of `seconds`.
inline bool writeWav(const QString &path, double seconds, int rate = 16000, int channels = 1)
{
    const int frames = int(std::lround(seconds * rate));
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray bytes("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
    // samples. For 2.5 s at 16 kHz mono that is 36 + 80000.
    appendLe(bytes, 36 + dataBytes, 4);
    bytes.append("WAVEfmt ");
    appendLe(bytes, 16, 4);
    appendLe(bytes, 1, 2);
    appendLe(bytes, quint32(channels), 2);
    appendLe(bytes, quint32(rate), 4);
    appendLe(bytes, quint32(rate * channels * 2), 4);
    appendLe(bytes, quint32(channels * 2), 2);
    appendLe(bytes, 16, 2);
    bytes.append("data");
    appendLe(bytes, dataBytes, 4);
    bytes.reserve(bytes.size() + int(dataBytes));
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 220.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            appendLe(bytes, quint16(v), 2);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 16 kHz mono 16-bit WAV of the samples.
inline bool writeSamplesWav(const QString &path, const std::vector<int16_t> &samples)
{
    QByteArray bytes("RIFF");
    const quint32 data = quint32(samples.size() * 2);
    appendLe(bytes, 36 + data, 4);
    bytes.append("WAVEfmt ");
    appendLe(bytes, 16, 4);
    appendLe(bytes, 1, 2);
    appendLe(bytes, 1, 2);
    appendLe(bytes, 16000, 4);
    // Bytes per second: 16000 samples of 2 bytes on one channel.
    appendLe(bytes, 32000, 4);
    appendLe(bytes, 2, 2);
    appendLe(bytes, 16, 2);
    bytes.append("data");
    appendLe(bytes, data, 4);
    // The samples are copied as they lie in memory, which matches the WAV layout on a
    // little-endian machine.
    bytes.append(reinterpret_cast<const char *>(samples.data()), int(data));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Qt owns the codec, so callers must not delete it.
inline QTextCodec *gb18030()
{
    return QTextCodec::codecForName("GB18030");
}

inline QString fromLocal(const char *text)
{
    return text ? gb18030()->toUnicode(text) : QString();
}

inline QByteArray toLocal(const QString &text)
{
    return gb18030()->fromUnicode(text);
}

} // namespace ServiceFixture
