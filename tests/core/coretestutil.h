// Small helpers shared by the core tests: files written and read whole, a
// subtitle time from its four fields, and a GBK text.
#pragma once

#include "core/srtitem.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace CoreTest {

// 你好 in GBK (also GB18030).
const QByteArray kGbkHello("\xC4\xE3\xBA\xC3", 4);

// Writes the bytes as the whole file; false when that fails.
inline bool WriteFile(const QString &strPath, const QByteArray &baData)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baData) == baData.size();
}

// The whole file, or "<missing>" when it does not open.
inline QByteArray ReadFile(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline _SrtTime T(int h, int m, int s, int ms)
{
    _SrtTime st;
    st.hour = int16_t(h);
    st.minute = int16_t(m);
    st.second = int16_t(s);
    st.millisecond = int16_t(ms);
    return st;
}

} // namespace CoreTest
