#include "shell/startup.h"

#include "core/globals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcessEnvironment>
#include <QStandardPaths>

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
