// Recognition of English speech with pocketsphinx and its en-us model. The
// speech runs of the recording are decoded as utterances of up to about
// fifteen seconds; the recognised words are grouped into cues at pauses of
// 300 ms or more, and before a cue would grow longer than seven seconds.
#include "engine.h"
#include "speechmap.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace zelvo_engine {
namespace {

const int kPauseMs = 300;
const int kLongestCueMs = 7000;
const int kJoinGapFrames = 30;        // pauses shorter than this stay inside an utterance
const int kUtteranceGapFrames = 100;  // ... and these too while it is shorter than
const int kUtteranceFrames = 1500;    //     15 s
const int kLongestUtterance = 3000;   // 30 s: longer ones are cut
const int kPadFrames = 20;            // silence kept around an utterance

struct _Word {
    int64_t start_ms;
    int64_t end_ms;
    std::string text;
};

bool IsFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ModelDir()
{
    const char *env = std::getenv("ZELVO_SPHINX_MODEL_DIR");
    if (env && *env) {
        return env;
    }
    return ZELVO_SPHINX_DEFAULT_DIR;
}

// The model's log output would go to standard error; the program has no use
// for it.
void QuietSphinx()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

class Decoder
{
public:
    ~Decoder()
    {
        if (m_ps) {
            ps_free(m_ps);
        }
    }
    bool open(const std::string &dir)
    {
        const std::string hmm = dir + "/en-us";
        const std::string lm = dir + "/en-us.lm.bin";
        const std::string dict = dir + "/cmudict-en-us.dict";
        if (!IsFile(hmm + "/mdef") || !IsFile(lm) || !IsFile(dict)) {
            return false;
        }
        QuietSphinx();
        // Model loading touches shared state of the library; one at a time.
        static std::mutex loading;
        std::lock_guard<std::mutex> lock(loading);
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                       "-dict", dict.c_str(), static_cast<char *>(nullptr));
        if (!config) {
            return false;
        }
        m_ps = ps_init(config);
        cmd_ln_free_r(config);
        return m_ps != nullptr;
    }

    // Decodes one utterance that starts at `offset_ms`; appends its words.
    bool decode(const int16_t *samples, size_t count, int64_t offset_ms, std::vector<_Word> &words)
    {
        if (ps_start_utt(m_ps) < 0) {
            return false;
        }
        if (ps_process_raw(m_ps, samples, count, FALSE, TRUE) < 0) {
            ps_end_utt(m_ps);
            return false;
        }
        if (ps_end_utt(m_ps) < 0) {
            return false;
        }
        for (ps_seg_t *seg = ps_seg_iter(m_ps); seg; seg = ps_seg_next(seg)) {
            const char *w = ps_seg_word(seg);
            if (!w || !*w || *w == '<' || *w == '[' || *w == '+') {
                continue; // <s>, </s>, <sil>, [NOISE], ++fillers++
            }
            std::string text(w);
            const size_t paren = text.find('(');
            if (paren != std::string::npos && paren > 0) {
                text.erase(paren); // alternative pronunciation "read(2)"
            }
            int sf = 0;
            int ef = 0;
            ps_seg_frames(seg, &sf, &ef);
            words.push_back({offset_ms + sf * 10LL, offset_ms + (ef + 1) * 10LL, text});
        }
        return true;
    }

private:
    ps_decoder_t *m_ps = nullptr;
};

} // namespace

Status Recognize(const int16_t *samples, size_t count, std::vector<Cue> &out, const Progress &progress)
{
    out.clear();
    const int64_t total = 1000;
    int64_t last = -1;
    auto report = [&](double f) {
        const int64_t p = std::max<int64_t>(last < 0 ? 0 : last,
                                            std::min<int64_t>(total, static_cast<int64_t>(f * total)));
        if (p == last) {
            return true;
        }
        last = p;
        return !progress || progress(p, total);
    };
    if (!report(0)) {
        return Status::Cancelled;
    }
    Decoder decoder;
    if (!decoder.open(ModelDir())) {
        return Status::NoModel;
    }
    if (!samples || count == 0) {
        return report(1.0) ? Status::Ok : Status::Cancelled;
    }
    SpeechMap map;
    if (!map.analyse(samples, count, [&](double f) { return report(0.05 * f); })) {
        return Status::Cancelled;
    }
    // Utterances: runs joined across short pauses, and across longer ones
    // while the utterance is still short; one longer than the decoder
    // handles well is cut at its quietest frame.
    std::vector<_SpeechRun> utts;
    for (const _SpeechRun &r : map.runs()) {
        if (!utts.empty()) {
            _SpeechRun &u = utts.back();
            const int gap = r.first - u.end;
            const int len = r.end - u.first;
            if ((gap < kJoinGapFrames && len <= kLongestUtterance) ||
                (gap < kUtteranceGapFrames && len <= kUtteranceFrames)) {
                u.end = r.end;
                continue;
            }
        }
        utts.push_back(r);
    }
    {
        std::vector<_SpeechRun> cut;
        const std::vector<float> &energy = map.energy();
        for (_SpeechRun u : utts) {
            while (u.end - u.first > kLongestUtterance) {
                int at = u.first + kUtteranceFrames;
                for (int k = at; k < u.first + kLongestUtterance; ++k) {
                    if (energy[k] < energy[at]) {
                        at = k;
                    }
                }
                cut.push_back({u.first, at});
                u.first = at;
            }
            cut.push_back(u);
        }
        utts.swap(cut);
    }
    std::vector<_Word> words;
    const int frames = map.frames();
    int decodedTo = 0; // frames: the padding never decodes a frame twice
    for (const _SpeechRun &u : utts) {
        const int a = std::max(decodedTo, u.first - kPadFrames);
        const int b = std::min(frames, u.end + kPadFrames);
        decodedTo = b;
        const size_t from = static_cast<size_t>(a) * SpeechMap::kFrameSamples;
        const size_t to = std::min(count, static_cast<size_t>(b) * SpeechMap::kFrameSamples);
        if (!decoder.decode(samples + from, to - from, a * 10LL, words)) {
            return Status::Failed;
        }
        if (!report(0.05 + 0.95 * static_cast<double>(to) / static_cast<double>(count) * 0.999)) {
            return Status::Cancelled;
        }
    }
    for (const _Word &w : words) {
        if (!out.empty()) {
            Cue &c = out.back();
            if (w.start_ms - c.end_ms < kPauseMs && w.end_ms - c.start_ms <= kLongestCueMs) {
                c.end_ms = std::max(c.end_ms, w.end_ms);
                c.text += ' ';
                c.text += w.text;
                continue;
            }
        }
        Cue c;
        c.start_ms = out.empty() ? w.start_ms : std::max(w.start_ms, out.back().end_ms);
        c.end_ms = std::max(c.start_ms, w.end_ms);
        c.line = 0;
        c.text = w.text;
        out.push_back(std::move(c));
    }
    if (!report(1.0)) {
        out.clear();
        return Status::Cancelled;
    }
    return Status::Ok;
}

} // namespace zelvo_engine
