/*
 * Checks the opened descriptor instead of the path, so the file that was tested is also the one
 * that is read. ReadTextFileBytes builds on OpenRegularFile and adds the size limit for texts and
 * a loop that copes with short reads. Failure is a false return, with the reason in an optional
 * message.
 */
#include "files/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString *pstrError, const QString &strError)
{
    if (pstrError)
        *pstrError = strError;
}

} // namespace

bool OpenRegularFile(QFile &file, const QString &strPath, qint64 iMaxSize, QString *pstrError)
{
    if (file.isOpen())
        file.close();
    const QString strName = QFileInfo(strPath).fileName();
    if (strPath.isEmpty()) {
        SetError(pstrError, QStringLiteral("文件无法打开：没有文件名"));
        return false;
    }
    // Opened without blocking, so that a named pipe with no writer does not
    // hold the caller; whether it is a regular file is asked of the open file.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(pstrError, QStringLiteral("文件无法打开：%1（%2）").arg(strName, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(pstrError, QStringLiteral("不是普通文件：%1").arg(strName));
        return false;
    }
    // A file of exactly the limit still passes. The shift turns bytes into whole MB for the
    // message: 268435456 >> 20 is 256.
    if (iMaxSize >= 0 && qint64(st.st_size) > iMaxSize) {
        ::close(fd);
        SetError(pstrError, QStringLiteral("文件过大：%1（超过 %2 MB）").arg(strName).arg(iMaxSize >> 20));
        return false;
    }
    // Only the open had to be non-blocking; later reads through file should wait for data as
    // usual.
    const int iFlags = ::fcntl(fd, F_GETFL);
    if (iFlags >= 0)
        ::fcntl(fd, F_SETFL, iFlags & ~O_NONBLOCK);
    // From here on file owns fd and closes it; on the paths that fail, this function has to.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SetError(pstrError, QStringLiteral("文件无法打开：%1").arg(strName));
        return false;
    }
    return true;
}

bool ReadTextFileBytes(const QString &strPath, QByteArray &baData, QString *pstrError)
{
    baData.clear();
    QFile file;
    if (!OpenRegularFile(file, strPath, kMaxTextFileSize, pstrError))
        return false;
    const qint64 iSize = file.size();
    // The size limit keeps this cast within int.
    baData.resize(int(iSize));
    qint64 iRead = 0;
    while (iRead < iSize) {
        const qint64 n = file.read(baData.data() + iRead, iSize - iRead);
        if (n <= 0)
            break;
        iRead += n;
    }
    // All or nothing: a file that shrank while being read leaves baData empty.
    if (iRead != iSize || file.error() != QFileDevice::NoError) {
        baData.clear();
        SetError(pstrError, QStringLiteral("文件无法读取：%1").arg(QFileInfo(strPath).fileName()));
        return false;
    }
    return true;
}
