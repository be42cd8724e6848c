// The input of one fuzz run as a file: readers that take a path get the
// bytes through an in-memory file (no disk, no temporary name per run).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace ZelvoFuzz {

class InputFile
{
public:
    // strSuffix: a name with that suffix is linked to the file as well,
    // for readers that look at the suffix (".wav").
    explicit InputFile(const char *pszSuffix = nullptr)
    {
        m_fd = memfd_create("zelvo-fuzz", MFD_CLOEXEC);
        if (m_fd < 0)
            std::abort();
        m_strPath = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        if (pszSuffix) {
            char szLink[128];
            std::snprintf(szLink, sizeof szLink, "/dev/shm/zelvo-fuzz-%d%s", int(getpid()), pszSuffix);
            ::unlink(szLink);
            if (::symlink(QFile::encodeName(QStringLiteral("/proc/%1/fd/%2").arg(getpid()).arg(m_fd)).constData(),
                          szLink) != 0)
                std::abort();
            m_strNamed = QString::fromLocal8Bit(szLink);
        }
    }

    // Makes the file hold exactly these bytes.
    void Set(const uint8_t *pData, size_t iSize)
    {
        if (::ftruncate(m_fd, 0) != 0 || (iSize && ::pwrite(m_fd, pData, iSize, 0) != ssize_t(iSize)))
            std::abort();
    }

    const QString &Path() const { return m_strPath; }
    // The path with the suffix (empty when none was asked for).
    const QString &NamedPath() const { return m_strNamed; }

private:
    int m_fd = -1;
    QString m_strPath;
    QString m_strNamed;
};

// Ends the run as a finding when a property of the readers does not hold.
inline void Check(bool bHolds, const char *pszWhat)
{
    if (!bHolds) {
        std::fprintf(stderr, "property broken: %s\n", pszWhat);
        std::abort();
    }
}

} // namespace ZelvoFuzz
