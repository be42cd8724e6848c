/*
 * Builds page addresses from a checked host and passes them to the system's handler. WebPageUrl
 * answers a bad host with an invalid QUrl, which OpenWebPage then refuses, so callers can chain
 * the two without a test between.
 */
#include "core/weburl.h"

#include <QDesktopServices>
#include <QRegularExpression>

QUrl WebPageUrl(const QString &strHost, const QString &strPath)
{
    // A host name or address, optionally with a port; nothing that could
    // change the scheme, the path or add user information.
    static const QRegularExpression hostPattern(
        QStringLiteral("^([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    if (!hostPattern.match(strHost).hasMatch())
        return QUrl();
    QUrl url(QStringLiteral("http://") + strHost, QUrl::StrictMode);
    // The pattern lets five digits through, such as 99999, so the port range is tested here.
    if (!url.isValid() || url.host().isEmpty() || url.port() > 65535)
        return QUrl();
    url.setPath(strPath.startsWith(QLatin1Char('/')) ? strPath : QLatin1Char('/') + strPath);
    return url;
}

bool IsOpenableWebUrl(const QUrl &url)
{
    const QString strScheme = url.scheme().toLower();
    return url.isValid() && (strScheme == QLatin1String("http") || strScheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool OpenWebPage(const QUrl &url)
{
    if (!IsOpenableWebUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}

// Does not go through IsOpenableWebUrl, which would refuse the file scheme.
bool OpenLocalFile(const QString &strPath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
}
