// Opening files that the program reads whole: only regular files (a named
// pipe or a device would block the reader for ever, or never end), and for
// texts only up to a size that a transcript or subtitle file can sensibly
// have.
#pragma once

#include <QString>
#include <QtGlobal>

class QFile;

// The largest transcript or subtitle file read: 256 MiB.
const qint64 kMaxTextFileSize = qint64(256) << 20;

// Opens the path read-only into file when it is a regular file of at most
// iMaxSize bytes (no limit when negative). A named pipe is refused without
// waiting for a writer. On false, *pstrError (when given) tells the user why
// ("文件无法打开：...", "不是普通文件：...", "文件过大：...").
bool OpenRegularFile(QFile &file, const QString &strPath, qint64 iMaxSize = -1, QString *pstrError = nullptr);

// Reads a regular text file of at most kMaxTextFileSize bytes whole; false
// with the reason as OpenRegularFile gives it (or a read error).
bool ReadTextFileBytes(const QString &strPath, QByteArray &baData, QString *pstrError = nullptr);
