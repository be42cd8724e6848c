// The local code page, UTF-8 detection, the re-encoder and the file-name check.
#include "core/globals.h"
#include "core/textcodec.h"
#include "tests/core/coretestutil.h"
#include "tests/core/dacguard.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

using namespace CoreTest;

namespace {
// Checks the conversions between Unicode, UTF-8 and the local code page, and what is built on
// them: detection of UTF-8, re-encoding of a file, and the copy of a transcript into the work
// folder. The same greeting, as six UTF-8 bytes here and as GBK bytes in kGbkHello, runs through
// nearly all tests, so each result can be compared byte for byte. The two tests that copy
// transcripts point the global g_strWorkDir at a temporary folder and put the old value back at
// their end.
const QByteArray kUtf8Hello("\xE4\xBD\xA0\xE5\xA5\xBD", 6); // 你好
} // namespace

class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void localCodePageIsGb18030();
    void conversions();
    void detectUtf8_data();
    void detectUtf8();
    void byteOrderMark();
    void convertFile();
    void copyToWorkDir();
    void copyToUnwritableWorkDir();
    void fileNames_data();
    void fileNames();
};

void TestTextCodec::localCodePageIsGb18030()
{
    QCOMPARE(LocalCodec()->name(), QByteArray("GB18030"));
    // The Qt locale codec is left alone.
    QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
}

void TestTextCodec::conversions()
{
    QCOMPARE(AnsiToUnicode(kGbkHello), QStringLiteral("你好"));
    QCOMPARE(UnicodeToAnsi(QStringLiteral("你好")), kGbkHello);
    QCOMPARE(Utf8ToUnicode(kUtf8Hello), QStringLiteral("你好"));
    QCOMPARE(UnicodeToUtf8(QStringLiteral("你好")), kUtf8Hello);
    QCOMPARE(Utf8ToAnsi(kUtf8Hello), kGbkHello);
    QCOMPARE(AnsiToUtf8(kGbkHello), kUtf8Hello);
    // Characters outside GBK survive the local code page.
    const QString str = QStringLiteral("€ 😀 𠀀 é");
    // GB18030 has a code for every Unicode character, so the euro sign, the emoji and the rare
    // ideograph come back unchanged; a plain GBK codec would lose some of them.
    QCOMPARE(AnsiToUnicode(UnicodeToAnsi(str)), str);
    QCOMPARE(Utf8ToAnsi(AnsiToUtf8(UnicodeToAnsi(str))), UnicodeToAnsi(str));
    QVERIFY(UnicodeToAnsi(QString()).isEmpty());
}

void TestTextCodec::detectUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    // The result is 0 for bytes that are not UTF-8, 1 for UTF-8 without a mark and 2 for a leading
    // mark. Empty input counts as 1.
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("ASCII") << QByteArray("hello, world\r\n") << 1;
    // The mark alone decides: the two FF bytes after it could never occur in UTF-8, yet the answer
    // is 2.
    QTest::newRow("mark") << QByteArray("\xEF\xBB\xBF\xFF\xFF") << 2;
    QTest::newRow("Chinese") << kUtf8Hello << 1;
    QTest::newRow("GBK 0xC4 0xE3") << kGbkHello << 0;
    // A sequence cut off by the end of the data still counts as UTF-8, here after one byte of two
    // and in the next row after two of three. A wrong byte inside a sequence does not.
    QTest::newRow("lone lead byte at the end") << QByteArray("abc\xC3") << 1;
    QTest::newRow("three-byte lead cut off") << QByteArray("ab\xE4\xBD") << 1;
    QTest::newRow("two-byte sequence") << QByteArray("caf\xC3\xA9") << 1;
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << 0;
    QTest::newRow("bad third byte") << QByteArray("\xE4\xBD\x41") << 0;
    QTest::newRow("emoji") << QByteArray("ok \xF0\x9F\x98\x80!") << 1;
    QTest::newRow("emoji in Chinese") << kUtf8Hello + QByteArray("\xF0\x9F\x8E\x89") + kUtf8Hello << 1;
    // F4 8F BF BF is U+10FFFF, the last code point. One step further, F4 90 80 80 would be
    // 0x110000 and is refused in the next row.
    QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << 1;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0;
    // These four bytes would decode to 0, which takes one byte in UTF-8, so the longer form is
    // invalid.
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\x80") << 0;
    QTest::newRow("four-byte bad tail") << QByteArray("\xF0\x9F\x98\x41") << 0;
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << 0;
    QTest::newRow("FF") << QByteArray("a\xFF") << 0;
}

void TestTextCodec::detectUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(DetectUtf8(bytes), result);
    QCOMPARE(DetectUtf8(bytes.constData(), bytes.size()), result);
}

void TestTextCodec::byteOrderMark()
{
    QVERIFY(HasUtf8Bom(QByteArray("\xEF\xBB\xBF")));
    QVERIFY(HasUtf8Bom(QByteArray("\xEF\xBB\xBFxyz")));
    QVERIFY(!HasUtf8Bom(QByteArray("\xEF\xBB")));
    QVERIFY(!HasUtf8Bom(QByteArray()));
    // A null pointer has to be turned down before any byte is read, even with a length of 3.
    QVERIFY(!HasUtf8Bom(nullptr, 3));
    QVERIFY(!HasUtf8Bom(QByteArray("xyz\xEF\xBB\xBF")));
}

void TestTextCodec::convertFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strSrc = dir.filePath("src.txt");
    const QString strDst = dir.filePath("dst.txt");

    // ConvertUtf8FileToAnsi returns 1 when the target was written, 2 when the source is not UTF-8,
    // and 0 when the source cannot be read or the target cannot be created. With 2, or with a
    // missing source, no target file appears.
    QCOMPARE(ConvertUtf8FileToAnsi(dir.filePath("missing.txt"), strDst), 0);
    QVERIFY(!QFile::exists(strDst));

    QVERIFY(WriteFile(strSrc, kGbkHello + "\r\n"));
    QCOMPARE(ConvertUtf8FileToAnsi(strSrc, strDst), 2);
    QVERIFY(!QFile::exists(strDst));

    // With the mark: the mark is dropped; the text ends at the first zero byte.
    QVERIFY(WriteFile(strSrc, QByteArray("\xEF\xBB\xBF") + kUtf8Hello + "\r\n" + QByteArray("x\0tail", 6)));
    QCOMPARE(ConvertUtf8FileToAnsi(strSrc, strDst), 1);
    QCOMPARE(ReadFile(strDst), kGbkHello + "\r\nx");

    // An existing target is replaced; the same file may be both.
    QVERIFY(WriteFile(strSrc, kUtf8Hello + QByteArray("\xF0\x9F\x98\x80")));
    QCOMPARE(ConvertUtf8FileToAnsi(strSrc, strSrc), 1);
    QCOMPARE(AnsiToUnicode(ReadFile(strSrc)), QStringLiteral("你好😀"));

    // A target that cannot be created.
    QVERIFY(WriteFile(strSrc, kUtf8Hello));
    QCOMPARE(ConvertUtf8FileToAnsi(strSrc, dir.filePath("no/such/folder/t.txt")), 0);
}

void TestTextCodec::copyToWorkDir()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strWork = dir.filePath("work");
    QVERIFY(QDir().mkpath(strWork));
    QVERIFY(QDir().mkpath(dir.filePath("a")));
    QVERIFY(QDir().mkpath(dir.filePath("b")));
    const QString strOldWork = g_strWorkDir;
    g_strWorkDir = strWork;

    // A UTF-8 transcript is replaced by a GBK copy of the same name.
    const QString strA = dir.filePath("a/讲稿.txt");
    QVERIFY(WriteFile(strA, kUtf8Hello + "\n"));
    // CopyTextToWorkDir takes the path by reference and changes it only when a copy was made, so
    // the caller simply goes on with whatever strPath then holds.
    QString strPath = strA;
    CopyTextToWorkDir(strPath);
    QCOMPARE(strPath, strWork + "/讲稿.txt");
    QCOMPARE(ReadFile(strPath), kGbkHello + "\n");
    QCOMPARE(ReadFile(strA), kUtf8Hello + "\n"); // the original is untouched

    // A second file of that name from another folder overwrites the copy.
    const QString strB = dir.filePath("b/讲稿.txt");
    QVERIFY(WriteFile(strB, QByteArray("\xEF\xBB\xBF") + "plain ASCII\n"));
    strPath = strB;
    CopyTextToWorkDir(strPath);
    QCOMPARE(strPath, strWork + "/讲稿.txt");
    QCOMPARE(ReadFile(strPath), QByteArray("plain ASCII\n"));

    // A GBK transcript is used in place; so is a missing one.
    const QString strGbk = dir.filePath("a/gbk.txt");
    QVERIFY(WriteFile(strGbk, kGbkHello));
    strPath = strGbk;
    CopyTextToWorkDir(strPath);
    QCOMPARE(strPath, strGbk);
    QVERIFY(!QFile::exists(strWork + "/gbk.txt"));
    strPath = dir.filePath("a/missing.txt");
    CopyTextToWorkDir(strPath);
    QCOMPARE(strPath, dir.filePath("a/missing.txt"));

    g_strWorkDir = strOldWork;
}

void TestTextCodec::copyToUnwritableWorkDir()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strWork = dir.filePath("work");
    QVERIFY(QDir().mkpath(strWork));
    // Without the write bit no file can be created in the folder, though it can still be listed
    // and entered.
    QVERIFY(QFile::setPermissions(strWork, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString strOldWork = g_strWorkDir;
    g_strWorkDir = strWork;
    const QString strSrc = dir.filePath("t.txt");
    QVERIFY(WriteFile(strSrc, kUtf8Hello));
    QString strPath = strSrc;
    bool bChecked = false;
    {
        DacGuard guard;
        if (guard.IsActive()) {
            CopyTextToWorkDir(strPath);
            bChecked = true;
        }
    }
    g_strWorkDir = strOldWork;
    QFile::setPermissions(strWork, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSKIP leaves the function at once, so it waits until the global and the folder's permissions
    // are back.
    if (!bChecked)
        QSKIP("permission bits cannot be made to hold for root here");
    QVERIFY(QDir(strWork).isEmpty());
    QCOMPARE(strPath, strSrc);
}

void TestTextCodec::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "lecture01" << true;
    QTest::newRow("spaces") << "my lecture 01" << true;
    QTest::newRow("Chinese") << QStringLiteral("第一讲 概论") << true;
    // The GBK bytes of this name are not valid UTF-8, so fromUtf8 yields replacement characters.
    // Such a garbled name still passes.
    QTest::newRow("read back from the code page") << QString::fromUtf8(UnicodeToAnsi(QStringLiteral("讲稿"))) << true;
    QTest::newRow("empty") << "" << false;
    // Each of the nine characters is tried in the middle of a name, for example "a:b".
    for (const char *c : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"})
        QTest::newRow(qPrintable(QStringLiteral("holds %1").arg(c))) << QStringLiteral("a%1b").arg(c) << false;
}

void TestTextCodec::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsValidFileName(name), valid);
}

ZELVO_TEST_MAIN(TestTextCodec)
#include "test_textcodec.moc"
