// The subtitle model: a subtitle time, a subtitle item, the editor's one
// subtitle list, the text form of an item for the table and the form of an
// item inside a project file, with the conversions between them; and the
// formatter of durations in Chinese units.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

// A time within a media file.
struct _SrtTime
{
    int16_t hour = 0;
    int16_t minute = 0;      // 0 to 59
    int16_t second = 0;      // 0 to 59
    int16_t millisecond = 0; // 0 to 999
};

// One subtitle. A new item has the gray tag, zero numbers and times, an
// empty text and is not overlapped.
struct _SrtItem
{
    QColor colorTag = QColor(102, 102, 102); // g_colorGray
    int32_t iIndex = 0;        // cue number read from a file or a service result (not shown)
    int32_t iSecondIndex = 0;  // second number of a service cue header "%d,%d"
    _SrtTime stStart;
    _SrtTime stEnd;
    int32_t iLength = 0;       // whole seconds as last set by the waveform; not saved
    QByteArray strText;        // one line in the local code page, no line break
    bool bOverlapped = false;  // its end lies after the next item's start
};

typedef std::vector<_SrtItem> SrtList;

// The editor's one subtitle list, in time order.
extern SrtList g_vecSrtList;

// The text form of one item for the subtitle table.
struct _SrtRow
{
    int iIndex = 0;
    int iSecondIndex = 0;
    QString strBegin; // as SrtTimeToString writes it
    QString strEnd;
    int iLength = 0;
    QString strText;
};

// The form of one item inside a project record and file.
struct _ProjectSrtItem
{
    QString begintime; // as SrtTimeToString writes it
    QString endtime;
    QString text;
    QColor tagcolor = QColor(102, 102, 102);
};

// hour × 3600 + minute × 60 + second (as integers) + millisecond × 0.001.
double SrtTimeToSeconds(_SrtTime st);
// The time in whole milliseconds, for comparisons (64-bit).
qint64 SrtTimeToMilliseconds(_SrtTime st);
// Splits seconds into units with a tolerance of 5 ms below a whole unit;
// negative or non-finite seconds give 00:00:00,000; hours are capped at 32767.
_SrtTime SecondsToSrtTime(double dSeconds);
// "HH:MM:SS,mmm"; only the last two digits of the hours are written.
QString SrtTimeToString(_SrtTime st);
// Reads "H:M:S,ms". A part that is not a number reads as 0; a text without a
// comma, or with fewer than three colon-separated parts before it, gives
// 00:00:00,000. Numbers beyond the 16-bit range are capped.
_SrtTime SrtTimeFromString(const QString &strTime);
QString SecondsToSrtString(double dSeconds);
// Whole milliseconds split exactly into units; negative values give
// 00:00:00,000 and times past the 16-bit hour field 32767:59:59,999.
_SrtTime MillisecondsToSrtTime(qint64 iMilliseconds);

_SrtRow SrtItemToRow(const _SrtItem &item);
_SrtItem ProjectSrtItemToItem(const _ProjectSrtItem &projectItem);
// Appends the item as a project record; its tag colour is always stored gray.
void AppendItemAsProjectSrtItem(std::vector<_ProjectSrtItem> &vecItems, const _SrtItem &item);

// "1小时2分5秒" for 3725; zero units are left out; 0 or negative gives "".
void FormatDuration(int iSeconds, QString &strOut);
