// Subtitle files: the SRT reader (files and the service's result text), the
// plain-text reader, and the writers of the four export formats. Every line
// end written is CR LF; no writer puts a byte-order mark in front.
#pragma once

#include "core/srtitem.h"

#include <QByteArray>
#include <QString>

// Appends one item per complete four-line block of the text (header, time
// line, text, separator; CR before LF tolerated). bServiceHeader reads the
// header as "%d,%d" (index, second cue number), else as "%d". A cue whose text
// spans several lines has them joined with a space up to the next blank line,
// so the blocks after it are read in step. The list is not cleared.
void ParseSrtText(const QByteArray &baText, SrtList &list, bool bServiceHeader);

// Reads the whole file (up to its first zero byte) with SRT headers. A file
// in UTF-16 with its byte-order mark is read through the local code page;
// line ends may be LF, CR LF or CR alone. False when the file cannot be
// opened, is no regular file (a named pipe), is larger than
// kMaxTextFileSize, or is not empty but holds no subtitle; the list is then
// unchanged and *pstrError (when given) says why, for the user.
bool ReadSrtFile(const QString &strPath, SrtList &list, QString *pstrError = nullptr);

// ReadSrtFile; the caller clears the list first.
bool LoadSrtFile(const QString &strPath, SrtList &list, QString *pstrError = nullptr);

// Clears the list and appends one item per line of the file, read in the
// local code page, or in the encoding its byte-order mark names (times zero,
// tag gray; empty lines give empty texts; LF, CR LF and CR alone end lines).
// False when the file is refused as by ReadSrtFile (the list is then empty),
// is not empty but holds only empty lines, or is no text: a zero byte, or
// bytes that are not text in the local code page (in UTF-8 after its mark).
bool LoadTextLines(const QString &strPath, SrtList &list, QString *pstrError = nullptr);

// SRT and TXT in the named encoding ("GBK", "GB18030", "Big5", "UTF-8").
// 0 on success, -1 when the file cannot be opened or written.
int SaveSrtFile(const SrtList &list, const QString &strPath, const QString &strCodecName);
int SaveTextFile(const SrtList &list, const QString &strPath, const QString &strCodecName);

// ASS and WebVTT, always UTF-8; the title is in the local code page. WebVTT
// texts have "&", "<" and ">" written as "&amp;", "&lt;" and "&gt;".
// 0 on success, -1 when the file cannot be created or written.
int WriteAssFile(const QString &strPath, const SrtList &list, const QByteArray &baTitle);
int WriteVttFile(const QString &strPath, const SrtList &list);
