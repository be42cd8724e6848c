// Recognition of English speech with pocketsphinx and its en-us model. The
// speech runs of the recording are decoded as utterances of up to about
// fifteen seconds; the recognised words are grouped into cues at pauses of
// 300 ms or more, and before a cue would grow longer than seven seconds.
#include "engine.h"
#include "progressreporter.h"
#include "speechmap.h"
#include "sphinxdecoder.h"

#include <algorithm>
#include <cstdlib>

namespace zelvo_engine {
namespace {

const int kPauseMs = 300;
const int kLongestCueMs = 7000;
const int kJoinGapFrames = 30;        // pauses shorter than this stay inside an utterance
const int kUtteranceGapFrames = 100;  // ... and these too while it is shorter than
const int kUtteranceFrames = 1500;    //     15 s
const int kLongestUtterance = 3000;   // 30 s: longer ones are cut
const int kPadFrames = 20;            // silence kept around an utterance

std::string ModelDir()
{
    const char *env = std::getenv("ZELVO_SPHINX_MODEL_DIR");
    if (env && *env) {
        return env;
    }
    return ZELVO_SPHINX_DEFAULT_DIR;
}

} // namespace

Status Recognize(const int16_t *samples, size_t count, std::vector<Cue> &out, const Progress &progress)
{
    out.clear();
    ProgressReporter report(progress);
    if (!report.at(0)) {
        return Status::Cancelled;
    }
    SphinxDecoder decoder;
    if (!decoder.open(ModelDir())) {
        return Status::NoModel;
    }
    if (!samples || count == 0) {
        return report.at(1.0) ? Status::Ok : Status::Cancelled;
    }
    SpeechMap map;
    if (!map.analyse(samples, count, [&](double f) { return report.at(0.05 * f); })) {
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
    std::vector<_RecognizedWord> words;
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
        if (!report.at(0.05 + 0.95 * static_cast<double>(to) / static_cast<double>(count) * 0.999)) {
            return Status::Cancelled;
        }
    }
    for (const _RecognizedWord &w : words) {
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
    if (!report.at(1.0)) {
        out.clear();
        return Status::Cancelled;
    }
    return Status::Ok;
}

} // namespace zelvo_engine
