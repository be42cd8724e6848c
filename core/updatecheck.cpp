/*
 * Reads the offered version and the package address out of the version file's text and compares
 * versions as plain strings. Both functions work on their arguments alone.
 */
#include "core/updatecheck.h"

#include <QStringList>

_VersionFile ParseVersionFile(const QByteArray &baText)
{
    _VersionFile file;
    const QStringList lines = QString::fromUtf8(baText).split(QLatin1Char('\n'));
    for (const QString &strRaw : lines) {
        // Also strips the carriage return that splitting at the line feed leaves behind in a CRLF
        // file.
        const QString strLine = strRaw.trimmed();
        if (strLine.isEmpty() || !strLine.contains(QLatin1Char('=')))
            continue;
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
    return QString::compare(strOwn, strVersion, Qt::CaseSensitive) < 0;
}
