/*
 * Defines the open project and the project list, and builds the list file's path.
 */
#include "core/project.h"

#include "core/globals.h"

_ProjectSetting g_stProjectSetting;
ProjectList g_vecProjectList;

QString ProjectListFilePath()
{
    return QStringLiteral("%1/%2/%3").arg(g_strAppDataDir, QStringLiteral("ZelvoStudio"),
                                          QStringLiteral("Prolist.xml"));
}
