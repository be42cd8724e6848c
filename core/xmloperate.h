// Reads and writes project files (".zvlx") and the project list file. It
// holds no state: each caller makes a local XmlOperate and calls one
// operation. Files are written aside and renamed into place, so a failed or
// interrupted write leaves the previous file whole. Characters that XML 1.0
// cannot hold (control characters other than tab and line ends) are left out
// of the texts written. Files are read with a stream reader.
#pragma once

#include "core/project.h"

#include <QString>

class XmlOperate
{
public:
    // False when the file cannot be written (reported on standard error).
    bool WriteProjectSetting(const QString &strPath, const _ProjectSetting &stSetting);
    // False when the file does not open, is not a regular file (a named pipe
    // is refused at once, never waited on), is not well-formed XML or nests
    // its elements deeper than 64 levels; the record is then unchanged. Numbers
    // that are not finite read as 0, numbers out of their field's range are
    // held to it (a negative volume reads as 0).
    bool ReadProjectSetting(const QString &strPath, _ProjectSetting &stSetting);
    bool WriteProjectList(const QString &strPath, const ProjectList &vecList);
    // False as for ReadProjectSetting; the list is then unchanged.
    bool ReadProjectList(const QString &strPath, ProjectList &vecList);
};
