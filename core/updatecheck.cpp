/*
 * Reads the update check's version file, compares versions as text, and turns the result left by
 * the updater into a message for the user. The version from ParseVersionFile is meant for
 * IsNewerVersion. TakeUpdateRefusal finds its file through UpdateRefusalFilePath, so g_strWorkDir
 * must be set before it is called.
 */
#include "core/updatecheck.h"

#include "core/globals.h"
#include "files/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

_VersionFile ParseVersionFile(const QByteArray &baText)
{
    _VersionFile file;
    const QStringList lines = QString::fromUtf8(baText).split(QLatin1Char('\n'));
    for (const QString &strRaw : lines) {
        // Trimming also removes the CR of a CR LF line end.
        const QString strLine = strRaw.trimmed();
        if (strLine.isEmpty() || !strLine.contains(QLatin1Char('=')))
            continue;
        // The test above ensures at least two parts, so at(1) is in range; "version=" gives an
        // empty value.
        const QStringList parts = strLine.split(QLatin1Char('='));
        const QString &strKey = parts.at(0);
        const QString &strValue = parts.at(1);
        if (strKey == QLatin1String("version"))
            file.version = strValue;
        else if (strKey == QLatin1String("url"))
            file.url = strValue;
    }
    return file;
}

bool IsNewerVersion(const QString &strVersion, const QString &strOwn)
{
    // Equal versions compare as 0 and are not newer.
    return QString::compare(strOwn, strVersion, Qt::CaseSensitive) < 0;
}

QString UpdateRefusalFilePath()
{
    if (g_strWorkDir.isEmpty())
        return QString();
    return g_strWorkDir + QStringLiteral("/update-refusal.txt");
}

QString TakeUpdateRefusal()
{
    const QString strPath = UpdateRefusalFilePath();
    if (strPath.isEmpty() || !QFileInfo::exists(strPath))
        return QString();
    QByteArray baText;
    {
        // The inner scope closes the file before it is removed; Windows refuses to delete an open
        // one.
        QFile file;
        // A few lines at most; a larger or odd file is only removed.
        if (OpenRegularFile(file, strPath, 8192))
            baText = file.readAll();
    }
    // Removed before its content is judged, so an unusable file is not met again at the next
    // start.
    QFile::remove(strPath);
    const QList<QByteArray> lines = baText.split('\n');
    bool bNumber = false;
    // toInt gives 0 for text that is no number; both that and a real 0 yield no message.
    const int iCode = lines.value(0).trimmed().toInt(&bNumber);
    if (!bNumber || iCode == 0)
        return QString();
    QString strWhy;
    switch (iCode) {
    case 2:
        strWhy = QStringLiteral("升级地址无效。");
        break;
    case 3:
        strWhy = QStringLiteral("升级程序没有可用的公钥，无法验证升级包。");
        break;
    case 4:
        strWhy = QStringLiteral("升级包的签名无效，已拒绝安装。");
        break;
    case 5:
        strWhy = QStringLiteral("升级包已损坏，已拒绝安装。");
        break;
    case 6:
        strWhy = QStringLiteral("无法写入程序文件夹。");
        break;
    case 7:
        strWhy = QStringLiteral("无法下载升级包，请检查网络。");
        break;
    // Codes without a text of their own, such as 1, get the general reason.
    default:
        strWhy = QStringLiteral("升级程序出错。");
        break;
    }
    // The updater's own line (lines[1]) stays in its output; the user gets
    // the reason in words.
    return QStringLiteral("软件更新未完成：%1程序未做任何改动。").arg(strWhy);
}
