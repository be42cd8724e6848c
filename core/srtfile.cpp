#include "core/srtfile.h"

#include "files/regularfile.h"
#include "core/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>
#include <cstdio>
#include <limits>

namespace {

// Hands out the lines of a text; a line ends at a line feed, which is not part
// of it. The text after the last line feed is a line when it is not empty.
class LineReader
{
public:
    explicit LineReader(const QByteArray &baText) : m_baText(baText) {}

    // "a\n\nb" gives "a", an empty line and "b"; "a\n" gives just "a". When there is no further
    // line, baLine keeps its old content.
    bool Next(QByteArray &baLine)
    {
        if (m_iPos >= m_baText.size())
            return false;
        int iEnd = m_baText.indexOf('\n', m_iPos);
        if (iEnd < 0)
            iEnd = m_baText.size();
        baLine = m_baText.mid(m_iPos, iEnd - m_iPos);
        m_iPos = iEnd + 1;
        return true;
    }

private:
    // Only a reference is kept, so the text must outlive the reader.
    const QByteArray &m_baText;
    int m_iPos = 0;
};

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads one decimal integer at p like the "%d" (iWidth 0) or "%0Nd" (iWidth
// N) conversion of scanf: leading white space skipped, an optional sign, at
// most iWidth characters with the sign. Returns false when no digit is there.
bool ScanInt(const char *&p, const char *pEnd, int iWidth, qint64 &iValue)
{
    while (p < pEnd && IsSpace(*p))
        ++p;
    const char *q = p;
    // The width is counted after the white space: "12345" with width 2 gives 12 and leaves p on
    // the "3".
    const char *pLimit = iWidth > 0 && pEnd - p > iWidth ? p + iWidth : pEnd;
    bool bNegative = false;
    if (q < pLimit && (*q == '+' || *q == '-')) {
        bNegative = *q == '-';
        ++q;
    }
    // On this way out p has already moved past the white space, but not past a sign.
    if (q >= pLimit || *q < '0' || *q > '9')
        return false;
    qint64 i = 0;
    while (q < pLimit && *q >= '0' && *q <= '9') {
        // Once the value has reached 2^40, further digits are passed over but not added, so the
        // sum cannot overflow and p still ends behind the whole number.
        if (i < (qint64(1) << 40))
            i = i * 10 + (*q - '0');
        ++q;
    }
    iValue = bNegative ? -i : i;
    p = q;
    return true;
}

// Clamps instead of wrapping round: 5000000000 becomes 2147483647.
int32_t To32(qint64 i)
{
    if (i > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (i < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(i);
}

// A time token read as "%02d:%02d:%02d,%03d": the fields after the first
// mismatch stay 0.
_SrtTime ScanTimeToken(const QByteArray &baToken)
{
    _SrtTime st;
    // The pointers put the fields in reading order, so that one loop can fill them.
    int16_t *const pFields[4] = {&st.hour, &st.minute, &st.second, &st.millisecond};
    static const int s_iWidths[4] = {2, 2, 2, 3};
    static const char s_cSeparators[3] = {':', ':', ','};
    const char *p = baToken.constData();
    const char *const pEnd = p + baToken.size();
    for (int i = 0; i < 4; ++i) {
        qint64 iValue = 0;
        // "00:01:02,345" fills 0, 1, 2 and 345. A field is stored before its separator is checked,
        // so "00:01:02.345" keeps the 2 seconds and stops at the dot with milliseconds 0.
        if (!ScanInt(p, pEnd, s_iWidths[i], iValue))
            break;
        *pFields[i] = int16_t(iValue); // at most three digits
        if (i < 3) {
            if (p >= pEnd || *p != s_cSeparators[i])
                break;
            ++p;
        }
    }
    return st;
}

// A run of white space separates once and gives no empty tokens, so "00:00:01,000  -->
// 00:00:02,500" yields three tokens, and a CR at the end vanishes.
QList<QByteArray> SplitAtWhiteSpace(const QByteArray &baLine)
{
    QList<QByteArray> list;
    int i = 0;
    const int n = baLine.size();
    while (i < n) {
        while (i < n && IsSpace(baLine.at(i)))
            ++i;
        const int iStart = i;
        while (i < n && !IsSpace(baLine.at(i)))
            ++i;
        if (i > iStart)
            list.append(baLine.mid(iStart, i - iStart));
    }
    return list;
}

QByteArray CutAtCarriageReturn(const QByteArray &baLine)
{
    const int i = baLine.indexOf('\r');
    return i < 0 ? baLine : baLine.left(i);
}

// An empty line counts as blank, as does one of spaces or tabs.
bool IsBlank(const QByteArray &baLine)
{
    for (const char c : baLine) {
        if (!IsSpace(c))
            return false;
    }
    return true;
}

// The text with every line end made a line feed: CR LF stays (the reader
// drops the CR), a CR alone becomes LF.
QByteArray LineFeedsOnly(const QByteArray &baText)
{
    if (!baText.contains('\r'))
        return baText;
    QByteArray baOut = baText;
    const int n = baOut.size();
    for (int i = 0; i < n; ++i) {
        // Each replacement keeps the length, so the index stays valid: "a\rb\r\n" becomes
        // "a\nb\r\n". A CR as the very last byte is turned into a line feed too.
        if (baOut.at(i) == '\r' && (i + 1 >= n || baOut.at(i + 1) != '\n'))
            baOut[i] = '\n';
    }
    return baOut;
}

QString SrtTimeLine(const _SrtTime &stStart, const _SrtTime &stEnd, char cMs)
{
    // The widths in the format are minimums. Eight 16-bit fields of up to 6 characters, 6
    // separators, the arrow with its spaces and the end zero come to 60 bytes at most.
    char szLine[96];
    std::snprintf(szLine, sizeof szLine, "%02d:%02d:%02d%c%03d --> %02d:%02d:%02d%c%03d",
                  stStart.hour, stStart.minute, stStart.second, cMs, stStart.millisecond,
                  stEnd.hour, stEnd.minute, stEnd.second, cMs, stEnd.millisecond);
    return QString::fromLatin1(szLine);
}

QByteArray AssTime(const _SrtTime &st)
{
    // ASS times carry hundredths, and the rest is cut off, not rounded: 1:02:03,456 becomes
    // "1:02:03.45".
    char szTime[48];
    std::snprintf(szTime, sizeof szTime, "%01d:%02d:%02d.%02d", st.hour, st.minute, st.second,
                  st.millisecond / 10);
    return QByteArray(szTime);
}

// Writes the text through a stream in the named encoding, without a mark.
int WriteEncodedText(const QString &strPath, const QString &strCodecName, const QString &strText)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QTextStream stream(&file);
    // The codec must be set before the first text goes in, as it decides how that text is encoded.
    stream.setCodec(strCodecName.toLatin1().constData());
    stream.setGenerateByteOrderMark(false);
    stream << strText;
    // The stream buffers its output, so it is flushed before its status is asked.
    stream.flush();
    const bool bStreamOk = stream.status() == QTextStream::Ok;
    // Closing writes out what the file still buffers; its error is therefore looked at afterwards.
    file.close();
    return bStreamOk && file.error() == QFileDevice::NoError ? 0 : -1;
}

// A cue text as WebVTT holds it: "&", "<" and ">" are markup there, so they
// are written as character references.
QByteArray VttText(const QByteArray &baUtf8)
{
    QByteArray baOut;
    baOut.reserve(baUtf8.size());
    // Going byte by byte is sound for UTF-8, where these three ASCII values do not occur inside a
    // longer character. Text that already holds "&amp;" comes out as "&amp;amp;".
    for (const char c : baUtf8) {
        switch (c) {
        case '&': baOut += "&amp;"; break;
        case '<': baOut += "&lt;"; break;
        case '>': baOut += "&gt;"; break;
        default: baOut += c; break;
        }
    }
    return baOut;
}

int WriteBytes(const QString &strPath, const QByteArray &baData)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    // A partial write counts as a failure.
    const bool bOk = file.write(baData) == baData.size();
    file.close();
    return bOk && file.error() == QFileDevice::NoError ? 0 : -1;
}

} // namespace

// Works by line position and not by recognising content. If the text ends before a cue's text
// line, that cue is dropped; if it ends after it, the cue is kept even without a separator.
void ParseSrtText(const QByteArray &baText, SrtList &list, bool bServiceHeader)
{
    LineReader reader(baText);
    QByteArray baLine;
    for (;;) {
        _SrtItem item;

        // Cue header.
        if (!reader.Next(baLine))
            return;
        {
            const char *p = baLine.constData();
            const char *const pEnd = p + baLine.size();
            qint64 iValue = 0;
            // A header without a number leaves the indexes at their defaults, and the cue is still
            // read. "3,7" gives 3 and 7 with a service header, but just 3 without one.
            if (ScanInt(p, pEnd, 0, iValue)) {
                item.iIndex = To32(iValue);
                if (bServiceHeader && p < pEnd && *p == ',') {
                    ++p;
                    if (ScanInt(p, pEnd, 0, iValue))
                        item.iSecondIndex = To32(iValue);
                }
            }
        }

        // Time line: the first token is the start, the third the end.
        if (!reader.Next(baLine))
            return;
        // The middle token is not compared with "-->". With fewer than three tokens the end time
        // keeps its default.
        const QList<QByteArray> listTokens = SplitAtWhiteSpace(baLine);
        if (listTokens.size() >= 1)
            item.stStart = ScanTimeToken(listTokens.at(0));
        if (listTokens.size() >= 3)
            item.stEnd = ScanTimeToken(listTokens.at(2));

        // Text, then the separator.
        if (!reader.Next(baLine))
            return;
        const QByteArray baText1 = CutAtCarriageReturn(baLine);
        if (baText1.isEmpty()) {
            // An empty text drops the cue; the next line is its separator.
            if (!reader.Next(baLine))
                return;
            continue;
        }
        item.strText = baText1;
        // The cue goes into the list before its further lines are looked for, because the text may
        // end in the loop below; those lines are therefore added through list.back().
        list.push_back(item);
        // Further text lines up to the blank separator line join the first.
        for (;;) {
            if (!reader.Next(baLine))
                return;
            // The lines "Hello", "world" and a blank one give "Hello world". A line holding only
            // spaces ends the cue here, although as a first text line it would be kept as text.
            const QByteArray baMore = CutAtCarriageReturn(baLine);
            if (IsBlank(baMore))
                break;
            list.back().strText += ' ';
            list.back().strText += baMore;
        }
    }
}

bool ReadSrtFile(const QString &strPath, SrtList &list, QString *pstrError)
{
    QByteArray baData;
    if (!ReadTextFileBytes(strPath, baData, pstrError))
        return false;
    QString strUnicode;
    // UTF-16 has to be converted before the cut at a zero byte below, since plain Latin letters in
    // it contain zero bytes and the text would end at the first of them.
    if (DecodeUnicodeWithMark(baData, strUnicode))
        baData = UnicodeToAnsi(strUnicode);
    const int iZero = baData.indexOf('\0');
    if (iZero >= 0)
        baData.truncate(iZero);
    // The list may already hold items, so success is judged by whether it grew, not by whether it
    // is empty.
    const size_t iBefore = list.size();
    ParseSrtText(LineFeedsOnly(baData), list, false);
    // A file that is empty or all white space is accepted and adds nothing.
    if (list.size() == iBefore && !IsBlank(baData)) {
        if (pstrError)
            *pstrError = QStringLiteral("文件中没有字幕：%1").arg(QFileInfo(strPath).fileName());
        return false;
    }
    return true;
}

bool LoadSrtFile(const QString &strPath, SrtList &list, QString *pstrError)
{
    return ReadSrtFile(strPath, list, pstrError);
}

bool LoadTextLines(const QString &strPath, SrtList &list, QString *pstrError)
{
    list.clear();
    QByteArray baData;
    if (!ReadTextFileBytes(strPath, baData, pstrError))
        return false;
    QString strText;
    if (!DecodeUnicodeWithMark(baData, strText)) {
        // Bytes that are no text in the local code page (or in UTF-8 after
        // its mark), or a zero byte: a binary file, whose "lines" would be
        // rows of garbage.
        const bool bUtf8 = HasUtf8Bom(baData);
        const int iSkip = bUtf8 ? 3 : 0;
        QTextCodec *pCodec = bUtf8 ? QTextCodec::codecForName("UTF-8") : LocalCodec();
        QTextCodec::ConverterState state;
        strText = pCodec->toUnicode(baData.constData() + iSkip, baData.size() - iSkip, &state);
        if (state.invalidChars > 0 || state.remainingChars > 0 || baData.indexOf('\0') >= 0) {
            if (pstrError)
                *pstrError = QStringLiteral("不是文本文件：%1").arg(QFileInfo(strPath).fileName());
            return false;
        }
    }
    // Lines end at LF, CR LF or CR alone; a last line without its end counts.
    bool bAnyText = false;
    int iStart = 0;
    const int n = strText.size();
    while (iStart < n) {
        int iEnd = iStart;
        while (iEnd < n && strText.at(iEnd) != QLatin1Char('\n') && strText.at(iEnd) != QLatin1Char('\r'))
            ++iEnd;
        _SrtItem item;
        item.strText = UnicodeToAnsi(strText.mid(iStart, iEnd - iStart));
        bAnyText = bAnyText || !item.strText.isEmpty();
        list.push_back(item);
        if (iEnd < n && strText.at(iEnd) == QLatin1Char('\r') && iEnd + 1 < n && strText.at(iEnd + 1) == QLatin1Char('\n'))
            ++iEnd;
        iStart = iEnd + 1;
    }
    if (!bAnyText && !strText.isEmpty()) {
        list.clear();
        if (pstrError)
            *pstrError = QStringLiteral("文件中没有字幕：%1").arg(QFileInfo(strPath).fileName());
        return false;
    }
    return true;
}

int SaveSrtFile(const SrtList &list, const QString &strPath, const QString &strCodecName)
{
    QString strText;
    for (size_t i = 0; i < list.size(); ++i) {
        const _SrtItem &item = list[i];
        // Cues are numbered afresh from 1 in list order; the index held in the item is not used.
        strText += QString::number(qulonglong(i) + 1);
        strText += QLatin1String("\r\n");
        strText += SrtTimeLine(item.stStart, item.stEnd, ',');
        strText += QLatin1String("\r\n");
        strText += AnsiToUnicode(item.strText);
        strText += QLatin1String("\r\n\r\n");
    }
    return WriteEncodedText(strPath, strCodecName, strText);
}

int SaveTextFile(const SrtList &list, const QString &strPath, const QString &strCodecName)
{
    QString strText;
    for (const _SrtItem &item : list) {
        // An item with an empty text still gets its line, so the file has as many line ends as the
        // list has items, as long as no text contains one.
        strText += AnsiToUnicode(item.strText);
        strText += QLatin1String("\r\n");
    }
    return WriteEncodedText(strPath, strCodecName, strText);
}

int WriteAssFile(const QString &strPath, const SrtList &list, const QByteArray &baTitle)
{
    QByteArray baData;
    baData += "[Script Info]\r\n";
    baData += "; This is an Advanced Sub Station Alpha v4+ script.\r\n";
    baData += "Title: " + AnsiToUtf8(baTitle) + "\r\n";
    baData += "ScriptType: v4.00+\r\n";
    baData += "Collisions: Normal\r\n";
    baData += "PlayDepth: 0\r\n";
    baData += "\r\n";
    baData += "[V4+ Styles]\r\n";
    // The values of the Style line below are matched to these names by position, so the two lines
    // must be changed together.
    baData += "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
              "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
              "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n";
    baData += "Style: Default, Arial, 20, &H00FFFFFF, &H0300FFFF, &H00000000, &H02000000, 0, 0, "
              "0, 0, 100, 100, 0, 0, 1, 2, 1, 2, 10, 10, 10, 1\r\n";
    baData += "\r\n";
    baData += "[Events]\r\n";
    baData += "Format: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\r\n";
    for (const _SrtItem &item : list) {
        // The fields follow the Format line above, with Actor and Effect left empty. The text
        // comes last, so commas inside it do not start a new field.
        baData += "Dialogue: 0," + AssTime(item.stStart) + "," + AssTime(item.stEnd)
                + ",Default,,0,0,0,," + AnsiToUtf8(item.strText) + "\r\n";
    }
    return WriteBytes(strPath, baData);
}

int WriteVttFile(const QString &strPath, const SrtList &list)
{
    QByteArray baData = "WEBVTT\r\n\r\n";
    for (const _SrtItem &item : list) {
        // WebVTT wants a dot before the milliseconds where SRT has a comma, as in "00:00:01.500".
        baData += SrtTimeLine(item.stStart, item.stEnd, '.').toLatin1();
        baData += "\r\n";
        baData += VttText(AnsiToUtf8(item.strText));
        // The blank line ends the cue; without it the next time line would run on into this cue.
        baData += "\r\n\r\n";
    }
    return WriteBytes(strPath, baData);
}
