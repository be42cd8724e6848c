// The settings file: defaults on first start, flag parsing, and the
// protected password.
#include "core/globals.h"
#include "core/passwordcipher.h"
#include "core/settings.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

// Runs the settings functions on a settings file of its own for each test function and data row.
// init makes a new environment, points g_strAppDataDir at it and clears the globals that
// LoadBaseSettings fills, since these outlive a single test and could pass a value on to the next.
// The tests then store values with WriteSetting or directly through QSettings, load them with
// ReadSetting or LoadBaseSettings, and compare the result. rawValue goes round ReadSetting to show
// the text as stored, which for the password differs from what was written.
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
    void keyOfWrongSizeIsReplaced_data();
    void keyOfWrongSizeIsReplaced();
    void looseModesTightened();

private:
    std::unique_ptr<ZelvoTest::TempEnv> m_env;
    QString rawValue(const QString &strKey) const
    {
        // A key that is absent reads as an empty string too, so an empty result alone does not
        // prove that the key exists.
        return QSettings(SettingsFilePath(), QSettings::IniFormat).value(strKey).toString();
    }
};

void TestSettings::init()
{
    m_env = std::make_unique<ZelvoTest::TempEnv>();
    // This has to follow the creation of the environment and come before any settings call,
    // because the paths of Config.ini and the key file depend on it.
    g_strAppDataDir = m_env->appData();
    g_strUserName.clear();
    g_strUserPwd.clear();
    g_strLastFolder.clear();
    g_bRememberPwd = g_bAutoLogin = false;
}

void TestSettings::cleanup()
{
    // Qt Test calls cleanup after a failed test as well, so the environment is released either
    // way. g_strAppDataDir keeps the old path until the next init.
    m_env.reset();
}

void TestSettings::firstStartWritesDefaults()
{
    // Makes sure that the folder and file found below were created by LoadBaseSettings and not by
    // the environment.
    QVERIFY(!QFileInfo::exists(g_strAppDataDir + "/ZelvoStudio"));
    LoadBaseSettings();
    const QString strPath = g_strAppDataDir + "/ZelvoStudio/Config.ini";
    QCOMPARE(SettingsFilePath(), strPath);
    QVERIFY(QFileInfo::exists(strPath));
    QSettings settings(strPath, QSettings::IniFormat);
    QCOMPARE(settings.childGroups(), QStringList({"BaseSet"}));
    settings.beginGroup("BaseSet");
    QStringList keys = settings.childKeys();
    // Sorted so that the comparison rests on the set of keys and not on the order in which
    // QSettings lists them.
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
    // Only the number 1 switches a flag on. "2" and "-1" rule out a test for "not zero", and "yes"
    // is no number.
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("two") << "2" << false;
    QTest::newRow("text") << "yes" << false;
    QTest::newRow("negative") << "-1" << false;
    // The text is read as a number, so "01" is 1; a plain comparison with "1" would fail this row.
    QTest::newRow("leading zero") << "01" << true;
}

void TestSettings::flagParsing()
{
    QFETCH(QString, stored);
    QFETCH(bool, loaded);
    // Stored before loading, so the test also shows that defaults are not written over values that
    // are already there.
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
    // The space and the Chinese characters have to survive the escaping and encoding of the INI
    // format.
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
    // An empty stored value would pass the next check as well, so it is ruled out first.
    QVERIFY(!strStored.isEmpty());
    QVERIFY(!strStored.contains("s3cret"));
    QFile file(SettingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The ASCII part is searched for by itself because an INI writer may escape the Chinese
    // characters; the whole password in UTF-8 would then not be found even if it were stored
    // openly.
    QVERIFY(!raw.contains("s3cret"));
    QVERIFY(!raw.contains(strPassword.toUtf8()));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), strPassword);
    LoadBaseSettings();
    QCOMPARE(g_strUserPwd, strPassword);
    // Two writes of one password give different texts (fresh nonce).
    WriteSetting("/BaseSet/UserPwd", strPassword);
    QVERIFY(rawValue("/BaseSet/UserPwd") != strStored);
    // The password write has created the key file. Whoever can read both files could recover the
    // password, so the key must be closed to others too.
    const auto keyPerms = QFileInfo(PasswordCipher::KeyFilePath()).permissions();
    QVERIFY(!(keyPerms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
}

void TestSettings::passwordWithReplacedKey()
{
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    // Shows that the value can be read with its own key, so the empty result further down is due
    // to the replaced key.
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("hunter2"));
    QFile key(PasswordCipher::KeyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 32 bytes is the size of a proper key, so this one is not turned down for its length; the
    // stored value simply does not belong to it. The result must then be empty, not garbled text.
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
    // A successful removal also proves that writing the password had created the key file.
    QVERIFY(QFile::remove(PasswordCipher::KeyFilePath()));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    QVERIFY(!QFileInfo::exists(PasswordCipher::KeyFilePath())); // reading makes no key
    // Set through QSettings because WriteSetting would protect the text first. The temporary
    // object writes its change to the file when it is destroyed at the end of the statement.
    QSettings(SettingsFilePath(), QSettings::IniFormat).setValue("/BaseSet/UserPwd", "bm90IGEgc2VhbGVkIHZhbHVl");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    QSettings(SettingsFilePath(), QSettings::IniFormat).setValue("/BaseSet/UserPwd", "%%%");
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
}

void TestSettings::emptyPasswordStaysEmpty()
{
    WriteSetting("/BaseSet/UserPwd", QString());
    // An empty password is stored as it is, without protection, so the stored text alone tells
    // that none is remembered.
    QCOMPARE(rawValue("/BaseSet/UserPwd"), QString());
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
}

void TestSettings::keyOfWrongSizeIsReplaced_data()
{
    QTest::addColumn<int>("iSize");
    // The sizes lie around the proper 32 bytes: nothing at all, one byte short and one byte over.
    QTest::newRow("empty") << 0;
    QTest::newRow("cut off") << 31;
    QTest::newRow("too long") << 33;
}

// A key file of the wrong size drops the remembered password (with a log
// line) and is replaced when a password is remembered next, instead of
// leaving "记住密码" without effect for ever.
void TestSettings::keyOfWrongSizeIsReplaced()
{
    QFETCH(int, iSize);
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    QFile key(PasswordCipher::KeyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(iSize, 'k'));
    // Closing flushes the bytes, so the reads and writes that follow see the damaged key at its
    // full test size.
    key.close();
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QString());
    // Has to be set before the write that logs the warning. Qt Test fails the test if the message
    // does not come, so the log line itself is checked here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Config.key is damaged.*dropped"));
    WriteSetting("/BaseSet/UserPwd", "new_pw_9");
    QCOMPARE(QFileInfo(PasswordCipher::KeyFilePath()).size(), qint64(32));
    QCOMPARE(ReadSetting("/BaseSet/UserPwd"), QStringLiteral("new_pw_9"));
    // The new password must again be stored protected; falling back to plain text would pass the
    // check above but not this one.
    QVERIFY(rawValue("/BaseSet/UserPwd") != QStringLiteral("new_pw_9"));
}

// A settings folder, Config.ini or key file made readable by others (by a
// copy, by hand) is made the user's alone again at start.
void TestSettings::looseModesTightened()
{
    // Writing a password brings all three into being: the folder, Config.ini and the key file.
    WriteSetting("/BaseSet/UserPwd", "hunter2");
    const QString strFolder = AppDataFolder();
    const QFileDevice::Permissions loose = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                         | QFileDevice::ReadOther;
    // The folder needs execute bits on top, since without them the files inside cannot be reached.
    // The modes become 0755 for the folder, 0664 for Config.ini and 0644 for the key.
    QVERIFY(QFile::setPermissions(strFolder, loose | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(SettingsFilePath(), loose | QFileDevice::WriteGroup));
    QVERIFY(QFile::setPermissions(PasswordCipher::KeyFilePath(), loose));
    LoadBaseSettings();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // All six bits for group and others must be gone from each path; the path is the failure
    // message, to tell which one is still open.
    for (const QString &strPath : {strFolder, SettingsFilePath(), PasswordCipher::KeyFilePath()})
        QVERIFY2(!(QFile::permissions(strPath) & others), qPrintable(strPath));
    // Tightening must not take the owner's own rights: without execute the folder could not be
    // entered, and without write no setting could be saved.
    QVERIFY(QFile::permissions(strFolder) & QFileDevice::ExeOwner);
    QVERIFY(QFile::permissions(SettingsFilePath()) & QFileDevice::WriteOwner);
    // The same load that changes the modes still reads the password, so key and stored value are
    // left intact.
    QCOMPARE(g_strUserPwd, QStringLiteral("hunter2"));
}

ZELVO_TEST_MAIN(TestSettings)
#include "test_settings.moc"
