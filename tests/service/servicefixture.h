// Fixtures of the service tests: a private store, accounts made with the
// account tool, and small WAV files.
#pragma once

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
    p.closeWriteChannel();
    p.waitForFinished(60000);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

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
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(path));
    return path;
}

inline void putLe(char *p, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}

// A 16-bit PCM WAV: a 220 Hz tone of `seconds`.
inline bool writeWav(const QString &path, double seconds, int rate = 16000, int channels = 1)
{
    const int frames = int(std::lround(seconds * rate));
    QByteArray data;
    data.resize(frames * channels * 2);
    for (int i = 0; i < frames; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 220.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            putLe(data.data() + (i * channels + c) * 2, quint16(v), 2);
    }
    QByteArray head(44, '\0');
    char *h = head.data();
    memcpy(h, "RIFF", 4);
    putLe(h + 4, quint32(36 + data.size()), 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);
    putLe(h + 22, quint32(channels), 2);
    putLe(h + 24, quint32(rate), 4);
    putLe(h + 28, quint32(rate * channels * 2), 4);
    putLe(h + 32, quint32(channels * 2), 2);
    putLe(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    putLe(h + 40, quint32(data.size()), 4);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head + data) == head.size() + data.size();
}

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
