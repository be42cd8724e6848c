// The settings file: defaults on first start, flag parsing, and the
// protected password.
#include "core/globals.h"
#include "core/passwordcipher.h"
#include "core/settings.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartWritesDefaults();
    void flagParsing_data();
    void flagParsing();
    void stringsLoadUnchanged();
    void passwordIsProtected();
    void passwordWithReplacedKey();
    void passwordFromAnotherAccount();
    void emptyPasswordStaysEmpty();

private:
    std::unique_ptr<ZelvoTest::TempEnv> m_env;
    QString rawValue(const QString &strKey) const
    {
        return QSettings(SettingsFilePath(), QSettings::IniFormat).value(strKey).toString();
    }
};

void TestSettings::init()
{
    m_env = std::make_unique<ZelvoTest::TempEnv>();
    g_strAppDataDir = m_env->appData();
    g_strUserName.clear();
    g_strUserPwd.clear();
    g_strLastFolder.clear();
    g_bRememberPwd = g_bAutoLogin = false;
}

void TestSettings::cleanup()
{
    m_env.reset();
}

void TestSettings::firstStartWritesDefaults()
{
    QVERIFY(!QFileInfo::exists(g_strAppDataDir + "/ZelvoStudio"));
    LoadBaseSettings();
    const QString strPath = g_strAppDataDir + "/ZelvoStudio/Config.ini";
    QCOMPARE(SettingsFilePath(), strPath);
    QVERIFY(QFileInfo::exists(strPath));
    QSettings settings(strPath, QSettings::IniFormat);
    QCOMPARE(settings.childGroups(), QStringList({"BaseSet"}));
    settings.beginGroup("BaseSet");
    QStringList keys = settings.childKeys();
    keys.sort();
    QCOMPARE(keys, QStringList({"FolderPath", "IsAutoLogin", "IsRememberPwd", "UserName", "UserPwd"}));
    QCOMPARE(settings.value("IsRememberPwd").toString(), QStringLiteral("0"));
    QCOMPARE(settings.value("IsAutoLogin").toString(), QStringLiteral("0"));
    QCOMPARE(settings.value("UserName").toString(), QString());
    QCOMPARE(settings.value("UserPwd").toString(), QString());
    QCOMPARE(settings.value("FolderPath").toString(), QString());
    QVERIFY(!settings.contains("ShowSystemTip"));
    // Private to the user: folder 0700, file 0600.
    const auto folderPerms = QFileInfo(g_strAppDataDir + "/ZelvoStudio").permissions();
    QVERIFY(!(folderPerms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)));
    const auto filePerms = QFileInfo(strPath).permissions();
    QVERIFY(filePerms & QFileDevice::WriteOwner);
    QVERIFY(!(filePerms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
}

void TestSettings::flagParsing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("two") << "2" << false;
    QTest::newRow("text") << "yes" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("leading zero") << "01" << true;
}

void TestSettings::flagParsing()
{
    QFETCH(QString, stored);
    QFETCH(bool, loaded);
    WriteSetting("/BaseSet/IsRememberPwd", stored);
    WriteSetting("/BaseSet/IsAutoLogin", stored);
    WriteSetting("/BaseSet/ShowSystemTip", "7");
    LoadBaseSettings();
    QCOMPARE(g_bRememberPwd, loaded);
    QCOMPARE(g_bAutoLogin, loaded);
    // The stored text is kept as it was, and the tip key is not touched.
    QCOMPARE(rawValue("/BaseSet/IsRememberPwd"), stored);
    QCOMPARE(rawValue("/BaseSet/IsAutoLogin"), stored);
    QCOMPARE(rawValue("/BaseSet/ShowSystemTip"), QStringLiteral("7"));
}

void TestSettings::stringsLoadUnchanged()
{
    WriteSetting("/BaseSet/UserName", "amy@zelvo_1");
    WriteSetting("/BaseSet/FolderPath", "/home/amy/视频/课程 一");
    LoadBaseSettings();
    QCOMPARE(g_strUserName, QStringLiteral("amy@zelvo_1"));
    QCOMPARE(g_strLastFolder, QStringLiteral("/home/amy/视频/课程 一"));
    QCOMPARE(ReadSetting("/BaseSet/NoSuchKey"), QString());
}

void TestSettings::passwordIsProtected()
{
    const QString strPassword = QStringLiteral("s3cret-密码");
    WriteSetting("/BaseSet/UserPwd", strPassword);
    const QString strStored = rawValue("/BaseSet/UserPwd");
    QVERIFY(!strStored.isEmpty());
    QVERIFY(!strStored.contains("s3cret"));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    QVERIFY(!raw.contains("s3cret"));
    QVERIFY(!raw.contains(strPassword.toUtf8()));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), strPassword);
    LoadBaseSettings();
    QCOMPARE(g_strUserPwd, strPassword);
    // Two writes of one password give different texts (fresh nonce).
    WriteSetting("/BaseSet/UserPwd", strPassword);
    QVERIFY(rawValue("/BaseSet/UserPwd") != strStored);
    const auto keyPerms = QFileInfo(PasswordCipher::KeyFilePath()).permissions();
    QVERIFY(!(keyPerms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
}

void TestSettings::passwordWithReplacedKey()
{
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("hunter2"));
    QFile key(PasswordCipher::KeyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(32, 'k'));
    key.close();
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    LoadBaseSettings();
    QCOMPARE(g_strUserPwd, QString());
}

void TestSettings::passwordFromAnotherAccount()
{
    // A settings file whose key file is missing (copied without it) or whose
    // value is damaged reads as an empty password.
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    QVERIFY(QFile::remove(PasswordCipher::KeyFilePath()));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    QVERIFY(!QFileInfo::exists(PasswordCipher::KeyFilePath())); // reading makes no key
    QSettings(SettingsFilePath(), QSettings::IniFormat).setValue("/BaseSet/UserPwd", "bm90IGEgc2VhbGVkIHZhbHVl");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    QSettings(SettingsFilePath(), QSettings::IniFormat).setValue("/BaseSet/UserPwd", "%%%");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
}

void TestSettings::emptyPasswordStaysEmpty()
{
    WriteSetting("/BaseSet/UserPwd", QString());
    QCOMPARE(rawValue("/BaseSet/UserPwd"), QString());
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
}

ZELVO_TEST_MAIN(TestSettings)
#include "test_settings.moc"
