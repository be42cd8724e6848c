// Process-wide state shared by the windows of the program. Plain globals meant
// for the GUI thread; the few that other threads touch say so where they are
// used.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

extern int g_iServicePort;          // 30000, the port given with the service host
extern int g_iSavedVolume;          // 64, volume restored on unmute
extern double g_dZoom;              // waveform time scale, 1.0 at start
extern QString g_strAppDataDir;     // the APPDATA folder (base of Config.ini, Prolist.xml)
extern QString g_strWorkDir;        // the per-user work folder ".../ZelvoStudio"
extern QRect g_rectScreen;          // available geometry for the editor window
extern QString g_strMediaFile;
extern QString g_strTextFile;
extern QString g_strWavFile;
extern QString g_strProjectFile;
extern QString g_strExportSrtFile;
extern QString g_strLastFolder;     // start folder of the file dialogs
extern QString g_strUserName;
extern QString g_strUserPwd;
extern bool g_bRememberPwd;
extern bool g_bAutoLogin;
extern const QString g_strVersion;  // "209"
extern bool g_bVoiceRecognition;    // the next job recognises speech
extern bool g_bTaskRunning;
extern bool g_bLoadingProject;
extern int g_iBatchState;           // 0 idle, 1 running, 2 all done, 3 done and seen
extern double g_dDuration;
extern int g_iSampleCount;
extern int g_iWaveViewHeight;

// The two player flags, reached only through these functions.
bool IsPlayerRunning();
void SetPlayerRunning(bool b);
bool IsPaused();
void SetPaused(bool b);

// Ways of making two overlapping subtitles meet, as the overlap and the
// margin-time dialogs list them.
enum OverlapMode {
    OverlapStartFirst = 0, // the earlier one ends where the later starts
    OverlapEndFirst = 1,   // the later one starts where the earlier ends
    OverlapEvenSplit = 2,  // both meet in the middle of the overlap
};

// Two neighbouring subtitles of g_vecSrtList that overlap (second = first + 1).
struct _OverlapPair
{
    int first = 0;
    int second = 0;
};
// The pairs found by the subtitle table's last overlap detection, in order.
extern std::vector<_OverlapPair> g_vecOverlapPairs;
