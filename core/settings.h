// The settings file Config.ini under "<APPDATA>/ZelvoStudio". Every read and
// write opens the file afresh, so a value written by one window is seen at
// once by the next reader. The remembered password ("/BaseSet/UserPwd") goes
// to the desktop's secret store when one is running (Config.ini then holds
// only a marker); without one it is stored encrypted under a key file beside
// Config.ini. Callers pass and receive the password itself.
#pragma once

#include <QString>

QString SettingsFilePath();
void WriteSetting(const QString &strKey, const QString &strValue);
QString ReadSetting(const QString &strKey);
// Also tightens the modes of the settings folder, Config.ini and the key file.
void LoadBaseSettings();

// The folder "<APPDATA>/ZelvoStudio" that holds Config.ini, Prolist.xml and
// the service store; made with mode 0700 when missing (an existing one with
// looser modes is tightened). Returns false when it cannot be made.
bool EnsureAppDataFolder();

// Takes away the permission bits beyond 0700 (a folder) or 0600 (a file)
// from a file or folder of this user; false when it cannot (another user's,
// missing, a symbolic link).
bool TightenPrivate(const QString &strPath, bool bFolder);
QString AppDataFolder();
