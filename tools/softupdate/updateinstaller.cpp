/*
 * Verifies a package, unpacks it inside the target folder and swaps its top-level entries in by
 * renaming, keeping enough on disk to reverse the swap. VerifyPackage must pass before
 * InstallPackage is called, as the latter looks at no signature. Before both, the caller takes
 * LockUpdateFolder and runs CleanUpKilledRuns. The install and the later cleanup share no memory:
 * they communicate through the staging folder, the backup folder and the list of added names,
 * which carry the same process id. A failure is undone at once by InstallPackage, a kill by the
 * next run's cleanup.
 */
#include "tools/softupdate/updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

QString BuiltInPublicKeyHex()
{
    // Blanks around the build-time value are dropped here, so a key of nothing but blanks counts
    // as no key.
    return QStringLiteral(ZELVO_UPDATE_PUBLIC_KEY).trimmed();
}

UpdateResult VerifyPackage(const QByteArray &baPackage, const QByteArray &baSignature, const QString &strKeyHex)
{
    // fromHex skips characters that are not hexadecimal digits, so the decoded length is what gets
    // checked: 64 digits give the 32 bytes needed, 62 give 31 and are refused.
    const QByteArray baKey = QByteArray::fromHex(strKeyHex.toLatin1());
    if (strKeyHex.isEmpty() || baKey.size() != crypto_sign_PUBLICKEYBYTES)
        return UpdateNoPublicKey;
    QByteArray baSig = baSignature;
    // Exactly 64 bytes are taken as a raw signature and never trimmed, since a raw signature may
    // begin or end with a byte that looks like a blank. Any other length is read as text: 128
    // digits and a newline are 129 bytes, trimmed to 128 and decoded to 64.
    if (baSig.size() != crypto_sign_BYTES) {
        const QByteArray baText = baSig.trimmed();
        baSig = QByteArray::fromHex(baText);
        // Both lengths count. With 130 characters of which two are not digits, fromHex would still
        // yield 64 bytes; the text length refuses them.
        if (baText.size() != 2 * crypto_sign_BYTES || baSig.size() != crypto_sign_BYTES)
            return UpdateBadSignature;
    }
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure. It refuses the package, because nothing could be verified.
    if (sodium_init() < 0)
        return UpdateBadSignature;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(baSig.constData()),
                                    reinterpret_cast<const unsigned char *>(baPackage.constData()),
                                    static_cast<unsigned long long>(baPackage.size()),
                                    reinterpret_cast<const unsigned char *>(baKey.constData())) != 0)
        return UpdateBadSignature;
    // Here the value means only that the signature matched; nothing has been installed yet.
    return UpdateInstalled;
}

namespace {

// What an install leaves beside the program's files while it runs, each name
// ending in the updater's process id: the unpacked package, the entries it
// replaced, and the names of the entries it added (separated by NUL bytes).
const QString kStagingPrefix = QStringLiteral(".softupdate-staging-");
const QString kBackupPrefix = QStringLiteral(".softupdate-backup-");
const QString kAddedPrefix = QStringLiteral(".softupdate-added-");

// Hidden is needed because the leftovers' names begin with a dot and a package may hold such names
// too. System makes the listing include links whose target is missing.
const QDir::Filters kEveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool Exists(const QString &strPath)
{
    // exists() follows links and is false for one with a missing target. The second test counts
    // such a link, or the install would take its name for free and not move it aside.
    return QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink();
}

// Removes a file, a link (not what it points at) or a folder with its contents.
bool RemovePath(const QString &strPath)
{
    const QFileInfo info(strPath);
    if (info.isDir() && !info.isSymLink())
        return QDir(strPath).removeRecursively();
    // A path that is already gone counts as removed.
    return QFile::remove(strPath) || !Exists(strPath);
}

// Notes an entry that the install adds (there was none of its name before),
// on disk before the entry is moved in, so that a killed run can be undone.
bool NoteAdded(const QString &strAdded, const QString &strEntry)
{
    // Opened for appending, because each added entry calls this anew and the names collect in one
    // file.
    const int fd = ::open(QFile::encodeName(strAdded).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A file name cannot contain a NUL byte, but it can contain a newline, so NUL is the
    // separator.
    const QByteArray baLine = QFile::encodeName(strEntry) + '\0';
    bool bOk = ::write(fd, baLine.constData(), size_t(baLine.size())) == baLine.size();
    // fsync stands first in the condition so that it runs even after a short write, which by
    // itself already makes the note fail.
    bOk = ::fsync(fd) == 0 && bOk;
    ::close(fd);
    return bOk;
}

QStringList ReadAdded(const QString &strAdded)
{
    QFile file(strAdded);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // "a\0b\0" splits into "a", "b" and an empty piece, which is dropped. Names with a slash, "."
    // and ".." are dropped as well: the caller removes what is listed, and that must stay within
    // direct entries of the folder.
    for (const QByteArray &baName : file.readAll().split('\0')) {
        const QString strName = QFile::decodeName(baName);
        if (!strName.isEmpty() && !strName.contains(QLatin1Char('/')) && strName != QLatin1String(".")
            && strName != QLatin1String(".."))
            names << strName;
    }
    return names;
}

// A failure to write the staging folder (a full disk, a size limit) rather
// than a fault of the package.
bool IsWriteFault(int iErrno)
{
    // The answer decides InstallPackage's result: UpdateInstallFailed for these errors,
    // UpdateBadPackage for others.
    return iErrno == ENOSPC || iErrno == EFBIG || iErrno == EDQUOT || iErrno == EIO || iErrno == EROFS
           || iErrno == EMFILE || iErrno == ENFILE || iErrno == ENOMEM;
}

// Unpacks the archive into strStaging, refusing entries that would leave it.
// The entries' names are relative to the current folder, which is the
// staging folder meanwhile (the updater runs on one thread).
bool Unpack(const QByteArray &baPackage, const QString &strStaging, int *piFiles, QString *pstrError,
            bool *pbWriteFault)
{
    *pbWriteFault = false;
    // The current folder belongs to the whole process. Failures in the loop below therefore break
    // instead of returning, so that the archives are freed and this folder is set again.
    const QString strWasCurrent = QDir::currentPath();
    if (!QDir::setCurrent(strStaging)) {
        *pstrError = QStringLiteral("cannot enter the staging folder");
        return false;
    }
    struct archive *pIn = archive_read_new();
    archive_read_support_filter_all(pIn);
    archive_read_support_format_tar(pIn);
    struct archive *pOut = archive_write_disk_new();
    // The library's own checks back up the name test in the loop. The symlink option also covers
    // what that test cannot see: an entry written through a link that an earlier entry created.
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
        if (r != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pIn));
            bOk = false;
            break;
        }
        const QString strName = QString::fromUtf8(archive_entry_pathname(pEntry));
        // Whole path parts are compared: "a/../b" is refused, while "a..b" is an ordinary name.
        if (strName.startsWith(QLatin1Char('/')) || strName.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            *pstrError = QStringLiteral("entry outside the folder: ") + strName;
            bOk = false;
            break;
        }
        if (archive_write_header(pOut, pEntry) != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
            *pbWriteFault = IsWriteFault(archive_errno(pOut));
            bOk = false;
            break;
        }
        const void *pBlock = nullptr;
        size_t iSize = 0;
        la_int64_t iOffset = 0;
        int rr;
        while ((rr = archive_read_data_block(pIn, &pBlock, &iSize, &iOffset)) == ARCHIVE_OK) {
            if (archive_write_data_block(pOut, pBlock, iSize, iOffset) != ARCHIVE_OK) {
                rr = ARCHIVE_FATAL;
                *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
                *pbWriteFault = IsWriteFault(archive_errno(pOut));
                break;
            }
        }
        // Only ARCHIVE_EOF means that the entry was copied whole. A message already set by a
        // failed write is kept; otherwise the reader's own error is reported.
        if (rr != ARCHIVE_EOF) {
            if (pstrError->isEmpty())
                *pstrError = QString::fromLocal8Bit(archive_error_string(pIn));
            bOk = false;
            break;
        }
        if (archive_write_finish_entry(pOut) != ARCHIVE_OK) {
            *pstrError = QString::fromLocal8Bit(archive_error_string(pOut));
            *pbWriteFault = IsWriteFault(archive_errno(pOut));
            bOk = false;
            break;
        }
        if (archive_entry_filetype(pEntry) == AE_IFREG)
            ++iFiles;
    }
    archive_read_free(pIn);
    // Freeing the writer also closes it, which applies postponed folder permissions and times by
    // relative name. The staging folder must still be the current one here.
    archive_write_free(pOut);
    QDir::setCurrent(strWasCurrent);
    *piFiles = iFiles;
    // Only regular files were counted, so an archive of nothing but folders fails with an empty
    // error text, which InstallPackage reports as "no files".
    return bOk && iFiles > 0;
}

} // namespace

UpdateResult InstallPackage(const QByteArray &baPackage, const QString &strFolder, QString *pstrReport)
{
    // Made absolute because Unpack changes the current folder, which would shift the meaning of a
    // relative path.
    QDir folder(QFileInfo(strFolder).absoluteFilePath());
    const QString strTag = QString::number(QCoreApplication::applicationPid());
    const QString strStaging = folder.filePath(kStagingPrefix + strTag);
    const QString strBackup = folder.filePath(kBackupPrefix + strTag);
    const QString strAdded = folder.filePath(kAddedPrefix + strTag);
    auto tidy = [&]() {
        QDir(strStaging).removeRecursively();
        QDir(strBackup).removeRecursively();
        QFile::remove(strAdded);
    };
    // The staging folder must start empty, and the list of added names, which is appended to, must
    // hold only this run's names.
    tidy();
    if (!folder.mkpath(strStaging) || !folder.mkpath(strBackup)) {
        *pstrReport = QStringLiteral("cannot make a staging folder in ") + strFolder;
        tidy();
        return UpdateInstallFailed;
    }
    int iFiles = 0;
    QString strError;
    bool bWriteFault = false;
    // No entry of the program has been touched up to here, so a failure only needs the leftovers
    // removed.
    if (!Unpack(baPackage, strStaging, &iFiles, &strError, &bWriteFault)) {
        tidy();
        if (bWriteFault) {
            *pstrReport = QStringLiteral("could not unpack into ") + strFolder + QStringLiteral(": ") + strError
                          + QStringLiteral("; left as it was");
            return UpdateInstallFailed;
        }
        *pstrReport = QStringLiteral("refused package: ") + (strError.isEmpty() ? QStringLiteral("no files") : strError);
        return UpdateBadPackage;
    }

    // Each top-level entry: the old one aside, the new one into place. Any
    // failure puts everything back. The staging folder holds entries until
    // the last is in place, which tells a killed run's cleanup whether this
    // install had finished (CleanUpKilledRuns).
    const QStringList entries = QDir(strStaging).entryList(kEveryEntry);
    // Entries are swapped whole, not merged: for "lib/x" and "run" the entries are "lib" and
    // "run", and a file that only the old "lib" had goes aside with it.
    std::vector<std::pair<QString, bool>> done; // entry, whether an old one was moved aside
    bool bOk = true;
    for (const QString &strEntry : entries) {
        const QString strLive = folder.filePath(strEntry);
        const bool bHadOld = Exists(strLive);
        if (bHadOld && !QDir().rename(strLive, strBackup + QLatin1Char('/') + strEntry)) {
            bOk = false;
            break;
        }
        // The note must be on disk before the rename; a kill between the two then leaves a noted
        // entry that is still staged, which the cleanup recognises. A replaced entry needs no
        // note, as its old version in the backup folder records it.
        if ((!bHadOld && !NoteAdded(strAdded, strEntry))
            || !QDir().rename(strStaging + QLatin1Char('/') + strEntry, strLive)) {
            // The failing entry is not in done yet, so its old version goes back here; the loop
            // below handles only completed entries.
            if (bHadOld)
                QDir().rename(strBackup + QLatin1Char('/') + strEntry, strLive);
            bOk = false;
            break;
        }
        done.emplace_back(strEntry, bHadOld);
    }
    if (!bOk) {
        // If "a" was replaced, "b" added and "c" failed, "b" returns to staging, then "a" does and
        // the old "a" comes back. The new entry has to leave first, because the rename does not
        // overwrite an existing name. Staging it again also keeps a kill during this undo
        // recognisable as half done.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const QString strLive = folder.filePath(it->first);
            QDir().rename(strLive, strStaging + QLatin1Char('/') + it->first);
            if (it->second)
                QDir().rename(strBackup + QLatin1Char('/') + it->first, strLive);
        }
        tidy();
        *pstrReport = QStringLiteral("could not install into ") + strFolder + QStringLiteral("; left as it was");
        return UpdateInstallFailed;
    }
    // The staging folder is empty now, so a kill while the backup is being deleted reads as a
    // finished install, and a partly deleted backup is not restored.
    tidy();
    *pstrReport = QStringLiteral("installed %1 files into %2").arg(iFiles).arg(strFolder);
    return UpdateInstalled;
}

int LockUpdateFolder(const QString &strFolder, bool *pbBusy)
{
    *pbBusy = false;
    // The folder itself is locked, so no lock file is needed. O_CLOEXEC keeps the descriptor from
    // a program started later, which would otherwise go on holding the lock.
    const int fd = ::open(QFile::encodeName(strFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // LOCK_NB returns at once instead of waiting. Only EWOULDBLOCK means another holder; other
    // errors give -1 with *pbBusy false.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *pbBusy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    // The lock lasts as long as this descriptor is open, so the caller must not close it while it
    // works on the folder.
    return fd;
}

// Without the lock, the folders of an updater still at work would look like a killed run's and be
// undone under it.
QStringList CleanUpKilledRuns(const QString &strFolder)
{
    QStringList lines;
    const QDir folder(QFileInfo(strFolder).absoluteFilePath());
    // A set, because one run may have left up to three names: those ending in 42 give the single
    // tag "42", handled once.
    std::set<QString> tags;
    for (const QString &strPrefix : {kStagingPrefix, kBackupPrefix, kAddedPrefix})
        for (const QString &strName : folder.entryList({strPrefix + QLatin1Char('*')}, kEveryEntry))
            tags.insert(strName.mid(strPrefix.size()));
    for (const QString &strTag : tags) {
        const QString strStaging = folder.filePath(kStagingPrefix + strTag);
        const QString strBackup = folder.filePath(kBackupPrefix + strTag);
        const QString strAdded = folder.filePath(kAddedPrefix + strTag);
        // Entries still staged: the run was killed before the last one was in
        // place (or while it unpacked, or while it undid a failed install).
        // Whatever it moved aside goes back, and what it added goes.
        const bool bHalfDone = !QDir(strStaging).entryList(kEveryEntry).isEmpty();
        int iRestored = 0, iRemoved = 0;
        bool bOk = true;
        if (bHalfDone) {
            for (const QString &strEntry : QDir(strBackup).entryList(kEveryEntry)) {
                const QString strLive = folder.filePath(strEntry);
                // A live entry here is the new version, which must make way. There is none if the
                // kill fell between moving the old one aside and moving the new one in.
                if (Exists(strLive) && !RemovePath(strLive)) {
                    bOk = false;
                    continue;
                }
                if (QDir().rename(strBackup + QLatin1Char('/') + strEntry, strLive))
                    ++iRestored;
                else
                    bOk = false;
            }
            for (const QString &strEntry : ReadAdded(strAdded)) {
                const QString strLive = folder.filePath(strEntry);
                // A noted entry that is still staged was never moved in, so whatever has its name
                // in the folder is not this run's and stays.
                if (!Exists(strStaging + QLatin1Char('/') + strEntry) && Exists(strLive)) {
                    if (RemovePath(strLive))
                        ++iRemoved;
                    else
                        bOk = false;
                }
            }
        }
        if (!bOk) {
            lines << QStringLiteral("an install killed midway (run %1) could not be put back entirely; its backup stays in %2")
                         .arg(strTag, strBackup);
            // The leftovers are kept, so the next run finds the tag again and retries what is
            // still in the backup.
            continue;
        }
        QDir(strStaging).removeRecursively();
        // After a half-done run the backup is empty by now; after a finished install it holds the
        // replaced entries, which are discarded here.
        QDir(strBackup).removeRecursively();
        QFile::remove(strAdded);
        if (iRestored || iRemoved)
            lines << QStringLiteral("an install killed midway (run %1) was put back: %2 entries restored from its backup, "
                                    "%3 added ones removed; its leftovers were removed")
                         .arg(strTag)
                         .arg(iRestored)
                         .arg(iRemoved);
        else
            lines << QStringLiteral("a run killed %1 (run %2) had changed nothing to undo; its leftovers were removed")
                         .arg(bHalfDone ? QStringLiteral("before it changed the folder")
                                        : QStringLiteral("after its install, or before it began"))
                         .arg(strTag);
    }
    return lines;
}
