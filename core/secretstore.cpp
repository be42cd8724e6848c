#include "core/secretstore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt5keychain/keychain.h>

// Without a store no job is started: its answer would only be an error,
// after a wait in a nested event loop.
bool SecretStore::IsRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char *pszName : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(pszName)).value())
            return true;
    }
    return false;
}

namespace {

const char *const kServiceName = "ZelvoStudio";

// Starts the job and waits for it; the job deletes itself when it finishes,
// also when it finishes only after the wait was given up.
template <typename JobType, typename OnFinished>
SecretStore::Result RunJob(JobType *pJob, OnFinished onFinished)
{
    if (!SecretStore::IsRunning()) {
        delete pJob;
        return SecretStore::Unavailable;
    }
    pJob->setAutoDelete(true);
    pJob->setInsecureFallback(false);
    QEventLoop loop;
    SecretStore::Result result = SecretStore::Unavailable;
    bool bFinished = false;
    QObject::connect(pJob, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *pDone) {
        bFinished = true;
        if (pDone->error() == QKeychain::NoError)
            result = onFinished(pDone);
        else if (pDone->error() == QKeychain::EntryNotFound)
            result = SecretStore::NotFound;
        loop.quit();
    });
    QTimer::singleShot(SecretStore::kWaitMs, &loop, &QEventLoop::quit);
    pJob->start();
    if (!bFinished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return bFinished ? result : SecretStore::Unavailable;
}

} // namespace

SecretStore::Result SecretStore::Write(const QString &strKey, const QString &strSecret)
{
    auto *pJob = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    pJob->setKey(strKey);
    pJob->setTextData(strSecret);
    return RunJob(pJob, [](QKeychain::Job *) { return Done; });
}

SecretStore::Result SecretStore::Read(const QString &strKey, QString *pstrSecret)
{
    auto *pJob = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    pJob->setKey(strKey);
    QString strRead;
    const Result result = RunJob(pJob, [&strRead](QKeychain::Job *pDone) {
        strRead = static_cast<QKeychain::ReadPasswordJob *>(pDone)->textData();
        return Done;
    });
    if (pstrSecret)
        *pstrSecret = result == Done ? strRead : QString();
    return result;
}

SecretStore::Result SecretStore::Remove(const QString &strKey)
{
    auto *pJob = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    pJob->setKey(strKey);
    return RunJob(pJob, [](QKeychain::Job *) { return Done; });
}
