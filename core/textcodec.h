// Text encoding helpers: the local 8-bit code page (GB18030, a superset of
// GBK) in which subtitle texts are held, UTF-16 (QString) and UTF-8; the
// detection of UTF-8 text; the re-encoder that makes a local-code-page copy of
// a UTF-8 transcript; and the check of a file name typed or picked by the user.
//
// Converted texts are returned as new QByteArray / QString values that the
// caller owns (a QByteArray is always zero-terminated). The Qt locale codec
// stays UTF-8; the local code page is reached only through LocalCodec().
#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The local 8-bit code page of subtitle texts and service texts (GB18030).
// GBK bytes read back unchanged through it.
QTextCodec *LocalCodec();

QString AnsiToUnicode(const QByteArray &baAnsi);
// Characters the code page lacks (none in GB18030, except broken surrogates)
// become its default character.
QByteArray UnicodeToAnsi(const QString &str);
QString Utf8ToUnicode(const QByteArray &baUtf8);
QByteArray UnicodeToUtf8(const QString &str);
QByteArray Utf8ToAnsi(const QByteArray &baUtf8);
QByteArray AnsiToUtf8(const QByteArray &baAnsi);

// True when the bytes begin with the UTF-8 byte-order mark EF BB BF.
bool HasUtf8Bom(const char *pData, qint64 iLength);
bool HasUtf8Bom(const QByteArray &baData);

// The text of bytes that begin with a UTF-16 or UTF-32 byte-order mark
// (without the mark); false, leaving str alone, for any other bytes.
bool DecodeUnicodeWithMark(const QByteArray &baData, QString &str);

// Results of DetectUtf8.
enum Utf8Detect {
    Utf8DetectNo = 0,   // not UTF-8
    Utf8DetectYes = 1,  // valid UTF-8 or pure ASCII
    Utf8DetectBom = 2,  // begins with the byte-order mark (the rest is not examined)
};
int DetectUtf8(const char *pData, qint64 iLength);
int DetectUtf8(const QByteArray &baData);

// Results of ConvertUtf8FileToAnsi.
enum Utf8Convert {
    Utf8ConvertOpenFailed = 0, // the source or the target cannot be opened (or written), or the
                               // source is no regular file or larger than kMaxTextFileSize
    Utf8ConvertWritten = 1,    // the source was UTF-8 (or UTF-16 with its mark); the target
                               // holds it in the local code page
    Utf8ConvertNotUtf8 = 2,    // the source is not UTF-8; nothing was written
};
// Re-encodes a UTF-8 file (with or without mark), or a UTF-16 one with its
// mark, into the local code page.
// The source is read whole before the target is opened, so both may be the
// same file. The converted text ends at the source's first zero byte.
int ConvertUtf8FileToAnsi(const QString &strSource, const QString &strTarget);

// Replaces the path of a UTF-8 transcript by a local-code-page copy of the
// same file name in the work folder (g_strWorkDir). Any other file, or a copy
// that cannot be written, leaves the path as it is.
void CopyTextToWorkDir(QString &strPath);

// False when the name is empty or holds any of \ / : * ? " < > |
bool IsValidFileName(const QString &strName);

// The check of a file chosen in a picker or dropped: its base name (the file
// name up to its first dot) must pass IsValidFileName. The name is checked as
// the text it is; a name with a dot first (empty base name) is refused.
bool IsValidPickedFileName(const QString &strPath);
