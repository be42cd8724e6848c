// The updater against a web server on 127.0.0.1: a package signed with the
// key the updater was built with is installed; a tampered package, another
// key, a cut-off download, a missing signature, an archive whose entries
// would leave the folder, and an updater built without a key each leave the
// program's folder byte for byte as it was.
#include "tests/support/testsupport.h"
#include "tests/shell/cannedhttpserver.h"

#include <QDirIterator>
#include <QProcess>

#include <sodium.h>

namespace {

// The key pair the test updater is built with (its public key is given to it
// in tests/shell/CMakeLists.txt), and another one.
const char *const kTestSeed = "1f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8";
const char *const kOtherSeed = "3e454c535a61686f767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb02091017";

QByteArray Sign(const QByteArray &baData, const char *pszSeedHex)
{
    const QByteArray baSeed = QByteArray::fromHex(pszSeedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(baSeed.constData()));
    QByteArray baSig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(baSig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(baData.constData()),
                         static_cast<unsigned long long>(baData.size()), sk);
    return baSig;
}

bool WriteFile(const QString &strPath, const QByteArray &baData)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baData) == baData.size();
}

// Every file below the folder (hidden ones too) with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &strFolder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(strFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        QFile file(strPath);
        files[QDir(strFolder).relativeFilePath(strPath)] =
            it.fileInfo().isDir() ? QByteArray("<dir>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "<?>");
    }
    return files;
}

QByteArray Tar(const QString &strFolder, const QStringList &members, const QStringList &extra = {})
{
    QProcess tar;
    tar.setWorkingDirectory(strFolder);
    tar.start("tar", QStringList{"-czf", "-"} + extra + members);
    tar.waitForFinished(30000);
    return tar.exitCode() == 0 ? tar.readAllStandardOutput() : QByteArray();
}

} // namespace

class TestSoftUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void install_data();
    void install();
    void defaultFolder_data();
    void defaultFolder();

private:
    QByteArray m_package; // a good package: zelvostudio, lib/libzelvoclient.so, README
    QTemporaryDir m_dir;
};

void TestSoftUpdate::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    const QString strSource = m_dir.path() + "/source";
    QVERIFY(WriteFile(strSource + "/zelvostudio", "new program 210"));
    QVERIFY(WriteFile(strSource + "/lib/libzelvoclient.so", "new library"));
    QVERIFY(WriteFile(strSource + "/README", "what is new"));
    m_package = Tar(strSource, {"zelvostudio", "lib", "README"});
    QVERIFY(!m_package.isEmpty());
}

void TestSoftUpdate::install_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("signed") << "signed" << 0;
    QTest::newRow("signature as hex text") << "hex" << 0;
    QTest::newRow("tampered package") << "tampered" << 4;
    QTest::newRow("another key") << "otherkey" << 4;
    QTest::newRow("download cut off") << "truncated" << 7;
    QTest::newRow("no signature") << "nosig" << 4;
    QTest::newRow("not an archive") << "garbage" << 5;
    QTest::newRow("entry leaving the folder") << "escape" << 5;
    QTest::newRow("updater built without a key") << "nokey" << 3;
    QTest::newRow("not a web address") << "badurl" << 2;
}

void TestSoftUpdate::install()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    QVERIFY(WriteFile(strTarget + "/zelvostudio", "old program 209"));
    QVERIFY(WriteFile(strTarget + "/lib/libzelvoclient.so", "old library"));
    QVERIFY(WriteFile(strTarget + "/keep.txt", "not in the package"));
    const QMap<QString, QByteArray> before = Snapshot(strTarget);

    QByteArray baPackage = m_package;
    QByteArray baSig = Sign(baPackage, kTestSeed);
    if (kind == "hex")
        baSig = baSig.toHex() + "\n";
    else if (kind == "tampered")
        baPackage[baPackage.size() / 2] = char(baPackage[baPackage.size() / 2] ^ 0x40);
    else if (kind == "otherkey")
        baSig = Sign(baPackage, kOtherSeed);
    else if (kind == "garbage") {
        baPackage = QByteArray(4096, 'x');
        baSig = Sign(baPackage, kTestSeed);
    } else if (kind == "escape") {
        QVERIFY(WriteFile(work.path() + "/evil/inner/x", "inner"));
        QVERIFY(WriteFile(work.path() + "/evil/outside.txt", "escaped"));
        baPackage = Tar(work.path() + "/evil/inner", {"x", "../outside.txt"}, {"-P"});
        QVERIFY(!baPackage.isEmpty());
        baSig = Sign(baPackage, kTestSeed);
    }

    CannedHttpServer server;
    CannedHttpServer::Answer package{200, baPackage, kind == "truncated" ? int(baPackage.size() / 2) : -1};
    server.set("/update/zelvo-210.tar.gz", package);
    if (kind != "nosig")
        server.set("/update/zelvo-210.tar.gz.sig", {200, baSig, -1});

    const QString strUpdater =
        ZelvoTest::binaryDir() + (kind == "nokey" ? "/bin/softupdate" : "/tests/softupdate_testkey");
    const QString strUrl = kind == "badurl" ? QStringLiteral("ftp://127.0.0.1/x")
                                            : QStringLiteral("http://%1/update/zelvo-210.tar.gz").arg(server.host());
    QProcess updater;
    updater.start(strUpdater, {strUrl, "--target", strTarget});
    QVERIFY(updater.waitForStarted());
    QVERIFY(ZelvoTest::waitFor([&]() { return updater.state() == QProcess::NotRunning; }, 30000));
    const QString strOut = QString::fromUtf8(updater.readAllStandardOutput());
    QVERIFY2(strOut.startsWith("softupdate: "), qPrintable(strOut));
    QVERIFY2(updater.exitCode() == exitCode, qPrintable(strOut));

    const QMap<QString, QByteArray> after = Snapshot(strTarget);
    if (exitCode == 0) {
        QCOMPARE(after.value("zelvostudio"), QByteArray("new program 210"));
        QCOMPARE(after.value("lib/libzelvoclient.so"), QByteArray("new library"));
        QCOMPARE(after.value("README"), QByteArray("what is new"));
        QCOMPARE(after.value("keep.txt"), QByteArray("not in the package"));
        QCOMPARE(after.size(), 5); // three files, the lib folder and keep.txt: no staging left
        QVERIFY(strOut.contains("installed 3 files"));
    } else {
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(work.path() + "/outside.txt"));
        QVERIFY(strOut.contains("refused") || strOut.contains("failed"));
    }
}

// Without --target the updater updates the program's folder: its own beside
// the program, PREFIX/bin when it lies in PREFIX/libexec/zelvostudio.
void TestSoftUpdate::defaultFolder_data()
{
    QTest::addColumn<QString>("updater");
    QTest::addColumn<QString>("program");
    QTest::newRow("build folder") << "bin/softupdate" << "bin";
    QTest::newRow("installed prefix") << "usr/libexec/zelvostudio/softupdate" << "usr/bin";
}

void TestSoftUpdate::defaultFolder()
{
    QFETCH(QString, updater);
    QFETCH(QString, program);
    QTemporaryDir work;
    const QString strUpdater = work.filePath(updater);
    QVERIFY(QDir().mkpath(QFileInfo(strUpdater).path()));
    QVERIFY(QFile::copy(ZelvoTest::binaryDir() + "/tests/softupdate_testkey", strUpdater));
    QVERIFY(WriteFile(work.filePath(program) + "/zelvostudio", "old program 209"));
    const QString strUpdaterFolder = QFileInfo(strUpdater).path();
    const QMap<QString, QByteArray> updaterBefore = Snapshot(strUpdaterFolder);

    CannedHttpServer server;
    server.set("/update/zelvo-210.tar.gz", {200, m_package, -1});
    server.set("/update/zelvo-210.tar.gz.sig", {200, Sign(m_package, kTestSeed), -1});
    QProcess run;
    run.start(strUpdater, {QStringLiteral("http://%1/update/zelvo-210.tar.gz").arg(server.host())});
    QVERIFY(run.waitForStarted());
    QVERIFY(ZelvoTest::waitFor([&]() { return run.state() == QProcess::NotRunning; }, 30000));
    const QString strOut = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(run.exitCode() == 0, qPrintable(strOut));
    const QMap<QString, QByteArray> after = Snapshot(work.filePath(program));
    QCOMPARE(after.value("zelvostudio"), QByteArray("new program 210"));
    QCOMPARE(after.value("README"), QByteArray("what is new"));
    if (strUpdaterFolder != work.filePath(program))
        QCOMPARE(Snapshot(strUpdaterFolder), updaterBefore);
}

ZELVO_TEST_MAIN(TestSoftUpdate)
#include "test_softupdate.moc"
