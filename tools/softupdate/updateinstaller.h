// The installing half of the updater: checks a downloaded package against its
// detached Ed25519 signature and the public key the updater was built with,
// unpacks it (a tar archive, optionally compressed) into a staging folder
// beside the program's files and moves its entries into place, so that a
// refused, damaged or cut-off package leaves the folder as it was.
#pragma once

#include <QByteArray>
#include <QString>

enum UpdateResult {
    UpdateInstalled = 0,
    UpdateNoPublicKey = 3,    // the updater was built without a key: every package is refused
    UpdateBadSignature = 4,   // missing, malformed or not made with the key for these bytes
    UpdateBadPackage = 5,     // not an archive, or an entry that would land outside the folder
    UpdateInstallFailed = 6,  // the folder could not be changed; it was put back as it was
};

// The public key given at build time, as 64 hexadecimal digits; empty when
// none was given.
QString BuiltInPublicKeyHex();

// Verifies baPackage with baSignature (64 raw bytes, or 128 hexadecimal
// digits) against the key (64 hexadecimal digits).
UpdateResult VerifyPackage(const QByteArray &baPackage, const QByteArray &baSignature, const QString &strKeyHex);

// Unpacks the verified package into strFolder. On failure the folder holds
// what it held before. pstrReport receives a line on what was done. The
// caller holds the folder's lock (LockUpdateFolder).
UpdateResult InstallPackage(const QByteArray &baPackage, const QString &strFolder, QString *pstrReport);

// Takes the lock that one updater at a time holds on strFolder for its whole
// run (a kernel lock, so a killed updater never keeps it): the open
// descriptor that holds it, or -1 (*pbBusy is then true when another updater
// holds it). A folder that does not exist yet is not locked.
int LockUpdateFolder(const QString &strFolder, bool *pbBusy);

// With the lock held: finds the staging and backup folders that updaters
// killed during an install left in strFolder, puts a half-done install back
// from its backup and removes them. One line per killed run on what was done.
QStringList CleanUpKilledRuns(const QString &strFolder);
