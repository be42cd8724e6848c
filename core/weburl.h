// Addresses of the web pages the program opens (registration, home page,
// help, tips, recharge) and the one way they are opened. A page address is
// built from a configured host, which may carry ":PORT" but nothing else: a
// host holding a scheme, a path, user information or blanks gives no address.
// Only http and https addresses with a host are ever handed to the browser.
#pragma once

#include <QString>
#include <QUrl>

// "http://<host><path>" (path starting with "/"); an invalid QUrl when the
// host is empty or not a plain host[:port].
QUrl WebPageUrl(const QString &strHost, const QString &strPath);

// True for an http or https address with a host.
bool IsOpenableWebUrl(const QUrl &url);

// Opens the address in the system browser when IsOpenableWebUrl; false when
// it was refused or could not be opened.
bool OpenWebPage(const QUrl &url);

// Opens a local file (the user manual) with the system's handler.
bool OpenLocalFile(const QString &strPath);
