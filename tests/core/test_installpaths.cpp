// Where the program finds its updater and its data: beside it in the build
// folder, in the installed prefix relative to its bin folder, and for data in
// the desktop's data folders.
#include "core/installpaths.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Builds small file trees in a temporary folder and checks which path UpdaterProgram and DataFile
// choose for a given program folder. The rows name paths below the root, and the tests add the
// root, so the location of the temporary folder does not matter. Both look beside the program
// before the folders relative to its bin folder, and DataFile also tries the desktop's data
// folders. They differ when nothing is found: UpdaterProgram gives an empty string, DataFile the
// path beside the program.
class TestInstallPaths : public QObject
{
    Q_OBJECT
private slots:
    void updater_data();
    void updater();
    void dataFile_data();
    void dataFile();
};

namespace {

// Makes FILES below ROOT; a name ending in "*" is made executable.
bool MakeFiles(const QString &strRoot, const QStringList &files)
{
    for (QString strName : files) {
        // The star is only a marker and is cut off before the path is built: "usr/bin/softupdate*"
        // creates usr/bin/softupdate with the owner's execute bit.
        const bool bExec = strName.endsWith(QLatin1Char('*'));
        if (bExec)
            strName.chop(1);
        const QString strPath = strRoot + QLatin1Char('/') + strName;
        // mkpath also succeeds for a folder that exists, so several files may share one.
        if (!QDir().mkpath(QFileInfo(strPath).path()))
            return false;
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") < 0)
            return false;
        file.close();
        // setPermissions replaces the whole set, so a file without a star is sure to have no
        // execute bit.
        QFile::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (bExec)
            perms |= QFileDevice::ExeOwner;
        if (!file.setPermissions(perms))
            return false;
    }
    return true;
}

} // namespace

void TestInstallPaths::updater_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected"); // below the root; empty: none

    QTest::newRow("build folder: beside the program")
        << QStringList{"build/bin/zelvostudio*", "build/bin/softupdate*"} << "build/bin" << "build/bin/softupdate";
    QTest::newRow("installed prefix: libexec folder")
        << QStringList{"usr/bin/zelvostudio*", "usr/libexec/zelvostudio/softupdate*"} << "usr/bin"
        << "usr/libexec/zelvostudio/softupdate";
    QTest::newRow("beside wins over libexec")
        << QStringList{"usr/bin/softupdate*", "usr/libexec/zelvostudio/softupdate*"} << "usr/bin"
        << "usr/bin/softupdate";
    // The first candidate exists but cannot be run, so the search must go on to libexec and not
    // stop at the name.
    QTest::newRow("not executable beside: libexec")
        << QStringList{"usr/bin/softupdate", "usr/libexec/zelvostudio/softupdate*"} << "usr/bin"
        << "usr/libexec/zelvostudio/softupdate";
    // Creating the file x makes softupdate a folder. Folders normally carry execute bits too, so
    // testing those alone would accept it.
    QTest::newRow("a folder named softupdate is no updater")
        << QStringList{"usr/bin/softupdate/x"} << "usr/bin" << "";
    QTest::newRow("none") << QStringList{"usr/bin/zelvostudio*"} << "usr/bin" << "";
}

void TestInstallPaths::updater()
{
    QFETCH(QStringList, files);
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(MakeFiles(root.path(), files));
    const QString strFound = UpdaterProgram(root.filePath(programFolder));
    // An empty expectation is compared as an empty string, because filePath would turn it into a
    // path to the root.
    QCOMPARE(strFound, expected.isEmpty() ? QString() : root.filePath(expected));
}

void TestInstallPaths::dataFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected");

    const QString strManual = QString::fromUtf8("泽沃V2.0使用手册.pdf");
    // The manual lies in two places here, so the row checks the order of the search and not just
    // that it finds something.
    QTest::newRow("build folder: beside the program")
        << QStringList{"build/bin/" + strManual, "desktop/zelvostudio/" + strManual} << "build/bin"
        << "build/bin/" + strManual;
    QTest::newRow("installed prefix: share folder")
        << QStringList{"opt/z/share/zelvostudio/" + strManual, "desktop/zelvostudio/" + strManual} << "opt/z/bin"
        << "opt/z/share/zelvostudio/" + strManual;
    QTest::newRow("the desktop's data folders")
        << QStringList{"desktop/zelvostudio/" + strManual} << "opt/z/bin" << "desktop/zelvostudio/" + strManual;
    QTest::newRow("nowhere: the place beside the program") << QStringList{} << "opt/z/bin" << "opt/z/bin/" + strManual;
}

void TestInstallPaths::dataFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(MakeFiles(root.path(), files));
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME"), oldDirs = qgetenv("XDG_DATA_DIRS");
    // This folder is never created, so the manual can come only from "desktop", not from the data
    // folder of whoever runs the test.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("nohome")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath("desktop")));
    const QString strManual = QString::fromUtf8("泽沃V2.0使用手册.pdf");
    const QString strFound = DataFile(strManual, root.filePath(programFolder));
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // later rows would keep the changed variables.
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
    QCOMPARE(strFound, root.filePath(expected));
}

ZELVO_TEST_MAIN(TestInstallPaths)
#include "test_installpaths.moc"
