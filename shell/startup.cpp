#include "shell/startup.h"

#include "core/globals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>

namespace Startup {

namespace {
const QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}

bool PrepareWorkFolder()
{
    const QString strBase = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (strBase.isEmpty())
        return false;
    g_strWorkDir = QStringLiteral("%1/ZelvoStudio").arg(strBase);
    QDir dir;
    if (!dir.exists(g_strWorkDir)) {
        if (!dir.mkpath(g_strWorkDir))
            return false;
        QFile::setPermissions(g_strWorkDir, kPrivateFolder);
    }
    return QFileInfo(g_strWorkDir).isDir();
}

QString InstanceGuardPath()
{
    QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (strFolder.isEmpty())
        strFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return strFolder + QStringLiteral("/ZelvoClient.lock");
}

std::unique_ptr<QLockFile> TakeInstanceGuard()
{
    const QString strPath = InstanceGuardPath();
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    auto guard = std::make_unique<QLockFile>(strPath);
    // Only a dead holder makes the lock stale; a long-running instance keeps it.
    guard->setStaleLockTime(0);
    if (guard->tryLock(0))
        return guard;
    if (guard->error() != QLockFile::LockFailedError)
        return nullptr;
    // A lock that names no owner we can check (empty or damaged by a crash
    // while it was written, or written on another machine sharing this
    // folder) would refuse every later start for ever: it is taken over.
    // The holder's native lock on the file keeps the lock of a live instance,
    // also one that is writing its lock right now, from being removed.
    qint64 iPid = 0;
    QString strHost, strApp;
    const bool bReadable = guard->getLockInfo(&iPid, &strHost, &strApp);
    if (bReadable && (strHost.isEmpty() || strHost == QSysInfo::machineHostName()))
        return nullptr;
    if (!guard->removeStaleLockFile() || !guard->tryLock(0))
        return nullptr;
    return guard;
}

void ReadAppDataFolder()
{
    const QString strAppData = QProcessEnvironment::systemEnvironment().value(QStringLiteral("APPDATA"));
    if (!strAppData.isEmpty())
        g_strAppDataDir = strAppData;
    else
        g_strAppDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void ApplyFontsAndStyle()
{
    const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), cjk);
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);

    QFile file(QStringLiteral(":/qss/StyleSheet.qss"));
    if (file.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        file.close();
    }
}

} // namespace Startup
