#include "service/subtitlejob.h"

#include "service/codepage.h"
#include "service/enginehook.h"
#include "service/serviceinternal.h"
#include "service/store.h"
#include "service/transcript.h"
#include "service/wavreader.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace zelvo_service {

namespace {

// Samples per second. Run rounds up with it: 16001 samples give (16001 + 15999) / 16000 = 2
// charged seconds, 16000 give 1 and none give 0.
const int64_t kSampleRate = 16000;
const int64_t kStageTotal = 1000;

// Guards g_testEngine, which may be replaced while jobs on other threads fetch it.
std::mutex g_engineMutex;
EngineFunc g_testEngine;

// Null lines select recognition, anything else alignment to those lines. Without ZELVO_HAVE_ENGINE
// the answer is Failed, which Run treats like any engine failure: the charge is refunded.
zelvo_engine::Status RealEngine(const int16_t *samples, size_t count,
                                const std::vector<zelvo_engine::Line> *lines,
                                std::vector<zelvo_engine::Cue> &out,
                                const zelvo_engine::Progress &progress)
{
#ifdef ZELVO_HAVE_ENGINE
    if (lines)
        return zelvo_engine::Align(samples, count, *lines, out, progress);
    return zelvo_engine::Recognize(samples, count, out, progress);
#else
    (void)samples, (void)count, (void)lines, (void)out, (void)progress;
    return zelvo_engine::Status::Failed;
#endif
}

// 3723004 ms becomes "01:02:03,004". Hours are not wrapped, so from 100 hours on the field simply
// grows wider.
std::string SrtTime(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

// One line of cue text in the local code page; empty when nothing is left.
std::string CueText(const std::string &utf8)
{
    std::string line;
    // Run gives each cue one line of text and ends it with a blank line, so a line break inside
    // the text would split the record.
    for (char c : utf8)
        line += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    line = line.substr(b, line.find_last_not_of(' ') - b + 1);
    std::string local;
    // When the conversion fails, its output is dropped and the line is rebuilt from ASCII; each
    // other byte becomes one "?", so a three-byte character gives three.
    if (!Utf8ToGb18030(line, local)) {
        local.clear();
        for (unsigned char c : line)
            local += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return local;
}

// Settles a job's charge, retried past a busy store, and answers `error`;
// for a job that succeeded (error 0), ZELVO_ERR_FAILED when the charge could
// not be kept.
int Keep(Store &store, int64_t entry, int error)
{
    Store::Result r = Store::Failed;
    for (int attempt = 0; attempt < 3 && r == Store::Failed; ++attempt)
        r = store.Settle(entry);
    return r == Store::Ok || error ? error : ZELVO_ERR_FAILED;
}

} // namespace

void SetEngineForTesting(EngineFunc engine)
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_testEngine = std::move(engine);
}

// Hands out a copy, so the mutex is free again while the engine runs and jobs on other threads
// need not wait. After SetEngineForTesting with an empty function, RealEngine is used again.
EngineFunc CurrentEngine()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    return g_testEngine ? g_testEngine : EngineFunc(RealEngine);
}

bool SubtitleJob::Report(int64_t total, int64_t position, int stage)
{
    // Without a callback nobody can cancel, so the job just goes on.
    if (!m_info || !m_info->progress_func)
        return true;
    // The text stays readable after the call, until this thread's next job.
    static thread_local char text[64];
    static thread_local _ProgressRecord own;
    _ProgressRecord *record = m_info->progress ? m_info->progress : &own;
    std::snprintf(text, sizeof text, "%lld,%lld,%d", static_cast<long long>(total),
                  static_cast<long long>(position), stage);
    record->text = text;
    if (m_info->progress_func(record) != 0)
        m_cancelled = true;
    return !m_cancelled;
}

int SubtitleJob::Run(Store &store, const char *user, const char *signin, const char *wavPath,
                     const char *transcriptPath, std::string &result)
{
    result.clear();
    if (!Report(kStageTotal, 0, 1))
        return ZELVO_ERR_CANCELLED;

    std::string name;
    if (int e = CheckSignIn(store, signin, user, &name))
        return e;

    // Stage 1: the audio.
    std::vector<int16_t> samples;
    int64_t shown = 0;
    WavRead read = ReadServiceWav(wavPath ? wavPath : "", samples, [&](int64_t done, int64_t all) {
        int64_t position = done * kStageTotal / all;
        if (position <= shown)
            return true;
        shown = position;
        return Report(kStageTotal, position, 1);
    });
    if (read == WavRead::Cancelled)
        return ZELVO_ERR_CANCELLED;
    if (read != WavRead::Ok)
        return ZELVO_ERR_AUDIO;

    // Stage 2: the transcript, when there is one.
    std::vector<zelvo_engine::Line> lines;
    if (transcriptPath) {
        if (!Report(kStageTotal, 0, 2))
            return ZELVO_ERR_CANCELLED;
        if (!ReadTranscriptFile(transcriptPath, lines))
            return ZELVO_ERR_TEXT;
        if (!Report(kStageTotal, kStageTotal, 2))
            return ZELVO_ERR_CANCELLED;
    }

    // The charge: the duration rounded up to whole seconds.
    const int64_t seconds = (static_cast<int64_t>(samples.size()) + kSampleRate - 1) / kSampleRate;
    int64_t balance = 0;
    if (store.FindAccount(name, nullptr, &balance) != Store::Ok)
        return ZELVO_ERR_FAILED;
    if (balance < seconds)
        return ZELVO_ERR_BALANCE;
    int64_t entry = 0;
    switch (store.Charge(name, seconds, &entry)) {
    case Store::Ok: break;
    case Store::TooLow: return ZELVO_ERR_BALANCE;
    default: return ZELVO_ERR_FAILED;
    }

    // Stage 3: the engine. From here a cancel keeps the charge, while a
    // failure of the engine gives the time back. Until one of the two is
    // written the charge is pending, so that a job whose process dies is
    // refunded by the next call that opens the store.
    if (!Report(kStageTotal, 0, 3))
        return Keep(store, entry, ZELVO_ERR_CANCELLED);
    int64_t position = 0;
    std::vector<zelvo_engine::Cue> cues;
    zelvo_engine::Status status = CurrentEngine()(
        samples.data(), samples.size(), transcriptPath ? &lines : nullptr, cues,
        [&](int64_t done, int64_t all) {
            if (m_cancelled)
                return false;
            if (all <= 0)
                return true;
            int64_t p = done * kStageTotal / all;
            if (p > kStageTotal)
                p = kStageTotal;
            if (p <= position)
                return true;
            position = p;
            return Report(kStageTotal, position, 3);
        });
    if (m_cancelled || status == zelvo_engine::Status::Cancelled)
        return Keep(store, entry, ZELVO_ERR_CANCELLED);
    if (status != zelvo_engine::Status::Ok) {
        // No failure keeps the charge: the refund is written, or recorded to
        // be written by the next call, before the failure is reported.
        store.RefundSurely(name, seconds, entry);
        return status == zelvo_engine::Status::NoModel ? ZELVO_ERR_NO_MODEL : ZELVO_ERR_FAILED;
    }

    // The result: four lines per cue, times never going back.
    int number = 0;
    int64_t last = 0;
    for (const zelvo_engine::Cue &cue : cues) {
        std::string text = CueText(cue.text);
        if (text.empty())
            continue;
        int64_t start = cue.start_ms < last ? last : cue.start_ms;
        int64_t end = cue.end_ms < start ? start : cue.end_ms;
        last = end;
        result += std::to_string(++number) + ',' + std::to_string(transcriptPath ? cue.line : 0)
                  + '\n' + SrtTime(start) + " --> " + SrtTime(end) + '\n' + text + "\n\n";
    }
    if (!Report(kStageTotal, kStageTotal, 3))
        return Keep(store, entry, ZELVO_ERR_CANCELLED);
    // The charge is kept only with the result: when it cannot be settled,
    // the time goes back and the job fails.
    if (Keep(store, entry, 0) != 0) {
        store.RefundSurely(name, seconds, entry);
        result.clear();
        return ZELVO_ERR_FAILED;
    }
    Report(1, 1, 3); // the last report; the job is done whatever it answers
    return 0;
}

} // namespace zelvo_service

extern "C" int subtitle_audio(int handle, const char *user, const char *signin,
                              const char *wav_path, const char *transcript_path,
                              _UploadInfo *info, char **out_result)
{
    using namespace zelvo_service;
    static thread_local std::string result;
    errnum = 0;
    // Cleared before the checks, so the caller finds null after a refusal.
    if (out_result)
        *out_result = nullptr;
    if (!IsLocalHandle(handle))
        return Fail(ZELVO_ERR_CONNECT);
    if (!out_result)
        return Fail(ZELVO_ERR_FAILED);
    Store store;
    if (!OpenStore(store))
        return -1;
    SubtitleJob job(info);
    std::string text;
    if (int e = job.Run(store, user, signin, wav_path, transcript_path, text))
        return Fail(e);
    // Swapped in only on success. The pointer refers to this thread's string: the caller must not
    // free it, and the thread's next successful call invalidates it.
    result.swap(text);
    *out_result = &result[0];
    return 0;
}
