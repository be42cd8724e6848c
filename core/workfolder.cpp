/*
 * Names the WAV made for a media file and cleans the work folder. A WAV path lies in a "wav-"
 * folder named by a hash, and the two cleaners divide the work by prefix: ClearWorkFolder deletes
 * plain files and those inside the "wav-" folders, while RemoveLeftoverConversions deletes whole
 * ".convert-" folders. Nothing here creates a folder.
 */
#include "core/workfolder.h"

#include "core/globals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kWavFolderPrefix = "wav-";
const char *const kConversionPrefix = ".convert-";

void RemoveConversionsIn(const QString &strFolder)
{
    // The Hidden flag is needed because names starting with a dot are hidden on Unix and would be
    // left out.
    const QStringList list = QDir(strFolder).entryList({QString::fromLatin1(kConversionPrefix) + '*'},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &strName : list)
        QDir(strFolder + '/' + strName).removeRecursively();
}

} // namespace

QString WorkWavFilePath(const QString &strMedia)
{
    if (g_strWorkDir.isEmpty() || strMedia.isEmpty())
        return QString();
    const QFileInfo info(strMedia);
    // The canonical path is empty for a file that does not exist, hence the absolute one as a
    // fallback.
    QString strFull = info.canonicalFilePath();
    if (strFull.isEmpty())
        strFull = info.absoluteFilePath();
    // Size and change time are in the key, so an edited media file gets another WAV. The zero
    // bytes, which no path holds, keep path "a1" with size 2 apart from "a" with size 12.
    const QByteArray baKey = QFile::encodeName(strFull) + '\0' + QByteArray::number(info.size()) + '\0'
                           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray baHash = QCryptographicHash::hash(baKey, QCryptographicHash::Sha256).toHex().left(20);
    return QStringLiteral("%1/%2%3/%4.wav")
        .arg(g_strWorkDir, QLatin1String(kWavFolderPrefix), QString::fromLatin1(baHash), info.fileName());
}

int ClearWorkFolder()
{
    if (g_strWorkDir.isEmpty())
        return 0;
    int iRemoved = 0;
    const QDir work(g_strWorkDir);
    for (const QString &strName : work.entryList(QDir::Files)) {
        if (QFile::remove(work.filePath(strName)))
            ++iRemoved;
    }
    const QStringList listFolders =
        work.entryList({QString::fromLatin1(kWavFolderPrefix) + '*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &strFolder : listFolders) {
        QDir dir(work.filePath(strFolder));
        for (const QString &strName : dir.entryList(QDir::Files)) {
            if (QFile::remove(dir.filePath(strName)))
                ++iRemoved;
        }
        work.rmdir(strFolder); // only when nothing is left (no conversion runs in it)
    }
    return iRemoved;
}

void RemoveLeftoverConversions(const QString &strFolder)
{
    if (strFolder.isEmpty())
        return;
    // Looks in the folder itself and then one level down, which covers the "wav-" folders.
    RemoveConversionsIn(strFolder);
    const QStringList listFolders = QDir(strFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &strName : listFolders)
        RemoveConversionsIn(strFolder + '/' + strName);
}
