#include "core/project.h"

#include "core/globals.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>

_ProjectSetting g_stProjectSetting;
ProjectList g_vecProjectList;

QString ProjectListFilePath()
{
    return QStringLiteral("%1/%2/%3").arg(g_strAppDataDir, QStringLiteral("ZelvoStudio"),
                                          QStringLiteral("Prolist.xml"));
}

QString KeepUnreadableAside(const QString &strPath)
{
    struct stat st;
    const QByteArray baPath = QFile::encodeName(strPath);
    if (strPath.isEmpty() || ::lstat(baPath.constData(), &st) != 0)
        return QString();
    const QString strBase = QStringLiteral("%1.unreadable-%2")
                                .arg(strPath, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int i = 1; i < 1000; ++i) {
        const QString strAside = i == 1 ? strBase : QStringLiteral("%1-%2").arg(strBase).arg(i);
        const QByteArray baAside = QFile::encodeName(strAside);
        if (::lstat(baAside.constData(), &st) == 0)
            continue;
        // A plain rename: it never opens the file (a named pipe would block a
        // copy) and takes a folder or a link as it is.
        if (::rename(baPath.constData(), baAside.constData()) == 0)
            return strAside;
        return QString();
    }
    return QString();
}
