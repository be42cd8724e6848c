/*
 * Converts subtitle times between their four fields, seconds, milliseconds and text, and builds
 * the table and project forms of an item on top of that. SecondsToSrtTime forgives small rounding
 * errors of a double, while MillisecondsToSrtTime is exact. Item conversions pass times through
 * SrtTimeToString or SrtTimeFromString and texts through the code page helpers. No function here
 * touches g_vecSrtList; callers pass their items in.
 */
#include "core/srtitem.h"

#include "core/textcodec.h"

#include <QStringList>
#include <cmath>
#include <limits>

SrtList g_vecSrtList;

namespace {
// Whole part (toward zero) of a finite double, negative values as 0, capped
// to the 16-bit range of a time field.
int16_t WholeUnit(double d)
{
    if (!(d > 0.0)) // also NaN
        return 0;
    const double dWhole = std::trunc(d);
    // Compared before the cast, because converting a double that does not fit int16_t is
    // undefined.
    if (dWhole >= std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(dWhole);
}

int16_t CapTo16(qint64 i)
{
    if (i > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (i < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(i);
}

// A decimal integer; anything that is not one reads as 0.
int16_t ReadPart(const QString &strPart)
{
    bool bOk = false;
    // "70000" parses and is capped to 32767; "12a" fails the parse and gives 0, as does a number
    // too long for 64 bits.
    const qlonglong i = strPart.trimmed().toLongLong(&bOk);
    return bOk ? CapTo16(i) : int16_t(0);
}

QString TwoDigits(int i)
{
    return (QStringLiteral("0") + QString::number(i)).right(2);
}
} // namespace

double SrtTimeToSeconds(_SrtTime st)
{
    const qint64 iWhole = qint64(st.hour) * 3600 + qint64(st.minute) * 60 + qint64(st.second);
    return double(iWhole) + st.millisecond * 0.001;
}

qint64 SrtTimeToMilliseconds(_SrtTime st)
{
    // Hours alone can reach 32767 × 3600000 = 117961200000, past 32 bits, hence the widening
    // before the multiplication.
    return (qint64(st.hour) * 3600 + qint64(st.minute) * 60 + qint64(st.second)) * 1000
         + qint64(st.millisecond);
}

_SrtTime SecondsToSrtTime(double dSeconds)
{
    _SrtTime st;
    if (!std::isfinite(dSeconds) || dSeconds <= 0.0)
        return st;
    // The 0.005 is added only while choosing a unit, not to the remainder r. For 59.996 the minute
    // is 60.001 / 60 = 1, r becomes -0.004, and second and millisecond both come out as 0, giving
    // 00:01:00,000.
    st.hour = WholeUnit((dSeconds + 0.005) / 3600.0);
    double r = dSeconds - double(st.hour) * 3600.0;
    st.minute = WholeUnit((r + 0.005) / 60.0);
    r -= double(st.minute) * 60.0;
    st.second = WholeUnit(r + 0.005);
    // Here 0.005 is a fraction of a millisecond: it lifts a product such as 41.9999 to 42 instead
    // of losing one to truncation.
    st.millisecond = WholeUnit((r - double(st.second)) * 1000.0 + 0.005);
    if (st.millisecond > 999) // only reachable past the hour cap
        st.millisecond = 999;
    return st;
}

QString SrtTimeToString(_SrtTime st)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(TwoDigits(st.hour), TwoDigits(st.minute), TwoDigits(st.second),
             (QStringLiteral("00") + QString::number(st.millisecond)).right(3));
}

_SrtTime SrtTimeFromString(const QString &strTime)
{
    _SrtTime st;
    const QStringList listComma = strTime.split(QLatin1Char(','));
    if (listComma.size() < 2)
        return st;
    const QStringList listColon = listComma.at(0).split(QLatin1Char(':'));
    if (listColon.size() < 3)
        return st;
    st.hour = ReadPart(listColon.at(0));
    st.minute = ReadPart(listColon.at(1));
    st.second = ReadPart(listColon.at(2));
    // The text after the comma is a count of milliseconds, not a decimal fraction: "0:0:1,5" is 1
    // second and 5 ms.
    st.millisecond = ReadPart(listComma.at(1));
    return st;
}

QString SecondsToSrtString(double dSeconds)
{
    return SrtTimeToString(SecondsToSrtTime(dSeconds));
}

_SrtTime MillisecondsToSrtTime(qint64 iMilliseconds)
{
    _SrtTime st;
    if (iMilliseconds <= 0)
        return st;
    // The largest time the fields can hold, hour 32767 plus 59:59,999. Capping to it first keeps
    // the hour cast below in range.
    const qint64 iMax = qint64(std::numeric_limits<int16_t>::max()) * 3600000 + 3599999;
    if (iMilliseconds > iMax)
        iMilliseconds = iMax;
    st.hour = int16_t(iMilliseconds / 3600000);
    st.minute = int16_t(iMilliseconds / 60000 % 60);
    st.second = int16_t(iMilliseconds / 1000 % 60);
    st.millisecond = int16_t(iMilliseconds % 1000);
    return st;
}

_SrtRow SrtItemToRow(const _SrtItem &item)
{
    _SrtRow row;
    row.iIndex = item.iIndex;
    row.iSecondIndex = item.iSecondIndex;
    row.strBegin = SrtTimeToString(item.stStart);
    row.strEnd = SrtTimeToString(item.stEnd);
    row.iLength = item.iLength;
    row.strText = AnsiToUnicode(item.strText);
    return row;
}

// Only times, colour and text come from the record; the numbers, the length and the overlap mark
// keep the defaults of a new item.
_SrtItem ProjectSrtItemToItem(const _ProjectSrtItem &projectItem)
{
    _SrtItem item;
    item.stStart = SrtTimeFromString(projectItem.begintime);
    item.stEnd = SrtTimeFromString(projectItem.endtime);
    item.colorTag = projectItem.tagcolor;
    item.strText = UnicodeToAnsi(projectItem.text);
    return item;
}

void AppendItemAsProjectSrtItem(std::vector<_ProjectSrtItem> &vecItems, const _SrtItem &item)
{
    _ProjectSrtItem projectItem;
    projectItem.begintime = SrtTimeToString(item.stStart);
    projectItem.endtime = SrtTimeToString(item.stEnd);
    projectItem.text = AnsiToUnicode(item.strText);
    projectItem.tagcolor = QColor(102, 102, 102, 255);
    vecItems.push_back(projectItem);
}

void FormatDuration(int iSeconds, QString &strOut)
{
    // Cleared first, so the early return leaves an empty text rather than the caller's old
    // content.
    strOut.clear();
    if (iSeconds <= 0)
        return;
    const int iHours = iSeconds / 3600;
    const int iMinutes = (iSeconds % 3600) / 60;
    const int iSecs = iSeconds % 60;
    if (iHours > 0)
        strOut += QStringLiteral("%1%2").arg(iHours).arg(QStringLiteral("小时"));
    if (iMinutes > 0)
        strOut += QStringLiteral("%1%2").arg(iMinutes).arg(QStringLiteral("分"));
    if (iSecs > 0)
        strOut += QStringLiteral("%1%2").arg(iSecs).arg(QStringLiteral("秒"));
}
