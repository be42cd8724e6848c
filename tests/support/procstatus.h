// The benchmarks' reading of this process's memory from /proc/self/status.
#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace ZelvoTest {

// The value in kB of a line of /proc/self/status ("VmRSS:", "VmHWM:"); -1
// when it cannot be read.
inline long ProcStatusKb(const char *pszKey)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(pszKey))
            return line.mid(int(strlen(pszKey))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace ZelvoTest
