// The version file of the update check: UTF-8 text with one "key=value" pair
// per line, of which "version" (the version on offer) and "url" (the address
// of the update package, for the updater) are read. A version is newer when
// it orders after the program's own version as text ("210" and "3" after
// "209"; "2010" not).
#pragma once

#include <QByteArray>
#include <QString>

struct _VersionFile
{
    QString version; // empty when the file names none
    QString url;     // empty when the file names none
};

// Lines are trimmed; a line without "=" is skipped; the key is the text
// before the first "=", the value the text up to a second "=" (the rest is
// dropped), neither trimmed again; a later line replaces an earlier one.
_VersionFile ParseVersionFile(const QByteArray &baText);

// True when strVersion orders after strOwn (g_strVersion) as text.
bool IsNewerVersion(const QString &strVersion, const QString &strOwn);

// The file in the work folder where the updater leaves the exit code and
// the reason of an update it refused or could not install.
QString UpdateRefusalFilePath();

// What the user is told at the start after the updater left that file (the
// reason in Chinese, with the updater's own line), or empty when it left
// none. The file is removed, so the reason is shown once.
QString TakeUpdateRefusal();
