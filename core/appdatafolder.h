// The program's private folder "<APPDATA>/ZelvoStudio" and the modes of the
// files in it.
#pragma once

#include <QString>

// The folder "<APPDATA>/ZelvoStudio" that holds Config.ini, Prolist.xml and
// the service store; made with mode 0700 when missing (an existing one with
// looser modes is tightened). Returns false when it cannot be made.
bool EnsureAppDataFolder();

// Takes away the permission bits beyond 0700 (a folder) or 0600 (a file)
// from a file or folder of this user; false when it cannot (another user's,
// missing, a symbolic link).
bool TightenPrivate(const QString &strPath, bool bFolder);
QString AppDataFolder();
