#include "core/settings.h"

#include "core/globals.h"
#include "core/passwordcipher.h"
#include "core/secretstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPasswordKey = QStringLiteral("/BaseSet/UserPwd");
// What Config.ini holds in place of the password when the desktop's secret
// store keeps it (no base64 ciphertext looks like this).
const QString kInSecretStore = QStringLiteral("@secret-store");

// The password's entry in the secret store: one per settings file.
QString SecretStoreKey()
{
    return SettingsFilePath() + QStringLiteral("#UserPwd");
}

// The password as it goes into Config.ini: to the secret store when one
// runs (the file then holds only the marker), else encrypted under the key
// file beside it.
QString StorePassword(const QString &strPassword)
{
    if (strPassword.isEmpty()) {
        SecretStore::Remove(SecretStoreKey());
        return QString();
    }
    if (SecretStore::Write(SecretStoreKey(), strPassword) == SecretStore::Done)
        return kInSecretStore;
    return PasswordCipher::Protect(strPassword);
}

QString LoadPassword(const QString &strStored)
{
    if (strStored == kInSecretStore) {
        QString strPassword;
        SecretStore::Read(SecretStoreKey(), &strPassword);
        return strPassword;
    }
    return PasswordCipher::Unprotect(strStored);
}

// Config.ini is made empty with mode 0600 before its first write (an
// existing one with looser modes is tightened); the settings writer keeps
// the permissions of the file it replaces.
void EnsurePrivateFile(const QString &strPath)
{
    if (QFileInfo::exists(strPath)) {
        TightenPrivate(strPath, false);
        return;
    }
    // O_EXCL makes the open fail if the file has appeared since the check, so an existing file is
    // left alone.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

QString SettingsFilePath()
{
    return QStringLiteral("%1/%2/%3").arg(g_strAppDataDir, QStringLiteral("ZelvoStudio"), QStringLiteral("Config.ini"));
}

void WriteSetting(const QString &strKey, const QString &strValue)
{
    // A failed write is not reported; the value is simply not stored.
    if (!EnsureAppDataFolder())
        return;
    const QString strPath = SettingsFilePath();
    EnsurePrivateFile(strPath);
    QString strStored = strValue;
    if (strKey == kPasswordKey)
        strStored = StorePassword(strValue);
    QSettings settings(strPath, QSettings::IniFormat);
    settings.setValue(strKey, strStored);
    settings.sync();
}

QString ReadSetting(const QString &strKey)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    const QString strValue = settings.value(strKey).toString();
    if (strKey == kPasswordKey)
        return LoadPassword(strValue);
    return strValue;
}

void LoadBaseSettings()
{
    // The settings folder and its private files, made looser by hand or by
    // a copy, are made private again before anything is read.
    if (QFileInfo(AppDataFolder()).isDir()) {
        TightenPrivate(AppDataFolder(), true);
        for (const QString &strPath : {SettingsFilePath(), PasswordCipher::KeyFilePath()}) {
            if (QFileInfo::exists(strPath))
                TightenPrivate(strPath, false);
        }
    }
    auto loadString = [](const QString &strKey, QString *pTarget) {
        const QString strValue = ReadSetting(strKey);
        if (strValue.isEmpty()) {
            pTarget->clear();
            WriteSetting(strKey, QString());
        } else {
            *pTarget = strValue;
        }
    };
    auto loadFlag = [](const QString &strKey, bool *pTarget) {
        const QString strValue = ReadSetting(strKey);
        if (strValue.isEmpty()) {
            *pTarget = false;
            WriteSetting(strKey, QString::number(0));
        } else {
            bool bOk = false;
            const uint uValue = strValue.toUInt(&bOk);
            *pTarget = bOk && uValue == 1;
        }
    };
    loadString(QStringLiteral("/BaseSet/UserName"), &g_strUserName);
    loadString(QStringLiteral("/BaseSet/UserPwd"), &g_strUserPwd);
    // A password kept in the file by an earlier run moves to the secret
    // store once one is running.
    if (!g_strUserPwd.isEmpty() && SecretStore::IsRunning()
        && QSettings(SettingsFilePath(), QSettings::IniFormat).value(kPasswordKey).toString() != kInSecretStore)
        WriteSetting(kPasswordKey, g_strUserPwd);
    loadFlag(QStringLiteral("/BaseSet/IsRememberPwd"), &g_bRememberPwd);
    loadFlag(QStringLiteral("/BaseSet/IsAutoLogin"), &g_bAutoLogin);
    loadString(QStringLiteral("/BaseSet/FolderPath"), &g_strLastFolder);
}
