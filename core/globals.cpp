/*
 * Defines the shared state with its start values; only the two player flags are guarded for use
 * across threads.
 */
#include "core/globals.h"

#include <atomic>

int g_iServicePort = 30000;
int g_iSavedVolume = 64;
double g_dZoom = 1.0;
QString g_strAppDataDir;
QString g_strWorkDir;
QRect g_rectScreen(0, 0, 0, 0);
QString g_strMediaFile;
QString g_strTextFile;
QString g_strWavFile;
QString g_strProjectFile;
QString g_strExportSrtFile;
QString g_strLastFolder;
QString g_strUserName;
QString g_strUserPwd;
bool g_bRememberPwd = false;
bool g_bAutoLogin = false;
// A namespace-scope const is local to its file by default; the header's extern declaration gives
// this one external linkage.
const QString g_strVersion = QStringLiteral("209");
bool g_bVoiceRecognition = false;
bool g_bTaskRunning = false;
bool g_bLoadingProject = false;
int g_iBatchState = 0;
double g_dDuration = 0.0;
int g_iSampleCount = 0;
int g_iWaveViewHeight = 0;
std::vector<_OverlapPair> g_vecOverlapPairs;

namespace {
// The play thread's event callback reads these, so they are atomic.
std::atomic<bool> g_bPlayerRunning{false};
std::atomic<bool> g_bPaused{false};
} // namespace

// Each flag is atomic by itself, but reading both is not one snapshot.
bool IsPlayerRunning() { return g_bPlayerRunning.load(); }
void SetPlayerRunning(bool b) { g_bPlayerRunning.store(b); }
bool IsPaused() { return g_bPaused.load(); }
void SetPaused(bool b) { g_bPaused.store(b); }
