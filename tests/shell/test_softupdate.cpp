// The updater against a web server on 127.0.0.1: a package signed with the
// key the updater was built with is installed; a tampered package, another
// key, a cut-off download, a missing signature, an archive whose entries
// would leave the folder, and an updater built without a key each leave the
// program's folder byte for byte as it was. So do an install that fails
// midway, a full staging folder and a package over the size limit; links in
// a package stay inside the folder; what a killed updater left is put back
// by the next one.
#include "tests/support/testsupport.h"
#include "tests/shell/cannedhttpserver.h"

#include <QDirIterator>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The key pair the test updater is built with (its public key is given to it
// in tests/shell/CMakeLists.txt), and another one.
const char *const kTestSeed = "1f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8";
// Signatures made with this seed are well formed and fit the package, so the key is the only thing
// wrong with them.
const char *const kOtherSeed = "3e454c535a61686f767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb02091017";

QByteArray Sign(const QByteArray &baData, const char *pszSeedHex)
{
    // The key pair follows from the seed alone, so each run signs with the same keys. libsodium
    // reads crypto_sign_SEEDBYTES (32) bytes from the pointer, which means the text must hold 64
    // hex digits.
    const QByteArray baSeed = QByteArray::fromHex(pszSeedHex);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(baSeed.constData()));
    // libsodium writes straight into this buffer, so it must have its full size beforehand. The
    // length output may be null because a detached signature has a fixed size.
    QByteArray baSig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(baSig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(baData.constData()),
                         static_cast<unsigned long long>(baData.size()), sk);
    return baSig;
}

bool WriteFile(const QString &strPath, const QByteArray &baData)
{
    // Creates missing parent folders first, so callers can name a path such as lib/x in a folder
    // that does not exist yet. A failed open or a short write gives false.
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baData) == baData.size();
}

// Every file below the folder (hidden ones too) with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &strFolder)
{
    // The map is sorted by relative path, so two snapshots compare equal whatever order the file
    // system lists its entries in.
    QMap<QString, QByteArray> files;
    QDirIterator it(strFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        QFile file(strPath);
        // Folders get a marker so that an empty one left behind also shows up as a difference; a
        // file that cannot be opened gets another. For example, "lib" maps to "<dir>" and
        // "lib/libzelvoclient.so" to its bytes.
        files[QDir(strFolder).relativeFilePath(strPath)] =
            it.fileInfo().isDir() ? QByteArray("<dir>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "<?>");
    }
    return files;
}

QByteArray Tar(const QString &strFolder, const QStringList &members, const QStringList &extra = {})
{
    QProcess tar;
    tar.setWorkingDirectory(strFolder);
    // The archive goes to standard output, so no file is left in the folder being packed. Extra
    // options come before the member names, which are relative to strFolder.
    tar.start("tar", QStringList{"-czf", "-"} + extra + members);
    tar.waitForFinished(30000);
    // A failed tar gives an empty array, which the callers check for before using the package.
    return tar.exitCode() == 0 ? tar.readAllStandardOutput() : QByteArray();
}

// One entry of a package made by MakeTar: a file with its bytes, a folder,
// a symbolic link or a hard link to `link`.
struct Member {
    QString name;
    char type; // 'f', 'd', 's', 'h'
    QByteArray data;
    QString link;
};

QByteArray MakeTar(const QList<Member> &members)
{
    QByteArray out(8 << 20, '\0');
    size_t used = 0;
    struct archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const Member &m : members) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.toUtf8().constData());
        archive_entry_set_mtime(e, 1700000000, 0);
        if (m.type == 'd') {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (m.type == 's') {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, m.link.toUtf8().constData());
        } else if (m.type == 'h') {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_hardlink(e, m.link.toUtf8().constData());
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, m.data.size());
        }
        archive_write_header(a, e);
        if (m.type == 'f')
            archive_write_data(a, m.data.constData(), size_t(m.data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(int(used));
    return out;
}

// Bytes that do not compress.
QByteArray Noise(int iBytes)
{
    QByteArray data(iBytes, '\0');
    randombytes_buf(data.data(), size_t(data.size()));
    return data;
}

// The program as it stands before an update, and what the update brings.
void WriteOldProgram(const QString &strTarget)
{
    WriteFile(strTarget + "/zelvostudio", "old program 209");
    WriteFile(strTarget + "/lib/libzelvoclient.so", "old library");
    WriteFile(strTarget + "/plugins/codec.so", "old plugin");
    WriteFile(strTarget + "/keep.txt", "not in the package");
}

QList<Member> NewProgram()
{
    return {{"doc/manual.txt", 'f', "new manual", {}},
            {"lib/libzelvoclient.so", 'f', "new library", {}},
            {"plugins/codec.so", 'f', "new plugin", {}},
            {"README", 'f', "what is new", {}},
            {"zelvostudio", 'f', "new program 210", {}}};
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
    void moreRefusals_data();
    void moreRefusals();
    void failsMidwayAndIsUndone_data();
    void failsMidwayAndIsUndone();
    void sizeLimit_data();
    void sizeLimit();
    void linksInPackage_data();
    void linksInPackage();
    void killedRunIsPutBack_data();
    void killedRunIsPutBack();
    void killedInstallIsWholeOrUndone();
    void oneUpdaterAtATime();

private:
    // Runs an updater on strTarget with the package (and its signature)
    // served at a test address; its exit code, and its output in *pstrOut.
    int RunUpdater(const QByteArray &baPackage, const QString &strTarget, QString *pstrOut,
                   const QStringList &wrapper = {}, const QByteArray &baSignature = QByteArray());

    QByteArray m_package; // a good package: zelvostudio, lib/libzelvoclient.so, README
    QTemporaryDir m_dir;
};

void TestSoftUpdate::initTestCase()
{
    // sodium_init() gives 1 if the library was already set up, so only a negative value is a
    // failure.
    QVERIFY(sodium_init() >= 0);
    const QString strSource = m_dir.path() + "/source";
    QVERIFY(WriteFile(strSource + "/zelvostudio", "new program 210"));
    QVERIFY(WriteFile(strSource + "/lib/libzelvoclient.so", "new library"));
    QVERIFY(WriteFile(strSource + "/README", "what is new"));
    // Naming the folder "lib" packs everything inside it.
    m_package = Tar(strSource, {"zelvostudio", "lib", "README"});
    QVERIFY(!m_package.isEmpty());
}

void TestSoftUpdate::install_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("signed") << "signed" << 0;
    QTest::newRow("signature as hex text") << "hex" << 0;
    // Code 4 covers each signature failure: changed bytes, a different key, or no signature at
    // all.
    QTest::newRow("tampered package") << "tampered" << 4;
    QTest::newRow("another key") << "otherkey" << 4;
    QTest::newRow("download cut off") << "truncated" << 7;
    QTest::newRow("no signature") << "nosig" << 4;
    // This row and the next are signed with the accepted key, so code 5 comes from the archive
    // itself and not from the signature.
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
    // A file the package does not contain; an update must leave it alone, so replacing the whole
    // folder would fail the test.
    QVERIFY(WriteFile(strTarget + "/keep.txt", "not in the package"));
    const QMap<QString, QByteArray> before = Snapshot(strTarget);

    QByteArray baPackage = m_package;
    // Signed before the row's change is made. In the "tampered" row the signature therefore still
    // belongs to the original bytes, while one bit in the middle of the package is flipped.
    // Writing to baPackage detaches it from m_package, so later rows start from the good one.
    QByteArray baSig = Sign(baPackage, kTestSeed);
    if (kind == "hex")
        baSig = baSig.toHex() + "\n";
    else if (kind == "tampered")
        baPackage[baPackage.size() / 2] = char(baPackage[baPackage.size() / 2] ^ 0x40);
    else if (kind == "otherkey")
        baSig = Sign(baPackage, kOtherSeed);
    else if (kind == "garbage") {
        baPackage = QByteArray(4096, 'x');
        // The new content needs a new signature, otherwise the updater would stop with code 4
        // before it looked at the archive.
        baSig = Sign(baPackage, kTestSeed);
    } else if (kind == "escape") {
        QVERIFY(WriteFile(work.path() + "/evil/inner/x", "inner"));
        QVERIFY(WriteFile(work.path() + "/evil/outside.txt", "escaped"));
        // -P keeps tar from stripping the leading "../". Unpacked directly in the program folder,
        // the second entry would land beside it as outside.txt, the path checked at the end.
        baPackage = Tar(work.path() + "/evil/inner", {"x", "../outside.txt"}, {"-P"});
        QVERIFY(!baPackage.isEmpty());
        baSig = Sign(baPackage, kTestSeed);
    }

    CannedHttpServer server;
    // For the cut-off row the third value is half the package size, for example 500 of 1000 bytes;
    // the other rows pass -1. Package and signature still match there, so only the transfer is at
    // fault.
    CannedHttpServer::Answer package{200, baPackage, kind == "truncated" ? int(baPackage.size() / 2) : -1};
    server.set("/update/zelvo-210.tar.gz", package);
    // In the "nosig" row the path is simply not registered with the server.
    if (kind != "nosig")
        server.set("/update/zelvo-210.tar.gz.sig", {200, baSig, -1});

    const QString strUpdater =
        ZelvoTest::binaryDir() + (kind == "nokey" ? "/bin/softupdate" : "/tests/softupdate_testkey");
    const QString strUrl = kind == "badurl" ? QStringLiteral("ftp://127.0.0.1/x")
                                            : QStringLiteral("http://%1/update/zelvo-210.tar.gz").arg(server.host());
    QProcess updater;
    updater.start(strUpdater, {strUrl, "--target", strTarget});
    QVERIFY(updater.waitForStarted());
    // Polls the state for up to 30 seconds. waitForFinished() would block this thread's event
    // loop, and with it anything served from that loop.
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
        // The count is of files only: the lib folder is in the archive but not in the 3.
        QVERIFY(strOut.contains("installed 3 files"));
    } else {
        // Compares names and bytes together, so a half-written file, a missing one or a leftover
        // temporary one all fail here.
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

int TestSoftUpdate::RunUpdater(const QByteArray &baPackage, const QString &strTarget, QString *pstrOut,
                               const QStringList &wrapper, const QByteArray &baSignature)
{
    CannedHttpServer server;
    server.set("/update/zelvo-210.tar", {200, baPackage, -1});
    server.set("/update/zelvo-210.tar.sig", {200, baSignature.isNull() ? Sign(baPackage, kTestSeed) : baSignature, -1});
    const QStringList args = {ZelvoTest::binaryDir() + "/tests/softupdate_testkey",
                              QStringLiteral("http://%1/update/zelvo-210.tar").arg(server.host()), "--target", strTarget};
    QProcess updater;
    const QStringList command = wrapper + args;
    updater.start(command.first(), command.mid(1));
    if (!updater.waitForStarted() || !ZelvoTest::waitFor([&]() { return updater.state() == QProcess::NotRunning; }, 60000))
        return -1;
    *pstrOut = QString::fromUtf8(updater.readAllStandardOutput());
    return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
}

void TestSoftUpdate::moreRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("no address") << "noargs" << 2 << "usage:";
    QTest::newRow("--target without a folder") << "notarget" << 2 << "usage:";
    QTest::newRow("a signature text of the wrong length") << "shortsig" << 4 << "does not match";
    QTest::newRow("a signed archive cut off inside a file") << "cutarchive" << 5 << "refused package";
    QTest::newRow("a program folder that cannot be written") << "readonly" << 6 << "cannot make a staging folder";
    QTest::newRow("a folder that does not exist yet") << "newfolder" << 0 << "installed 5 files";
}

// Wrong calls, bad signatures and packages, and folders the updater cannot
// write are refused with their reason and change nothing; a folder that is
// not there yet is made.
void TestSoftUpdate::moreRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir work;
    QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    const QMap<QString, QByteArray> before = Snapshot(strTarget);
    QByteArray baPackage = MakeTar(NewProgram());
    QByteArray baSignature;
    QStringList wrapper;
    QString strOut;
    int iExit = -1;
    if (kind == "noargs" || kind == "notarget") {
        QProcess updater;
        updater.start(ZelvoTest::binaryDir() + "/tests/softupdate_testkey",
                      kind == "noargs" ? QStringList{"--target", strTarget} : QStringList{"http://127.0.0.1/x", "--target"});
        QVERIFY(updater.waitForFinished(30000));
        strOut = QString::fromUtf8(updater.readAllStandardOutput());
        iExit = updater.exitCode();
    } else {
        if (kind == "shortsig")
            baSignature = Sign(baPackage, kTestSeed).toHex().left(100);
        else if (kind == "cutarchive")
            baPackage = MakeTar({{"zelvostudio", 'f', Noise(64 * 1024), {}}}).left(20 * 1024);
        else if (kind == "readonly") {
            QVERIFY(QFile::setPermissions(strTarget, QFile::ReadOwner | QFile::ExeOwner));
            if (geteuid() == 0)
                wrapper = QStringList{"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
        } else if (kind == "newfolder") {
            strTarget = work.path() + "/new/program";
        }
        iExit = RunUpdater(baPackage, strTarget, &strOut, wrapper, baSignature);
        QFile::setPermissions(work.path() + "/program", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QVERIFY2(iExit == exitCode, qPrintable(strOut));
    QVERIFY2(strOut.contains(said), qPrintable(strOut));
    if (kind == "newfolder")
        QCOMPARE(Snapshot(strTarget).value("doc/manual.txt"), QByteArray("new manual"));
    else
        QCOMPARE(Snapshot(work.path() + "/program"), before);
}

void TestSoftUpdate::failsMidwayAndIsUndone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder that cannot be moved aside") << "locked";
    QTest::newRow("a full staging folder") << "full";
}

// An install that fails after it has replaced some entries (a folder of the
// program that this user cannot move, as one owned by another user) puts
// back every entry it had moved and removes the ones it added; one whose
// staging folder fills up changes nothing. Either way the folder is as it
// was, byte for byte, with nothing left beside it.
void TestSoftUpdate::failsMidwayAndIsUndone()
{
    QFETCH(QString, kind);
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    QList<Member> members = NewProgram();
    QStringList wrapper;
    if (kind == "locked") {
        // doc and lib go in before plugins, which cannot be moved. Permission
        // bits hold for the superuser too once these capabilities are dropped.
        QVERIFY(QFile::setPermissions(strTarget + "/plugins", QFile::ReadOwner | QFile::ExeOwner));
        if (geteuid() == 0)
            wrapper = QStringList{"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
    } else {
        // Files may grow to 64 KiB only, as on a nearly full disk.
        members.insert(3, {"plugins/big.dat", 'f', Noise(300 * 1024), {}});
        wrapper = QStringList{"sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\""};
    }
    const QMap<QString, QByteArray> before = Snapshot(strTarget);
    QString strOut;
    const int iExit = RunUpdater(MakeTar(members), strTarget, &strOut, wrapper);
    QFile::setPermissions(strTarget + "/plugins", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(iExit == 6, qPrintable(strOut));
    QVERIFY2(strOut.contains(kind == "locked" ? "could not install" : "could not unpack"), qPrintable(strOut));
    QVERIFY2(strOut.contains("left as it was"), qPrintable(strOut));
    QCOMPARE(Snapshot(strTarget), before);
}

void TestSoftUpdate::sizeLimit_data()
{
    // The test updater takes packages of at most 4 MiB.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("3 MiB") << (3 << 20) << 0;
    QTest::newRow("5 MiB") << (5 << 20) << 7;
}

void TestSoftUpdate::sizeLimit()
{
    QFETCH(int, bytes);
    QFETCH(int, exitCode);
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    const QMap<QString, QByteArray> before = Snapshot(strTarget);
    const QByteArray baData = Noise(bytes);
    QString strOut;
    QVERIFY2(RunUpdater(MakeTar({{"data.bin", 'f', baData, {}}}), strTarget, &strOut) == exitCode, qPrintable(strOut));
    if (exitCode == 0) {
        QVERIFY(Snapshot(strTarget).value("data.bin") == baData);
    } else {
        QVERIFY2(strOut.contains("larger than 4194304 bytes"), qPrintable(strOut));
        QCOMPARE(Snapshot(strTarget), before);
    }
    // A signature over its own limit is no signature.
    if (exitCode == 0) {
        QVERIFY2(RunUpdater(MakeTar({{"x", 'f', "x", {}}}), strTarget, &strOut, {}, QByteArray(5000, 'a')) == 4,
                 qPrintable(strOut));
        QVERIFY2(strOut.contains("no signature"), qPrintable(strOut));
    }
}

void TestSoftUpdate::linksInPackage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a link inside the folder") << "inside" << 0;
    QTest::newRow("a link out, then a file through it") << "through" << 5;
    QTest::newRow("a hard link to a file outside") << "hardout" << 5;
}

// A package's links are installed as links; none lets the package write or
// reach outside the program's folder.
void TestSoftUpdate::linksInPackage()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    QVERIFY(WriteFile(work.path() + "/outside.txt", "outside"));
    const QMap<QString, QByteArray> before = Snapshot(strTarget);
    QList<Member> members = {{"lib/libzelvoclient.so", 'f', "new library", {}}};
    if (kind == "inside")
        members << Member{"lib/libzelvoclient.so.1", 's', {}, "libzelvoclient.so"};
    else if (kind == "through")
        members << Member{"out", 's', {}, ".."} << Member{"out/outside.txt", 'f', "overwritten", {}};
    else
        members << Member{"stolen", 'h', {}, work.path() + "/outside.txt"};
    QString strOut;
    QVERIFY2(RunUpdater(MakeTar(members), strTarget, &strOut) == exitCode, qPrintable(strOut));
    QFile outside(work.path() + "/outside.txt");
    QVERIFY(outside.open(QIODevice::ReadOnly));
    QCOMPARE(outside.readAll(), QByteArray("outside"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(outside.fileName()).constData(), &st), 0);
    QCOMPARE(int(st.st_nlink), 1);
    if (exitCode == 0) {
        const QFileInfo link(strTarget + "/lib/libzelvoclient.so.1");
        QVERIFY(link.isSymLink());
        QCOMPARE(QFile::symLinkTarget(link.filePath()), strTarget + "/lib/libzelvoclient.so");
        QCOMPARE(Snapshot(strTarget).value("lib/libzelvoclient.so.1"), QByteArray("new library"));
    } else {
        QCOMPARE(Snapshot(strTarget), before);
    }
}

void TestSoftUpdate::killedRunIsPutBack_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("installed"); // the killed run had finished its install
    QTest::newRow("while unpacking") << "unpacking" << false;
    QTest::newRow("midway through the moves") << "midway" << false;
    QTest::newRow("between the two moves of one entry") << "between" << false;
    QTest::newRow("while undoing a failed install") << "undoing" << false;
    QTest::newRow("while tidying up after the install") << "tidying" << true;
    QTest::newRow("an older updater, midway") << "older" << false;
}

// The staging and backup folders of an updater killed at each moment of an
// install, as it leaves them: the next updater puts a half-done install back
// from the backup (and removes what it had added), keeps a finished one, and
// removes the leftovers, saying what it did.
void TestSoftUpdate::killedRunIsPutBack()
{
    QFETCH(QString, moment);
    QFETCH(bool, installed);
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    const QMap<QString, QByteArray> old = Snapshot(strTarget);
    const QString strStaging = strTarget + "/.softupdate-staging-4242";
    const QString strBackup = strTarget + "/.softupdate-backup-4242";
    const QString strAdded = strTarget + "/.softupdate-added-4242";
    QVERIFY(QDir().mkpath(strStaging) && QDir().mkpath(strBackup));
    auto stage = [&](const QString &strName, const QByteArray &baData) {
        QVERIFY(WriteFile(strStaging + "/" + strName, baData));
    };
    auto moveAside = [&](const QString &strName) { QVERIFY(QDir().rename(strTarget + "/" + strName, strBackup + "/" + strName)); };
    auto putNew = [&](const QString &strName, const QByteArray &baData) { QVERIFY(WriteFile(strTarget + "/" + strName, baData)); };
    auto noteAdded = [&](const QByteArray &baNames) { QVERIFY(WriteFile(strAdded, baNames)); };
    QMap<QString, QByteArray> expected = old;
    if (moment == "unpacking") {
        stage("doc/manual.txt", "new manual");
        stage("lib/libzelv", "partial");
    } else if (moment == "midway" || moment == "older") {
        // doc added, lib replaced; plugins, README and zelvostudio still staged.
        putNew("doc/manual.txt", "new manual");
        moveAside("lib");
        putNew("lib/libzelvoclient.so", "new library");
        stage("plugins/codec.so", "new plugin");
        stage("README", "what is new");
        stage("zelvostudio", "new program 210");
        if (moment == "midway")
            noteAdded(QByteArray("doc\0", 4));
        else
            expected["doc"] = "<dir>", expected["doc/manual.txt"] = "new manual"; // it kept no note of additions
    } else if (moment == "between") {
        putNew("doc/manual.txt", "new manual");
        moveAside("lib");
        stage("lib/libzelvoclient.so", "new library");
        stage("zelvostudio", "new program 210");
        noteAdded(QByteArray("doc\0", 4));
    } else if (moment == "undoing") {
        // The failed install had taken doc out again; lib was next.
        moveAside("lib");
        putNew("lib/libzelvoclient.so", "new library");
        stage("doc/manual.txt", "new manual");
        stage("plugins/codec.so", "new plugin");
        noteAdded(QByteArray("doc\0", 4));
    } else if (moment == "tidying") {
        moveAside("lib");
        putNew("lib/libzelvoclient.so", "new library");
        moveAside("zelvostudio");
        putNew("zelvostudio", "new program 210");
        putNew("README", "what is new");
        noteAdded(QByteArray("README\0", 7));
        expected = Snapshot(strTarget);
        expected.remove(".softupdate-added-4242");
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith(".softupdate-") ? expected.erase(it) : it + 1;
    }
    QString strOut;
    QProcess updater;
    updater.start(ZelvoTest::binaryDir() + "/tests/softupdate_testkey", {"ftp://127.0.0.1/x", "--target", strTarget});
    QVERIFY(updater.waitForFinished(30000));
    strOut = QString::fromUtf8(updater.readAllStandardOutput());
    QVERIFY2(strOut.contains(installed || moment == "unpacking" ? "changed nothing to undo" : "was put back"), qPrintable(strOut));
    QVERIFY2(strOut.contains("leftovers were removed"), qPrintable(strOut));
    QVERIFY2(strOut.contains("run 4242"), qPrintable(strOut));
    QCOMPARE(Snapshot(strTarget), expected);
}

// An updater killed with SIGKILL in the middle of moving a real install into
// place: the next one finds the folder either fully updated or put back as
// it was, never a mix, and nothing left beside it.
void TestSoftUpdate::killedInstallIsWholeOrUndone()
{
    const int iParts = 1500;
    auto part = [](int i) { return QStringLiteral("part%1").arg(i, 4, 10, QLatin1Char('0')); };
    QList<Member> members;
    QMap<QString, QByteArray> fresh;
    for (int i = 0; i < iParts; ++i) {
        members << Member{part(i), 'f', "new " + QByteArray::number(i), {}};
        fresh[part(i)] = members.last().data;
    }
    const QByteArray baPackage = MakeTar(members);
    int iPutBack = 0;
    for (int round = 0; round < 4; ++round) {
        QTemporaryDir work;
        const QString strTarget = work.path() + "/program";
        for (int i = 0; i < iParts; i += 2) // every other part is new
            QVERIFY(WriteFile(strTarget + "/" + part(i), "old " + QByteArray::number(i)));
        const QMap<QString, QByteArray> old = Snapshot(strTarget);
        CannedHttpServer server;
        server.set("/u.tar", {200, baPackage, -1});
        server.set("/u.tar.sig", {200, Sign(baPackage, kTestSeed), -1});
        QProcess updater;
        updater.start(ZelvoTest::binaryDir() + "/tests/softupdate_testkey",
                      {QStringLiteral("http://%1/u.tar").arg(server.host()), "--target", strTarget});
        QVERIFY(updater.waitForStarted());
        // Once the first old part is moved aside, a little later each round.
        const QString strFirst =
            strTarget + "/.softupdate-backup-" + QString::number(updater.processId()) + "/" + part(0);
        QVERIFY(ZelvoTest::waitFor([&]() { return updater.state() != QProcess::Running || QFileInfo::exists(strFirst); },
                                   30000));
        QThread::usleep(ulong(round) * 2000);
        ::kill(pid_t(updater.processId()), SIGKILL);
        QVERIFY(updater.waitForFinished(10000));
        QProcess next;
        next.start(ZelvoTest::binaryDir() + "/tests/softupdate_testkey", {"ftp://127.0.0.1/x", "--target", strTarget});
        QVERIFY(next.waitForFinished(30000));
        const QString strOut = QString::fromUtf8(next.readAllStandardOutput());
        iPutBack += strOut.contains("was put back");
        const QMap<QString, QByteArray> after = Snapshot(strTarget);
        QVERIFY2(after == old || after == fresh, qPrintable(strOut));
    }
    QVERIFY2(iPutBack > 0, "no run was killed while it moved the install into place");
}

// A second updater on the same folder while one is at work refuses and
// leaves the first one's work alone.
void TestSoftUpdate::oneUpdaterAtATime()
{
    QTemporaryDir work;
    const QString strTarget = work.path() + "/program";
    WriteOldProgram(strTarget);
    QVERIFY(QDir().mkpath(strTarget + "/.softupdate-staging-4242/lib"));
    const QMap<QString, QByteArray> before = Snapshot(strTarget);
    const int fd = ::open(QFile::encodeName(strTarget).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    QCOMPARE(flock(fd, LOCK_EX), 0);
    QString strOut;
    const int iExit = RunUpdater(MakeTar(NewProgram()), strTarget, &strOut);
    ::close(fd);
    QVERIFY2(iExit == 6, qPrintable(strOut));
    QVERIFY2(strOut.contains("another update is running"), qPrintable(strOut));
    QCOMPARE(Snapshot(strTarget), before);
}

ZELVO_TEST_MAIN(TestSoftUpdate)
#include "test_softupdate.moc"
