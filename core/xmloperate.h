// Reads and writes project files (".zvlx") and the project list file. It
// holds no state: each caller makes a local XmlOperate and calls one
// operation. Files are written aside and renamed into place, so a failed or
// interrupted write leaves the previous file whole. Characters that XML 1.0
// cannot hold (control characters other than tab and line ends) are left out
// of the texts written.
#pragma once

#include "core/project.h"

#include <QString>

class XmlOperate
{
public:
    // False when the file cannot be written (reported on standard error).
    bool WriteProjectSetting(const QString &strPath, const _ProjectSetting &stSetting);
    // False when the file does not open or is not well-formed XML; the record
    // is then unchanged.
    bool ReadProjectSetting(const QString &strPath, _ProjectSetting &stSetting);
    bool WriteProjectList(const QString &strPath, const ProjectList &vecList);
    // False when the file does not open or is not well-formed XML; the list
    // is then unchanged.
    bool ReadProjectList(const QString &strPath, ProjectList &vecList);
};
