/*
 * Turns a media file into timed subtitle items by preparing a WAV, passing it to the service
 * library and parsing the text that comes back. GenerateSubtitles runs these steps in order;
 * during the library's job, progress reports pass through UploadProgressCallback to the caller's
 * own callback. The job reads the globals g_strWorkDir and g_bVoiceRecognition and may set
 * g_strWavFile. Its result number is put into words by JobErrorText.
 */
#include "core/subtitlejob.h"

#include "audio/wavfile.h"
#include "core/globals.h"
#include "core/mediatowav.h"
#include "core/serviceaccount.h"
#include "core/srtfile.h"
#include "core/textcodec.h"
#include "core/workfolder.h"

#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

// Samples per second. With 2 bytes per mono sample, one second of sound is 32000 bytes.
const int kServiceRate = 16000;

// The record's context points at these two fields, read as a pair.
static_assert(offsetof(_UploadInfo, job_user) == offsetof(_UploadInfo, job_callback) + sizeof(void *),
              "the job callback and the job user must lie side by side");

} // namespace

int UploadProgressCallback(_ProgressRecord *pRecord)
{
    if (!pRecord || !pRecord->context)
        return 0;
    // Zeros stay for numbers sscanf does not reach: "100,40" gives total 100, position 40, stage
    // 0.
    int iTotal = 0, iPosition = 0, iStage = 0;
    if (pRecord->text)
        std::sscanf(pRecord->text, "%d,%d,%d", &iTotal, &iPosition, &iStage);
    // The context is the address of job_callback, so element 0 is the callback and element 1 the
    // job_user beside it.
    void **ppPair = static_cast<void **>(pRecord->context);
    JobProgressCallback pfnCallback = reinterpret_cast<JobProgressCallback>(ppPair[0]);
    _JobProgress stProgress = {iStage, iTotal, iPosition, ppPair[1]};
    return pfnCallback ? pfnCallback(&stProgress) : 0;
}

int GenerateSubtitles(const QString &strMedia, const QString &strTranscript, const QString &strSignIn,
                      const QString &strUser, SrtList &list, JobProgressCallback pfnCallback,
                      void *pUser, QString *pstrWavFile, SubtitleJobMode eMode)
{
    const QByteArray baSignIn = UnicodeToAnsi(strSignIn);
    const QByteArray baUser = UnicodeToAnsi(strUser);
    const bool bRecognise = eMode == JobModeRecognise || (eMode == JobModeByFlag && g_bVoiceRecognition);
    const bool bTranscript = !strTranscript.isEmpty() && !bRecognise;
    // Emptied before the first check, so a failed job leaves no items of an earlier one.
    list.clear();

    // A media file that cannot be opened has no size to report: stop here.
    QFile media(strMedia);
    if (strMedia.isEmpty() || !media.open(QIODevice::ReadOnly))
        return ZELVO_ERR_MEDIA;
    const qint64 iMediaSize = media.size();
    media.close();

    // The transcript goes up in the local code page: a UTF-8 one through a
    // copy in the work folder, so that nothing is written beside the user's
    // file; otherwise from its own path.
    QString strUpload;
    if (bTranscript) {
        strUpload = strTranscript;
        if (!g_strWorkDir.isEmpty()) {
            const QString strCopy =
                QStringLiteral("%1/%2.txt").arg(g_strWorkDir, QFileInfo(strTranscript).fileName());
            // The copy keeps the full name and gains a suffix: "talk.txt" becomes "talk.txt.txt".
            // If no copy is written, the user's own path stays in strUpload.
            if (ConvertUtf8FileToAnsi(strTranscript, strCopy) == Utf8ConvertWritten)
                strUpload = strCopy;
        }
    }

    QString strWav;
    // A WAV already in the service's form is used in place, so strWav may name the user's own file
    // and must not be treated as disposable.
    if (IsServiceWav(strMedia)) {
        strWav = strMedia;
    } else {
        strWav = WorkWavFilePath(strMedia);
        if (!strWav.isEmpty())
            ConvertMediaToWav(strMedia, strWav);
    }
    // Stored before the service is called, so the caller has the path even when the job fails.
    if (pstrWavFile)
        *pstrWavFile = strWav;
    else
        g_strWavFile = strWav;

    const int iHandle = OpenServiceSession();
    const QByteArray baFileName = UnicodeToAnsi(QFileInfo(strMedia).fileName());

    int iDuration = 0;
    {
        // Whole seconds, the fraction dropped: 960000 data bytes / 2 / 16000 = 30. The duration
        // stays 0 when the WAV cannot be loaded.
        WavFile wav;
        if (!strWav.isEmpty() && wav.LoadFile(strWav))
            iDuration = int(wav.DataSize() / 2 / kServiceRate);
    }

    // Kept in named variables because only their raw pointers are passed on; a temporary would be
    // destroyed before the library reads it.
    const QByteArray baMedia = QFile::encodeName(strMedia);
    const QByteArray baWav = QFile::encodeName(strWav);
    const QByteArray baUpload = QFile::encodeName(strUpload);
    char *pszFingerprint = file_finger(baMedia.constData());

    // The two records point at each other, and both must outlive the subtitle_audio call.
    _ProgressRecord stRecord = {nullptr, nullptr};
    _UploadInfo stInfo = {};
    stInfo.duration = iDuration;
    stInfo.filename = baFileName.constData();
    stInfo.filesize = iMediaSize;
    stInfo.fingerprint = pszFingerprint;
    stInfo.progress = &stRecord;
    stInfo.progress_func = UploadProgressCallback;
    stInfo.job_callback = reinterpret_cast<void *>(pfnCallback);
    stInfo.job_user = pUser;
    stRecord.context = &stInfo.job_callback;

    char *pszResult = nullptr;
    const int iResult = subtitle_audio(iHandle, baUser.constData(), baSignIn.constData(),
                                       baWav.constData(), bTranscript ? baUpload.constData() : nullptr,
                                       &stInfo, &pszResult);
    // Copied straight after the call, before a later call can change it.
    const int iError = errnum;
    std::free(pszFingerprint);
    if (iResult < 0)
        return iError != 0 ? iError : -2;

    // A null result is read as empty text, which gives an empty list and still returns 0.
    ParseSrtText(QByteArray(pszResult ? pszResult : ""), list, true);
    subtitle_end(iHandle);
    return 0;
}

QString JobStageText(int iStage)
{
    switch (iStage) {
    case 1:
        return QStringLiteral("正在上传音频...");
    case 2:
        return QStringLiteral("正在上传文本...");
    default:
        return QStringLiteral("正在生成字幕...");
    }
}

QString JobErrorText(int iResult)
{
    // This number is set by GenerateSubtitles itself, so the library is not asked for its text.
    if (iResult == -2)
        return QStringLiteral("数据格式错误！");
    return AnsiToUnicode(QByteArray(subtitle_strerror(iResult)));
}
