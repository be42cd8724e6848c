// The remembered password in a real secret store: a private session bus with
// GNOME Keyring's Secret Service on it, started by the test. Config.ini then
// holds no password at all, not even encrypted; when the store goes away the
// password is kept in the file as before.
#include "core/globals.h"
#include "core/passwordcipher.h"
#include "core/secretstore.h"
#include "core/settings.h"
#include "tests/support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const kSecretService = "org.freedesktop.secrets";

QString RawPassword()
{
    return QSettings(SettingsFilePath(), QSettings::IniFormat).value("BaseSet/UserPwd").toString();
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void passwordGoesToTheStore();
    void passwordOfAnEarlierRunMoves();
    void withoutTheStoreTheFileKeepsIt();

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_strAddress;
    bool ServiceRegistered();
};

bool TestSecretStore::ServiceRegistered()
{
    QDBusConnection probe = QDBusConnection::connectToBus(m_strAddress, QStringLiteral("probe"));
    const bool bRegistered = probe.isConnected() && probe.interface()->isServiceRegistered(kSecretService).value();
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    return bRegistered;
}

void TestSecretStore::initTestCase()
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()
        || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed (scripts/setup.sh installs them)");
    QVERIFY(m_home.isValid());
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(ZelvoTest::waitFor([&]() { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }, 10000));
    m_strAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY2(m_strAddress.startsWith("unix:"), qPrintable(m_strAddress));
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_strAddress.toUtf8());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_strAddress);
    env.insert("HOME", m_home.path());
    env.insert("XDG_DATA_HOME", m_home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", m_home.path());
    m_keyring.setProcessEnvironment(env);
    m_keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("keyring-password");
    m_keyring.closeWriteChannel();
    QVERIFY2(ZelvoTest::waitFor([&]() { return ServiceRegistered(); }, 15000),
             qPrintable(QString::fromUtf8(m_keyring.readAllStandardError())));
}

void TestSecretStore::cleanupTestCase()
{
    for (QProcess *p : {&m_keyring, &m_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

void TestSecretStore::init()
{
    QVERIFY(EnsureAppDataFolder());
    QFile::remove(SettingsFilePath());
    g_strUserPwd.clear();
}

void TestSecretStore::passwordGoesToTheStore()
{
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    // The file holds a marker only: a copy of the folder, key file and all,
    // gives away nothing.
    const QString strRaw = RawPassword();
    QVERIFY(!strRaw.isEmpty());
    QVERIFY(!strRaw.contains("hunter2"));
    QCOMPARE(PasswordCipher::Unprotect(strRaw), QString());
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("hunter2"));
    QString strSecret;
    QCOMPARE(int(SecretStore::Read(SettingsFilePath() + "#UserPwd", &strSecret)), int(SecretStore::Done));
    QCOMPARE(strSecret, QStringLiteral("hunter2"));
    LoadBaseSettings();
    QCOMPARE(g_strUserPwd, QStringLiteral("hunter2"));

    // A new password replaces it; an empty one removes the entry.
    WriteSetting("/BaseSet/UserPwd", "Fresh_pw9");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("Fresh_pw9"));
    WriteSetting("/BaseSet/UserPwd", QString());
    QCOMPARE(RawPassword(), QString());
    QCOMPARE(int(SecretStore::Read(SettingsFilePath() + "#UserPwd", &strSecret)), int(SecretStore::NotFound));
}

// A password that an earlier run kept encrypted in the file moves into the
// store at the next start.
void TestSecretStore::passwordOfAnEarlierRunMoves()
{
    {
        QSettings settings(SettingsFilePath(), QSettings::IniFormat);
        settings.setValue("BaseSet/UserPwd", PasswordCipher::Protect("older_pw1"));
    }
    QVERIFY(!PasswordCipher::Unprotect(RawPassword()).isEmpty());
    LoadBaseSettings();
    QCOMPARE(g_strUserPwd, QStringLiteral("older_pw1"));
    QCOMPARE(PasswordCipher::Unprotect(RawPassword()), QString());
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("older_pw1"));
}

// Runs last: the store is stopped.
void TestSecretStore::withoutTheStoreTheFileKeepsIt()
{
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    m_keyring.terminate();
    QVERIFY(m_keyring.waitForFinished(5000));
    QVERIFY(ZelvoTest::waitFor([&]() { return !ServiceRegistered(); }, 5000));
    // The entry went with the store: the next login asks again.
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    WriteSetting("/BaseSet/UserPwd", "hunter3");
    QCOMPARE(PasswordCipher::Unprotect(RawPassword()), QStringLiteral("hunter3"));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("hunter3"));
}

ZELVO_TEST_MAIN(TestSecretStore)
#include "test_secretstore.moc"
