/*
 * Turns the program's folder into ordered search lists and picks the first entry that holds the
 * wanted file. UpdaterProgram and DataFile each build their list, then probe it from the front, so
 * a copy beside the program wins over an installed one. The relative places are resolved as text,
 * and a folder reached in two ways is listed once.
 */
#include "core/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef ZELVO_LIBEXEC_FROM_BIN
#define ZELVO_LIBEXEC_FROM_BIN "../libexec/zelvostudio"
#endif
#ifndef ZELVO_DATA_FROM_BIN
#define ZELVO_DATA_FROM_BIN "../share/zelvostudio"
#endif

namespace {

QString Below(const QString &strFolder, const char *pRelative)
{
    // cleanPath folds the ".." as text: "/opt/z/bin" with "../share/zelvostudio" gives
    // "/opt/z/share/zelvostudio".
    return QDir::cleanPath(strFolder + QLatin1Char('/') + QLatin1String(pRelative));
}

void AddOnce(QStringList &folders, const QString &strFolder)
{
    if (!strFolder.isEmpty() && !folders.contains(strFolder))
        folders << strFolder;
}

} // namespace

QString ProgramFolder()
{
    // applicationDirPath needs the application object; without one the current folder stands in.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QStringList UpdaterFolders(const QString &strProgramFolder)
{
    QStringList folders;
    AddOnce(folders, QDir::cleanPath(strProgramFolder));
    AddOnce(folders, Below(strProgramFolder, ZELVO_LIBEXEC_FROM_BIN));
    return folders;
}

QStringList DataFolders(const QString &strProgramFolder)
{
    QStringList folders;
    AddOnce(folders, QDir::cleanPath(strProgramFolder));
    AddOnce(folders, Below(strProgramFolder, ZELVO_DATA_FROM_BIN));
    for (const QString &strShared : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        AddOnce(folders, QDir::cleanPath(strShared + QStringLiteral("/zelvostudio")));
    return folders;
}

QString UpdaterProgram(const QString &strProgramFolder)
{
    for (const QString &strFolder : UpdaterFolders(strProgramFolder)) {
        const QFileInfo info(strFolder + QStringLiteral("/softupdate"));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

QString DataFile(const QString &strName, const QString &strProgramFolder)
{
    const QStringList folders = DataFolders(strProgramFolder);
    for (const QString &strFolder : folders) {
        const QFileInfo info(strFolder + QLatin1Char('/') + strName);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    // The Below entry is not empty, so first() has something to return.
    return folders.first() + QLatin1Char('/') + strName;
}
