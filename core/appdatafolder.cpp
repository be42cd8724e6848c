/*
 * Builds the private folder's path from g_strAppDataDir, creates the folder on demand and strips
 * excess permission bits from existing paths.
 */
#include "core/appdatafolder.h"

#include "core/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool TightenPrivate(const QString &strPath, bool bFolder)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    struct stat st;
    // lstat looks at a link itself, whereas chmod below would follow it to its target.
    if (::lstat(baPath.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const mode_t mode = bFolder ? 0700 : 0600;
    // A file of mode 0644 leaves 0044 here and becomes 0600; 0400 leaves 0 and stays.
    if ((st.st_mode & 07777 & ~mode) == 0)
        return true;
    return ::chmod(baPath.constData(), st.st_mode & 07777 & mode) == 0;
}

QString AppDataFolder()
{
    return QStringLiteral("%1/%2").arg(g_strAppDataDir, QStringLiteral("ZelvoStudio"));
}

bool EnsureAppDataFolder()
{
    const QString strFolder = AppDataFolder();
    if (QFileInfo(strFolder).isDir()) {
        TightenPrivate(strFolder, true);
        return true;
    }
    if (!QDir().mkpath(strFolder))
        return false;
    QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
