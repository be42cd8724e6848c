// The subtitle job: prepares the 16 kHz mono WAV of a media file, hands it
// and the transcript (if any) to the service library's job, and turns the
// timed result into subtitle items. Runs on a worker thread and reports
// progress through a callback on that thread.
#pragma once

#include "core/srtitem.h"
#include "service/zelvoclient.h"

#include <QString>

// One progress report to the caller. Position 1 of total 1 is the library's
// last report of a job.
struct _JobProgress
{
    int stage;     // 1 uploading the audio, 2 uploading the transcript, 3 and above generating
    int total;
    int position;
    void *user;    // the caller's job user
};

// Runs on the job's thread while the job is in progress; returns 0.
typedef int (*JobProgressCallback)(_JobProgress *pProgress);

// What a job does with its transcript: what g_bVoiceRecognition says (the
// editor's job), or what its caller fixed (a batch job carries its own mode,
// whatever the editor's last job left in the flag).
enum SubtitleJobMode {
    JobModeByFlag,    // recognise while g_bVoiceRecognition is true, else align
    JobModeAlign,     // align the transcript (recognise when there is none)
    JobModeRecognise  // recognise, whatever transcript is given
};

// Clears and fills list. The transcript is ignored when it is empty or the
// mode says to recognise the speech. The WAV's path goes to g_strWavFile, or
// to *pstrWavFile when that is given (a batch job keeps its own). Result: 0,
// the library's error number, 8 when the media file cannot be opened, or -2
// when the library failed without a number.
int GenerateSubtitles(const QString &strMedia, const QString &strTranscript, const QString &strSignIn,
                      const QString &strUser, SrtList &list, JobProgressCallback pfnCallback,
                      void *pUser, QString *pstrWavFile = nullptr,
                      SubtitleJobMode eMode = JobModeByFlag);

// The progress text of a job stage: uploading the audio, the transcript,
// or generating.
QString JobStageText(int iStage);
// Why a job failed, from its result: the library's text of the number, or
// "数据格式错误！" when the library gave none (-2).
QString JobErrorText(int iResult);

// The library's progress function: reads "TOTAL,POSITION,STAGE" from the
// record (missing numbers are 0) and calls the job callback of the record's
// context, the (callback, user) pair of the upload record.
int UploadProgressCallback(_ProgressRecord *pRecord);
