#include "shell/instancelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(const QString &strPath) : m_strPath(strPath) {}

InstanceLock::~InstanceLock()
{
    // Closing the descriptor lets the kernel lock go; the file is not
    // removed, for a process that has it open and waits to lock it would then
    // hold a lock on a file no one else finds.
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::Result InstanceLock::TryLock()
{
    if (m_fd >= 0)
        return Taken;
    QDir().mkpath(QFileInfo(m_strPath).absolutePath());
    const QByteArray baPath = QFile::encodeName(m_strPath);
    // Not inherited by the converter or the updater, which would otherwise
    // hold the lock after the program ended; never blocking on a named pipe.
    const int iFlags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(baPath.constData(), O_RDWR | iFlags, 0600);
    if (fd < 0 && errno == EACCES)
        fd = ::open(baPath.constData(), O_RDONLY | iFlags, 0600);
    if (fd < 0) {
        m_strError = QString::fromLocal8Bit(std::strerror(errno));
        return Unavailable;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_strError = QStringLiteral("not a regular file");
        return Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int iError = errno;
        ::close(fd);
        if (iError == EWOULDBLOCK)
            return HeldByOther;
        m_strError = QString::fromLocal8Bit(std::strerror(iError));
        return Unavailable;
    }
    m_fd = fd;
    // Who holds it, for a person who looks; the lock does not depend on it.
    const QByteArray baInfo = QByteArray::number(qint64(::getpid())) + '\n'
                              + QCoreApplication::applicationName().toUtf8() + '\n'
                              + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, baInfo.constData(), size_t(baInfo.size()), 0);
        (void)n;
    }
    return Taken;
}
