// softupdate URL [--target FOLDER] [--after PID --restart PROGRAM --report FILE]:
// the program's updater. Downloads the package at URL (http or https) and its
// detached signature at URL + ".sig", verifies the signature with the public
// key it was built with and only then installs the package over FOLDER (by
// default the program's folder: the one the updater lives in, or PREFIX/bin
// when it lives in the installed PREFIX/libexec/zelvostudio). Prints what it
// did; exits 0 after an install and non-zero on any refusal, leaving the
// folder as it was. One updater at a time works on a folder; at its start it
// puts back what an updater killed during an install left half done. Started
// by the program, it first waits for the program (PID) to end, and when it is
// done starts PROGRAM again; after a refusal it leaves its exit code and
// reason in FILE, which the program shows at its start.
#include "tools/softupdate/updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

#include <signal.h>

namespace {

// The largest package accepted (1 GiB; another value may be built in).
#ifndef ZELVO_UPDATE_MAX_BYTES
#define ZELVO_UPDATE_MAX_BYTES (qint64(1) << 30)
#endif
const qint64 kMaxPackageBytes = ZELVO_UPDATE_MAX_BYTES;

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

QString s_strLastLine; // what was said last: the reason of a refusal

void Say(const QString &strLine)
{
    s_strLastLine = strLine;
    std::printf("softupdate: %s\n", strLine.toUtf8().constData());
    std::fflush(stdout);
}

// The hand-back to the program that started the updater.
struct HandBack
{
    qint64 iPid = 0;     // the program, which ends before anything is installed
    QString strProgram;  // started again when the updater is done
    QString strReport;   // where a refusal's code and reason are left
};
HandBack s_handBack;

// Takes "--after PID", "--restart PROGRAM" and "--report FILE" out of the
// arguments; false when one of them has no value.
bool TakeHandBackOptions(QStringList &args)
{
    for (const QString &strName : {QStringLiteral("--after"), QStringLiteral("--restart"), QStringLiteral("--report")}) {
        const int i = args.indexOf(strName);
        if (i < 0)
            continue;
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
            return false;
        const QString strValue = args.at(i + 1);
        args.erase(args.begin() + i, args.begin() + i + 2);
        if (strName == QLatin1String("--after"))
            s_handBack.iPid = strValue.toLongLong();
        else if (strName == QLatin1String("--restart"))
            s_handBack.strProgram = strValue;
        else
            s_handBack.strReport = strValue;
    }
    return true;
}

// Waits (up to half a minute) until the program that started the updater
// has ended, so that its files are not replaced under it and the started
// program finds its single-instance guard free.
void WaitForProgramToEnd()
{
    if (s_handBack.iPid <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    while (::kill(pid_t(s_handBack.iPid), 0) == 0 && clock.elapsed() < 30000)
        QThread::msleep(50);
}

// The end of every run: a refusal leaves its code and reason for the
// program, which is started again either way.
int Finish(int iResult)
{
    if (iResult != UpdateInstalled && !s_handBack.strReport.isEmpty()) {
        QSaveFile report(s_handBack.strReport);
        if (report.open(QIODevice::WriteOnly)) {
            report.write(QByteArray::number(iResult) + '\n' + s_strLastLine.toUtf8().left(2000) + '\n');
            report.commit();
        }
    }
    if (!s_handBack.strProgram.isEmpty()) {
        WaitForProgramToEnd();
        QProcess::startDetached(s_handBack.strProgram, QStringList());
    }
    return iResult;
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
    // A body that is announced or turns out larger than the limit is given up
    // at once, not held in memory.
    bool bTooLarge = false;
    QObject::connect(pReply, &QNetworkReply::downloadProgress, [pReply, iMax, &bTooLarge](qint64 iReceived, qint64 iTotal) {
        if (iReceived > iMax || iTotal > iMax) {
            bTooLarge = true;
            pReply->abort();
        }
    });
    loop.exec();
    const int iStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 iAnnounced = pReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    *pbaData = pReply->readAll();
    bool bOk = !bTooLarge && pReply->error() == QNetworkReply::NoError && iStatus == 200;
    if (bTooLarge)
        *pstrError = QStringLiteral("%1: larger than %2 bytes").arg(url.toString()).arg(iMax);
    else if (!bOk)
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

// Takes the folder for this run (the lock is kept until the process ends)
// and tidies up after updaters killed there; false when another updater is
// at work in it.
bool TakeFolder(const QString &strFolder)
{
    bool bBusy = false;
    if (LockUpdateFolder(strFolder, &bBusy) < 0)
        return !bBusy;
    for (const QString &strLine : CleanUpKilledRuns(strFolder))
        Say(strLine);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!TakeHandBackOptions(args)) {
        Say(QStringLiteral("usage: softupdate URL [--target FOLDER] [--after PID --restart PROGRAM --report FILE]"));
        return ExitUsage;
    }
    QString strFolder = ProgramFolder();
    const int iTarget = args.indexOf(QStringLiteral("--target"));
    if (iTarget >= 0) {
        if (iTarget + 1 >= args.size()) {
            Say(QStringLiteral("usage: softupdate URL [--target FOLDER]"));
            return Finish(ExitUsage);
        }
        strFolder = args.at(iTarget + 1);
        args.erase(args.begin() + iTarget, args.begin() + iTarget + 2);
    }
    if (args.size() != 1) {
        Say(QStringLiteral("usage: softupdate URL [--target FOLDER]"));
        return Finish(ExitUsage);
    }
    if (!TakeFolder(strFolder)) {
        Say(QStringLiteral("refused: another update is running in ") + strFolder);
        return Finish(UpdateInstallFailed);
    }
    const QUrl url(args.at(0), QUrl::StrictMode);
    const QString strScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (strScheme != QLatin1String("http") && strScheme != QLatin1String("https"))) {
        Say(QStringLiteral("refused: not an http or https address: ") + args.at(0));
        return Finish(ExitUsage);
    }
    if (BuiltInPublicKeyHex().isEmpty()) {
        Say(QStringLiteral("refused: this updater was built without a public key, so no package can be trusted"));
        return Finish(UpdateNoPublicKey);
    }

    WaitForProgramToEnd();
    QNetworkAccessManager manager;
    QByteArray baPackage, baSignature;
    QString strError;
    if (!Download(manager, url, kMaxPackageBytes, &baPackage, &strError)) {
        Say(QStringLiteral("download failed: ") + strError);
        return Finish(ExitDownload);
    }
    QUrl sigUrl = url;
    sigUrl.setPath(url.path() + QStringLiteral(".sig"));
    if (!Download(manager, sigUrl, 4096, &baSignature, &strError)) {
        Say(QStringLiteral("refused: no signature: ") + strError);
        return Finish(UpdateBadSignature);
    }
    const UpdateResult verdict = VerifyPackage(baPackage, baSignature, BuiltInPublicKeyHex());
    if (verdict != UpdateInstalled) {
        Say(verdict == UpdateNoPublicKey ? QStringLiteral("refused: the built-in public key is malformed")
                                         : QStringLiteral("refused: the signature does not match the package"));
        return Finish(verdict);
    }
    Say(QStringLiteral("signature verified for %1 (%2 bytes)").arg(url.toString()).arg(baPackage.size()));
    QString strReport;
    const UpdateResult result = InstallPackage(baPackage, strFolder, &strReport);
    Say(strReport);
    return Finish(result);
}
