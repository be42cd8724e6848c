// The project record (one piece of work: its media, WAV and export files,
// where playback stood, the waveform zoom and the subtitle list with its
// tags) and the project list shown on the start window.
#pragma once

#include "core/srtitem.h"

#include <QString>
#include <vector>

struct _ProjectSetting
{
    double CurrentPlayPos = 0.0; // playback position in seconds
    double TotalTime = 0.0;      // media duration in seconds as the player last reported it
    double TimeScaleValue = 0.0; // the waveform zoom (g_dZoom)
    double PlaySpeed = 0.0;      // always stored as 0
    double Volume = 0.0;         // stored as read (0 in a new project)
    QString MultimediaFile;
    QString ExportSrtFilePath;
    QString WavFilePath;
    std::vector<_ProjectSrtItem> SrtListData;
};

// One row of the project list.
struct _ProjectItem
{
    QString name;       // shown in the list
    bool state = false; // true: subtitles have been generated
    QString path;       // the project file
};

typedef std::vector<_ProjectItem> ProjectList;

// The open project.
extern _ProjectSetting g_stProjectSetting;
// The known projects (kept in Prolist.xml). Changed by the GUI thread and by
// the batch thread.
extern ProjectList g_vecProjectList;

// "%1/ZelvoStudio/Prolist.xml" under g_strAppDataDir.
QString ProjectListFilePath();

// Moves a file that is there but could not be read (damaged, not a regular
// file, not readable) out of the way before anything replaces it, to
// "<path>.unreadable-<yyyyMMdd-HHmmss>" beside it (with "-2", "-3", ... when
// that name is taken), so that what it held can still be recovered. Returns
// the new path; empty when nothing is at the path or it could not be moved
// (then its folder is not writable, and no write replaces it either).
QString KeepUnreadableAside(const QString &strPath);
