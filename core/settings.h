// The settings file Config.ini under "<APPDATA>/ZelvoStudio". Every read and
// write opens the file afresh, so a value written by one window is seen at
// once by the next reader. The remembered password ("/BaseSet/UserPwd") is
// stored encrypted; callers pass and receive the password itself.
#pragma once

#include <QString>

QString SettingsFilePath();
void WriteSetting(const QString &strKey, const QString &strValue);
QString ReadSetting(const QString &strKey);
void LoadBaseSettings();

// The folder "<APPDATA>/ZelvoStudio" that holds Config.ini, Prolist.xml and
// the service store; made with mode 0700 when missing. Returns false when it
// cannot be made.
bool EnsureAppDataFolder();
QString AppDataFolder();
