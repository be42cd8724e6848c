// Small kit for the player tests: clips made with ffmpeg's generators, an
// event log fed by the player's callback, a player run on its own thread, and
// a plain check macro (the player core has no Qt).
#pragma once

#include "framenumber.h"
#include "video/playerengine.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PlayerTestKit {

extern int g_iFailures;

#define PT_CHECK(cond, ...)                                                                                  \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            ++PlayerTestKit::g_iFailures;                                                                    \
            std::fprintf(stderr, "FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond);                             \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fprintf(stderr, "\n");                                                                      \
        }                                                                                                    \
    } while (0)

double NowSeconds();
void SleepMs(int iMs);

// A temporary folder for the clips of this process (removed at exit).
const std::string &ClipDir();
// Makes ClipDir()/name with "ffmpeg -y -loglevel error <args> <path>" once per
// process; returns the path, empty on failure.
std::string MakeClip(const std::string &strName, const std::string &strArgs);

// Clips whose every picture carries its frame number: 12 bars across the
// picture, bar i white when bit i of the number is set, else grey. The
// sound is silence with a 50 ms 1 kHz beep at each whole second (a sample
// rate of iRate; 0: no sound). strVideo: the encoder's options.
std::string MakeNumberedClip(const std::string &strName, const std::string &strSize, int iFps, int iSeconds,
                             const std::string &strVideo, int iRate = 44100);
// The frame number shown on the player's surface now; -1 when there is no
// surface or its bars cannot be read.
int ShownFrameNumber();
// Pictures of a numbered clip, 0xRRGGBB pixels: the number, or -1.
int FrameNumberOf(const uint32_t *pPixels, int iWidth, int iHeight);

// Counts the media library's messages of error level or worse from its
// creation on (the first is kept); the level of what is printed is kept.
class ErrorLogCounter
{
public:
    ErrorLogCounter();
    ~ErrorLogCounter();
    int Count() const;
    std::string First() const;
};

// SDL's disk sound device writing to strFile (removed first), one buffer
// every iDelayMs; RestoreDummyAudio puts the dummy device back.
void UseDiskAudio(const std::string &strFile, int iDelayMs);
void RestoreDummyAudio();
// What the disk sound device has written so far (signed 16-bit samples), and
// its size in bytes.
std::vector<int16_t> ReadSamples(const std::string &strFile);
long FileSize(const std::string &strFile);

struct Event
{
    int iCode;
    double dA, dB;
    double dWall; // NowSeconds() when it arrived
};

class EventLog
{
public:
    static int Callback(int iCode, void *pData, void *pUser);
    std::vector<Event> Events();
    int Count(int iCode);
    // Waits until pred(events) holds or the time runs out; returns pred's result.
    // pred runs with the log locked: it must look only at the events it is given.
    bool WaitFor(const std::function<bool(const std::vector<Event> &)> &pred, double dSeconds);
    bool WaitForCount(int iCode, int iCount, double dSeconds);
    // The last position event, or -1 without any.
    double LastPosition();

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// PlayerRun on a thread of its own.
class PlayerThread
{
public:
    PlayerThread(const std::string &strFile, int iWidth = 640, int iHeight = 360, unsigned long lWindow = 0);
    ~PlayerThread();
    EventLog &Log() { return m_log; }
    // Waits for PlayerRun to return; true when it did within dSeconds.
    bool Join(double dSeconds);
    int Result();
    double ReturnTime();
    double StartTime() const { return m_dStarted; }

private:
    EventLog m_log;
    std::string m_strFile;
    std::thread m_thread;
    std::mutex m_mtx; // guards the fields below
    std::condition_variable m_cv;
    bool m_bDone = false;
    int m_iResult = -100;
    double m_dStarted = 0, m_dReturned = 0;
};

// Asks the running player to quit as soon as one runs; false when none ran
// within dSeconds.
bool RequestQuitWhenRunning(double dSeconds);

// Runs the named cases of a table; argv[1] selects one (all when absent).
struct Case
{
    const char *pszName;
    void (*pfn)();
};
int RunCases(int argc, char **argv, const std::vector<Case> &cases);

} // namespace PlayerTestKit
