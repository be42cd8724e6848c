/*
 * Checks a package against its detached libsodium signature and swaps its contents into a program
 * folder. The two halves don't call each other: InstallPackage looks at no signature, so the
 * caller must pass the same bytes through VerifyPackage first. An install unpacks everything into
 * a staging folder inside the target, then renames each top-level entry into place while the old
 * ones wait in a backup folder. Until those backups are deleted, a failed move can be undone.
 */
#include "tools/softupdate/updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <vector>

// The macro must be a string literal, as QStringLiteral needs one. A blank key trims to an empty
// string, which VerifyPackage answers with UpdateNoPublicKey.
QString BuiltInPublicKeyHex()
{
    return QStringLiteral(ZELVO_UPDATE_PUBLIC_KEY).trimmed();
}

// UpdateInstalled here means only that the signature matches; nothing has been written yet.
UpdateResult VerifyPackage(const QByteArray &baPackage, const QByteArray &baSignature, const QString &strKeyHex)
{
    const QByteArray baKey = QByteArray::fromHex(strKeyHex.toLatin1());
    if (strKeyHex.isEmpty() || baKey.size() != crypto_sign_PUBLICKEYBYTES)
        return UpdateNoPublicKey;
    QByteArray baSig = baSignature;
    // The signature may be 64 raw bytes or 128 hex digits, with white space around the digits: a
    // 129-byte file ending in a newline trims to 128 and decodes to 64. Raw bytes are tried first
    // and never trimmed, since a signature byte may happen to equal a space. The text length is
    // checked too because fromHex skips characters that aren't hex digits.
    if (baSig.size() != crypto_sign_BYTES) {
        const QByteArray baText = baSig.trimmed();
        baSig = QByteArray::fromHex(baText);
        if (baText.size() != 2 * crypto_sign_BYTES || baSig.size() != crypto_sign_BYTES)
            return UpdateBadSignature;
    }
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        return UpdateBadSignature;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(baSig.constData()),
                                    reinterpret_cast<const unsigned char *>(baPackage.constData()),
                                    static_cast<unsigned long long>(baPackage.size()),
                                    reinterpret_cast<const unsigned char *>(baKey.constData())) != 0)
        return UpdateBadSignature;
    return UpdateInstalled;
}

namespace {

// Unpacks the archive into strStaging, refusing entries that would leave it.
// The entries' names are relative to the current folder, which is the
// staging folder meanwhile (the updater runs on one thread).
bool Unpack(const QByteArray &baPackage, const QString &strStaging, int *piFiles, QString *pstrError)
{
    const QString strWasCurrent = QDir::currentPath();
    if (!QDir::setCurrent(strStaging)) {
        *pstrError = QStringLiteral("cannot enter the staging folder");
        return false;
    }
    struct archive *pIn = archive_read_new();
    // Any compression libarchive detects is accepted, but the content must be a tar.
    archive_read_support_filter_all(pIn);
    archive_read_support_format_tar(pIn);
    struct archive *pOut = archive_write_disk_new();
    archive_write_disk_set_options(pOut, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                             ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    bool bOk = archive_read_open_memory(pIn, baPackage.constData(), size_t(baPackage.size())) == ARCHIVE_OK;
    if (!bOk)
        *pstrError = QString::fromLocal8Bit(archive_error_string(pIn));
    int iFiles = 0;
    struct archive_entry *pEntry = nullptr;
    while (bOk) {
        const int r = archive_read_next_header(pIn, &pEntry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning from libarchive also ends the unpacking, not just an error.
        if (r != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pIn));
            bOk = false;
            break;
        }
        const QString strName = QString::fromUtf8(archive_entry_pathname(pEntry));
        // Compares whole path parts: "a..b/c" passes, while "a/../b" is refused even though it
        // would stay inside.
        if (strName.startsWith(QLatin1Char('/')) || strName.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            *pstrError = QStringLiteral("entry outside the folder: ") + strName;
            bOk = false;
            break;
        }
        if (archive_write_header(pOut, pEntry) != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
            bOk = false;
            break;
        }
        const void *pBlock = nullptr;
        size_t iSize = 0;
        la_int64_t iOffset = 0;
        int rr;
        while ((rr = archive_read_data_block(pIn, &pBlock, &iSize, &iOffset)) == ARCHIVE_OK) {
            if (archive_write_data_block(pOut, pBlock, iSize, iOffset) != ARCHIVE_OK) {
                // Forces the failure branch below, where the reader's message is used only if the
                // writer hasn't left one.
                rr = ARCHIVE_FATAL;
                *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
                break;
            }
        }
        if (rr != ARCHIVE_EOF) {
            if (pstrError->isEmpty())
                *pstrError = QString::fromLocal8Bit(archive_error_string(pIn));
            bOk = false;
            break;
        }
        if (archive_write_finish_entry(pOut) != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
            bOk = false;
            break;
        }
        if (archive_entry_filetype(pEntry) == AE_IFREG)
            ++iFiles;
    }
    archive_read_free(pIn);
    // Freeing the writer also closes it, which applies postponed folder times and permissions.
    // Their names are relative, so this has to precede the return to the old current folder.
    archive_write_free(pOut);
    QDir::setCurrent(strWasCurrent);
    *piFiles = iFiles;
    // An archive holding only folders fails with an empty error text, which InstallPackage reports
    // as "no files".
    return bOk && iFiles > 0;
}

} // namespace

UpdateResult InstallPackage(const QByteArray &baPackage, const QString &strFolder, QString *pstrReport)
{
    // Made absolute before Unpack changes the current folder.
    QDir folder(QFileInfo(strFolder).absoluteFilePath());
    const QString strTag = QString::number(QCoreApplication::applicationPid());
    // Staging and backup sit inside the target so that the moves are normally plain renames on one
    // file system.
    const QString strStaging = folder.filePath(QStringLiteral(".softupdate-staging-") + strTag);
    const QString strBackup = folder.filePath(QStringLiteral(".softupdate-backup-") + strTag);
    QDir(strStaging).removeRecursively();
    QDir(strBackup).removeRecursively();
    if (!folder.mkpath(strStaging) || !folder.mkpath(strBackup)) {
        *pstrReport = QStringLiteral("cannot make a staging folder in ") + strFolder;
        QDir(strStaging).removeRecursively();
        return UpdateInstallFailed;
    }
    int iFiles = 0;
    QString strError;
    if (!Unpack(baPackage, strStaging, &iFiles, &strError)) {
        QDir(strStaging).removeRecursively();
        QDir(strBackup).removeRecursively();
        *pstrReport = QStringLiteral("refused package: ") + (strError.isEmpty() ? QStringLiteral("no files") : strError);
        return UpdateBadPackage;
    }

    // Each top-level entry: the old one aside, the new one into place. Any
    // failure puts everything back.
    const QStringList entries =
        QDir(strStaging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::vector<std::pair<QString, bool>> done; // entry, whether an old one was moved aside
    bool bOk = true;
    // A top-level folder is replaced whole, not merged: if the package has "bin", files found only
    // in the old "bin" go with the backup. Entries the package doesn't name stay untouched.
    for (const QString &strEntry : entries) {
        const QString strLive = folder.filePath(strEntry);
        // exists() follows links and is false for a dangling one, so links are tested separately.
        const bool bHadOld = QFileInfo::exists(strLive) || QFileInfo(strLive).isSymLink();
        if (bHadOld && !QDir().rename(strLive, strBackup + QLatin1Char('/') + strEntry)) {
            bOk = false;
            break;
        }
        if (!QDir().rename(strStaging + QLatin1Char('/') + strEntry, strLive)) {
            // This entry isn't in done yet, so the rollback below would miss it.
            if (bHadOld)
                QDir().rename(strBackup + QLatin1Char('/') + strEntry, strLive);
            bOk = false;
            break;
        }
        done.emplace_back(strEntry, bHadOld);
    }
    if (!bOk) {
        // Each new entry goes back to staging first, freeing its name for the old one. Entries
        // that replaced nothing are just taken out.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const QString strLive = folder.filePath(it->first);
            QDir().rename(strLive, strStaging + QLatin1Char('/') + it->first);
            if (it->second)
                QDir().rename(strBackup + QLatin1Char('/') + it->first, strLive);
        }
        QDir(strStaging).removeRecursively();
        QDir(strBackup).removeRecursively();
        *pstrReport = QStringLiteral("could not install into ") + strFolder + QStringLiteral("; left as it was");
        return UpdateInstallFailed;
    }
    // With the backup deleted, the old entries can't be restored, so this waits until every move
    // has succeeded.
    QDir(strStaging).removeRecursively();
    QDir(strBackup).removeRecursively();
    *pstrReport = QStringLiteral("installed %1 files into %2").arg(iFiles).arg(strFolder);
    return UpdateInstalled;
}
