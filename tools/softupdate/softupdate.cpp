// softupdate URL [--target FOLDER]: the program's updater. Downloads the
// package at URL (http or https) and its detached signature at URL + ".sig",
// verifies the signature with the public key it was built with and only then
// installs the package over FOLDER (by default the program's folder: the one
// the updater lives in, or PREFIX/bin when it lives in the installed
// PREFIX/libexec/zelvostudio). Prints what it did; exits 0 after an install and non-zero
// on any refusal, leaving the folder as it was.
#include "tools/softupdate/updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

namespace {

const qint64 kMaxPackageBytes = qint64(1) << 30;

enum { ExitUsage = 2, ExitDownload = 7 };

#ifndef ZELVO_BIN_FROM_LIBEXEC
#define ZELVO_BIN_FROM_LIBEXEC "../../bin"
#endif

// The folder of the program this updater updates: its own when the program
// lies beside it (the build folder, an unpacked update), else the installed
// bin folder when the program is there.
QString ProgramFolder()
{
    const QString strOwn = QCoreApplication::applicationDirPath();
    if (QFileInfo(strOwn + QStringLiteral("/zelvostudio")).isFile())
        return strOwn;
    const QString strInstalled = QDir::cleanPath(strOwn + QStringLiteral("/" ZELVO_BIN_FROM_LIBEXEC));
    if (QFileInfo(strInstalled + QStringLiteral("/zelvostudio")).isFile())
        return strInstalled;
    return strOwn;
}

void Say(const QString &strLine)
{
    std::printf("softupdate: %s\n", strLine.toUtf8().constData());
    std::fflush(stdout);
}

// The whole body of a successful GET, or false. A body shorter than the
// length the server announced is a failed download.
bool Download(QNetworkAccessManager &manager, const QUrl &url, qint64 iMax, QByteArray *pbaData, QString *pstrError)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    QNetworkReply *pReply = manager.get(request);
    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(pReply, &QNetworkReply::downloadProgress, [pReply, iMax](qint64 iReceived, qint64) {
        if (iReceived > iMax)
            pReply->abort();
    });
    loop.exec();
    const int iStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 iAnnounced = pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    *pbaData = pReply->readAll();
    bool bOk = pReply->error() == QNetworkReply::NoError && iStatus == 200;
    if (!bOk)
        *pstrError = QStringLiteral("%1: %2").arg(url.toString(), pReply->errorString());
    else if (iAnnounced > 0 && pbaData->size() != iAnnounced) {
        *pstrError = QStringLiteral("%1: cut off after %2 of %3 bytes").arg(url.toString()).arg(pbaData->size()).arg(iAnnounced);
        bOk = false;
    } else if (pbaData->size() > iMax) {
        *pstrError = url.toString() + QStringLiteral(": too large");
        bOk = false;
    }
    pReply->deleteLater();
    return bOk;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString strFolder = ProgramFolder();
    const int iTarget = args.indexOf(QStringLiteral("--target"));
    if (iTarget >= 0) {
        if (iTarget + 1 >= args.size()) {
            Say(QStringLiteral("usage: softupdate URL [--target FOLDER]"));
            return ExitUsage;
        }
        strFolder = args.at(iTarget + 1);
        args.erase(args.begin() + iTarget, args.begin() + iTarget + 2);
    }
    if (args.size() != 1) {
        Say(QStringLiteral("usage: softupdate URL [--target FOLDER]"));
        return ExitUsage;
    }
    const QUrl url(args.at(0), QUrl::StrictMode);
    const QString strScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (strScheme != QLatin1String("http") && strScheme != QLatin1String("https"))) {
        Say(QStringLiteral("refused: not an http or https address: ") + args.at(0));
        return ExitUsage;
    }
    if (BuiltInPublicKeyHex().isEmpty()) {
        Say(QStringLiteral("refused: this updater was built without a public key, so no package can be trusted"));
        return UpdateNoPublicKey;
    }

    QNetworkAccessManager manager;
    QByteArray baPackage, baSignature;
    QString strError;
    if (!Download(manager, url, kMaxPackageBytes, &baPackage, &strError)) {
        Say(QStringLiteral("download failed: ") + strError);
        return ExitDownload;
    }
    QUrl sigUrl = url;
    sigUrl.setPath(url.path() + QStringLiteral(".sig"));
    if (!Download(manager, sigUrl, 4096, &baSignature, &strError)) {
        Say(QStringLiteral("refused: no signature: ") + strError);
        return UpdateBadSignature;
    }
    const UpdateResult verdict = VerifyPackage(baPackage, baSignature, BuiltInPublicKeyHex());
    if (verdict != UpdateInstalled) {
        Say(verdict == UpdateNoPublicKey ? QStringLiteral("refused: the built-in public key is malformed")
                                         : QStringLiteral("refused: the signature does not match the package"));
        return verdict;
    }
    Say(QStringLiteral("signature verified for %1 (%2 bytes)").arg(url.toString()).arg(baPackage.size()));
    QString strReport;
    const UpdateResult result = InstallPackage(baPackage, strFolder, &strReport);
    Say(strReport);
    return result;
}
