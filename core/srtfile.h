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

// Reads the whole file (up to its first zero byte) with SRT headers; false
// only when the file cannot be opened (the list is then unchanged).
bool ReadSrtFile(const QString &strPath, SrtList &list);

// ReadSrtFile; the caller clears the list first.
void LoadSrtFile(const QString &strPath, SrtList &list);

// Clears the list and appends one item per line of the file, read in the
// local code page (times zero, tag gray; empty lines give empty texts).
void LoadTextLines(const QString &strPath, SrtList &list);

// SRT and TXT in the named encoding ("GBK", "GB18030", "Big5", "UTF-8").
// 0 on success, -1 when the file cannot be opened or written.
int SaveSrtFile(const SrtList &list, const QString &strPath, const QString &strCodecName);
int SaveTextFile(const SrtList &list, const QString &strPath, const QString &strCodecName);

// ASS and WebVTT, always UTF-8; the title is in the local code page.
// 0 on success, -1 when the file cannot be created or written.
int WriteAssFile(const QString &strPath, const SrtList &list, const QByteArray &baTitle);
int WriteVttFile(const QString &strPath, const SrtList &list);
