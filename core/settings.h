// The settings file Config.ini under "<APPDATA>/ZelvoStudio". Every read and
// write opens the file afresh, so a value written by one window is seen at
// once by the next reader. The remembered password ("/BaseSet/UserPwd") goes
// to the desktop's secret store when one is running (Config.ini then holds
// only a marker); without one it is stored encrypted under a key file beside
// Config.ini. Callers pass and receive the password itself.
#pragma once

#include "core/appdatafolder.h"

#include <QString>

QString SettingsFilePath();
void WriteSetting(const QString &strKey, const QString &strValue);
QString ReadSetting(const QString &strKey);
// Also tightens the modes of the settings folder, Config.ini and the key file.
void LoadBaseSettings();

