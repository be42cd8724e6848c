/*
 * Converts text between the local code page, UTF-16 and UTF-8, recognises UTF-8 bytes, and
 * re-encodes transcript files. Conversions between the two 8-bit forms pass through QString, and
 * those involving the local code page share the codec from LocalCodec. ConvertUtf8FileToAnsi looks
 * for a UTF-16 or UTF-32 mark first and only then runs DetectUtf8; CopyTextToWorkDir switches to
 * the copy only when that conversion reports it written. The file name checks at the end stand
 * apart from the encoding work.
 */
#include "core/textcodec.h"

#include "core/globals.h"
#include "files/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>

QTextCodec *LocalCodec()
{
    // Looked up once, on the first call; the language makes this initialisation safe between
    // threads. Qt owns the codec, so callers must not delete it.
    static QTextCodec *const s_pCodec = [] {
        QTextCodec *pCodec = QTextCodec::codecForName("GB18030");
        if (!pCodec)
            pCodec = QTextCodec::codecForName("GBK");
        Q_ASSERT(pCodec);
        return pCodec;
    }();
    return s_pCodec;
}

QString AnsiToUnicode(const QByteArray &baAnsi)
{
    return LocalCodec()->toUnicode(baAnsi);
}

QByteArray UnicodeToAnsi(const QString &str)
{
    return LocalCodec()->fromUnicode(str);
}

QString Utf8ToUnicode(const QByteArray &baUtf8)
{
    return QString::fromUtf8(baUtf8);
}

QByteArray UnicodeToUtf8(const QString &str)
{
    return str.toUtf8();
}

QByteArray Utf8ToAnsi(const QByteArray &baUtf8)
{
    // Malformed UTF-8 does not fail here but turns into replacement characters, so bytes of
    // unknown encoding need DetectUtf8 first.
    return UnicodeToAnsi(Utf8ToUnicode(baUtf8));
}

QByteArray AnsiToUtf8(const QByteArray &baAnsi)
{
    return UnicodeToUtf8(AnsiToUnicode(baAnsi));
}

bool HasUtf8Bom(const char *pData, qint64 iLength)
{
    if (!pData || iLength < 3)
        return false;
    // Plain char may be signed, and 0xEF would then compare as a negative number and never match.
    const auto *p = reinterpret_cast<const unsigned char *>(pData);
    return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

bool HasUtf8Bom(const QByteArray &baData)
{
    return HasUtf8Bom(baData.constData(), baData.size());
}

bool DecodeUnicodeWithMark(const QByteArray &baData, QString &str)
{
    // With null as the default, the lookup gives null when there is no mark.
    QTextCodec *pCodec = QTextCodec::codecForUtfText(baData, nullptr);
    // UTF-8 with its mark is left to the callers, which take UTF-8 apart.
    if (!pCodec || pCodec->mibEnum() == 106)
        return false;
    str = pCodec->toUnicode(baData); // the mark is not part of the text
    return true;
}

namespace {
inline bool IsContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}
} // namespace

int DetectUtf8(const char *pData, qint64 iLength)
{
    // Empty input counts as UTF-8, so an empty transcript is converted to an empty copy.
    if (!pData || iLength <= 0)
        return Utf8DetectYes;
    if (HasUtf8Bom(pData, iLength))
        return Utf8DetectBom;
    const auto *p = reinterpret_cast<const unsigned char *>(pData);
    qint64 i = 0;
    // At the top of each turn i stands on the first byte of a sequence. For E4 B8 AD the
    // three-byte branch checks B8 and AD, then moves i on by 3.
    while (i < iLength) {
        const unsigned char c = p[i];
        const qint64 iLeft = iLength - i - 1; // bytes after the lead byte
        if (c < 0x80) {
            i += 1;
        } else if (c <= 0xBF) {
            // A continuation byte cannot begin a sequence.
            return Utf8DetectNo;
        } else if (c <= 0xDF) {
            if (iLeft < 1)
                return Utf8DetectYes; // a sequence cut off by the end of the text
            // This is where much GBK text is told apart: in D6 D0 the first byte looks like a
            // two-byte lead, but D0 is no continuation byte.
            if (!IsContinuation(p[i + 1]))
                return Utf8DetectNo;
            i += 2;
        } else if (c <= 0xEF) {
            if (iLeft < 2)
                return Utf8DetectYes;
            if (!IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2]))
                return Utf8DetectNo;
            i += 3;
        } else if (c <= 0xF4) {
            // Four-byte sequences (U+10000 to U+10FFFF, emoji among them).
            if (iLeft < 3)
                return Utf8DetectYes;
            const unsigned char c1 = p[i + 1];
            // After F0 a second byte below 90 would encode a character that fits in three bytes;
            // after F4 one above 8F would pass U+10FFFF. F0 9F 98 80 is accepted.
            const bool bSecondOk = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF)
                                 : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                                             : IsContinuation(c1);
            if (!bSecondOk || !IsContinuation(p[i + 2]) || !IsContinuation(p[i + 3]))
                return Utf8DetectNo;
            i += 4;
        } else {
            return Utf8DetectNo;
        }
    }
    return Utf8DetectYes;
}

int DetectUtf8(const QByteArray &baData)
{
    return DetectUtf8(baData.constData(), baData.size());
}

int ConvertUtf8FileToAnsi(const QString &strSource, const QString &strTarget)
{
    QByteArray baData;
    if (!ReadTextFileBytes(strSource, baData))
        return Utf8ConvertOpenFailed;

    QByteArray baAnsi;
    QString strUnicode;
    if (DecodeUnicodeWithMark(baData, strUnicode)) {
        // The cut is made on decoded text because UTF-16 bytes hold zeros of their own: "A" is 41
        // 00 in little-endian order.
        const int iZero = strUnicode.indexOf(QChar(0));
        if (iZero >= 0)
            strUnicode.truncate(iZero);
        baAnsi = UnicodeToAnsi(strUnicode);
    } else {
        const int iDetect = DetectUtf8(baData);
        // Leaves before the target is opened, so an existing file there stays untouched.
        if (iDetect == Utf8DetectNo)
            return Utf8ConvertNotUtf8;
        if (iDetect == Utf8DetectBom)
            baData.remove(0, 3);
        const int iZero = baData.indexOf('\0');
        if (iZero >= 0)
            baData.truncate(iZero);
        baAnsi = Utf8ToAnsi(baData);
    }

    // Written aside and renamed, so a failed write never leaves a cut-off
    // copy (nor a cut-off source when both paths are the same file).
    QSaveFile target(strTarget);
    if (!target.open(QIODevice::WriteOnly))
        return Utf8ConvertOpenFailed;
    if (target.write(baAnsi) != baAnsi.size()) {
        // After cancelWriting, commit discards the temporary file and leaves the target as it was.
        target.cancelWriting();
        target.commit();
        return Utf8ConvertOpenFailed;
    }
    // The target is replaced only in commit, so its result decides whether the copy counts as
    // written.
    return target.commit() ? Utf8ConvertWritten : Utf8ConvertOpenFailed;
}

void CopyTextToWorkDir(QString &strPath)
{
    if (g_strWorkDir.isEmpty() || strPath.isEmpty())
        return;
    // Unlike the copy made by GenerateSubtitles, this one keeps the name unchanged; a file of that
    // name already in the work folder is replaced.
    const QString strCopy = QStringLiteral("%1/%2").arg(g_strWorkDir, QFileInfo(strPath).fileName());
    if (ConvertUtf8FileToAnsi(strPath, strCopy) == Utf8ConvertWritten)
        strPath = strCopy;
}

bool IsValidFileName(const QString &strName)
{
    if (strName.isEmpty())
        return false;
    static const QString s_strRefused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar ch : strName) {
        if (s_strRefused.contains(ch))
            return false;
    }
    return true;
}

bool IsValidPickedFileName(const QString &strPath)
{
    // QFileInfo drops the folders first, so the slashes of the path do not cause a refusal:
    // "/a/talk.v2.srt" is checked as "talk".
    return IsValidFileName(QFileInfo(strPath).baseName());
}
