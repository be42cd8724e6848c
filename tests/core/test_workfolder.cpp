// The work folder's WAVs: one folder per media file (path, size and
// modification time), Clear cache, and what killed conversions leave.
#include "core/globals.h"
#include "core/workfolder.h"
#include "tests/core/coretestutil.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace CoreTest;

class TestWorkFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wavPathPerMediaFile();
    void clearCache();
    void leftoverConversions();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_strOldWorkDir;
};

void TestWorkFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_strOldWorkDir = g_strWorkDir;
    g_strWorkDir = m_dir->filePath("work");
    QVERIFY(QDir().mkpath(g_strWorkDir));
}

void TestWorkFolder::cleanup()
{
    g_strWorkDir = m_strOldWorkDir;
    m_dir.reset();
}

// Two lectures named alike in two folders never share a WAV (a project
// opened with the other file's sound, a failed conversion deleted the other
// one's WAV); a media file that changed gets a WAV of its own.
void TestWorkFolder::wavPathPerMediaFile()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("a")) && QDir().mkpath(m_dir->filePath("b")));
    const QString strA = m_dir->filePath("a/第一讲.mp4"), strB = m_dir->filePath("b/第一讲.mp4");
    QVERIFY(WriteFile(strA, "same bytes") && WriteFile(strB, "same bytes"));
    const QString strWavA = WorkWavFilePath(strA), strWavB = WorkWavFilePath(strB);
    QVERIFY2(strWavA.startsWith(g_strWorkDir + "/wav-"), qPrintable(strWavA));
    QCOMPARE(QFileInfo(strWavA).fileName(), QStringLiteral("第一讲.mp4.wav"));
    QCOMPARE(QFileInfo(strWavA).dir().dirName().size(), 24); // "wav-" and the key
    QVERIFY(strWavA != strWavB);
    QCOMPARE(QFileInfo(strWavA).fileName(), QFileInfo(strWavB).fileName());
    // The same file, named another way, is the same WAV.
    QCOMPARE(WorkWavFilePath(m_dir->filePath("a/../a/第一讲.mp4")), strWavA);
    QCOMPARE(WorkWavFilePath(strA), strWavA);

    // Changed in size, or only in time: a new WAV.
    QVERIFY(WriteFile(strA, "other bytes, more of them"));
    const QString strWavA2 = WorkWavFilePath(strA);
    QVERIFY(strWavA2 != strWavA);
    QFile file(strA);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(WorkWavFilePath(strA) != strWavA2);

    const QString strOld = g_strWorkDir;
    g_strWorkDir.clear();
    QCOMPARE(WorkWavFilePath(strA), QString());
    g_strWorkDir = strOld;
    QCOMPARE(WorkWavFilePath(QString()), QString());
}

void TestWorkFolder::clearCache()
{
    const QString strMedia = m_dir->filePath("talk.mp4");
    QVERIFY(WriteFile(strMedia, "media"));
    const QString strWav = WorkWavFilePath(strMedia);
    QVERIFY(QDir().mkpath(QFileInfo(strWav).absolutePath()));
    QVERIFY(WriteFile(strWav, "wav"));
    QVERIFY(WriteFile(g_strWorkDir + "/t.txt", "copy"));
    QVERIFY(WriteFile(g_strWorkDir + "/.hidden", "kept"));
    QVERIFY(QDir().mkpath(g_strWorkDir + "/other"));
    // A conversion running in another WAV's folder keeps its files.
    const QString strBusy = g_strWorkDir + "/wav-busy/.convert-abc123";
    QVERIFY(QDir().mkpath(strBusy));
    QVERIFY(WriteFile(strBusy + "/raw.wav", "running"));

    QCOMPARE(ClearWorkFolder(), 2);
    QVERIFY(!QFileInfo::exists(strWav));
    QVERIFY(!QFileInfo::exists(QFileInfo(strWav).absolutePath()));
    QVERIFY(!QFileInfo::exists(g_strWorkDir + "/t.txt"));
    QVERIFY(QFileInfo::exists(g_strWorkDir + "/.hidden"));
    QVERIFY(QFileInfo(g_strWorkDir + "/other").isDir());
    QVERIFY(QFileInfo::exists(strBusy + "/raw.wav"));
}

// A conversion killed midway leaves its hidden folder; the next start
// removes it, beside the work folder's files and inside the WAV folders.
void TestWorkFolder::leftoverConversions()
{
    const QStringList listLeft = {g_strWorkDir + "/.convert-AAAAAA", g_strWorkDir + "/wav-0123/.convert-BBBBBB"};
    for (const QString &str : listLeft) {
        QVERIFY(QDir().mkpath(str));
        QVERIFY(WriteFile(str + "/raw.wav", "half"));
    }
    QVERIFY(WriteFile(g_strWorkDir + "/wav-0123/a.mp4.wav", "finished"));
    QVERIFY(WriteFile(g_strWorkDir + "/keep.wav", "finished"));
    RemoveLeftoverConversions(g_strWorkDir);
    for (const QString &str : listLeft)
        QVERIFY2(!QFileInfo::exists(str), qPrintable(str));
    QVERIFY(QFileInfo::exists(g_strWorkDir + "/wav-0123/a.mp4.wav"));
    QVERIFY(QFileInfo::exists(g_strWorkDir + "/keep.wav"));
}

ZELVO_TEST_MAIN(TestWorkFolder)
#include "test_workfolder.moc"
