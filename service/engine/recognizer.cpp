// Recognition of English speech with pocketsphinx and its en-us model. The
// speech runs of the recording are decoded as utterances of up to about
// fifteen seconds; the recognised words are grouped into cues at pauses of
// 300 ms or more, and before a cue would grow longer than seven seconds.
//
// The utterances are decoded on several threads at once, each with its own
// decoder, longest first; the calling thread reports the share decoded and
// joins the words in order. One decoder carries its noise estimate from an
// utterance to the next, so a decoder that takes an utterance out of turn
// starts over and first hears the front end of the utterances before it
// (about half a minute of them): the words then do not depend on the number
// of threads or on which thread took which utterance. With one thread the
// decoder goes through the utterances in order, as it always did.
#include "engine.h"
#include "progressreporter.h"
#include "speechmap.h"
#include "sphinxdecoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvo_engine {
namespace {

const int kPauseMs = 300;
const int kLongestCueMs = 7000;
const int kJoinGapFrames = 30;        // pauses shorter than this stay inside an utterance
const int kUtteranceGapFrames = 100;  // ... and these too while it is shorter than
const int kUtteranceFrames = 1500;    //     15 s
const int kLongestUtterance = 3000;   // 30 s: longer ones are cut
const int kPadFrames = 20;            // silence kept around an utterance
const size_t kHeardBefore = 30 * 16000; // samples heard before an utterance taken out of turn
const unsigned kMostThreads = 8;

std::string ModelDir()
{
    const char *env = std::getenv("ZELVO_SPHINX_MODEL_DIR");
    if (env && *env) {
        return env;
    }
    return ZELVO_SPHINX_DEFAULT_DIR;
}

// Decoding threads: one per hardware thread, at most eight, or the number
// the environment variable ZELVO_RECOGNIZE_THREADS names; never more than
// there are utterances.
size_t ThreadCount(size_t utterances)
{
    size_t n = std::min<size_t>(kMostThreads, std::max(1u, std::thread::hardware_concurrency()));
    const char *env = std::getenv("ZELVO_RECOGNIZE_THREADS");
    if (env && *env) {
        const long forced = std::strtol(env, nullptr, 10);
        if (forced > 0) {
            n = static_cast<size_t>(std::min<long>(forced, 64));
        }
    }
    return std::max<size_t>(1, std::min(n, utterances));
}

thread_local int t_lastThreads = 0;

struct _Utterance {
    size_t from; // samples
    size_t to;
    std::vector<_RecognizedWord> words;
};

} // namespace

int LastRecognizeThreads()
{
    return t_lastThreads;
}

Status Recognize(const int16_t *samples, size_t count, std::vector<Cue> &out, const Progress &progress)
{
    out.clear();
    t_lastThreads = 0;
    ProgressReporter report(progress);
    if (!report.at(0)) {
        return Status::Cancelled;
    }
    std::unique_ptr<SphinxDecoder> opened(new SphinxDecoder);
    if (!opened->open(ModelDir())) {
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
    std::vector<_Utterance> pieces;
    const int frames = map.frames();
    int decodedTo = 0; // frames: the padding never decodes a frame twice
    size_t toDecode = 0;
    for (const _SpeechRun &u : utts) {
        const int a = std::max(decodedTo, u.first - kPadFrames);
        const int b = std::min(frames, u.end + kPadFrames);
        decodedTo = b;
        const size_t from = static_cast<size_t>(a) * SpeechMap::kFrameSamples;
        const size_t to = std::min(count, static_cast<size_t>(b) * SpeechMap::kFrameSamples);
        if (to > from) {
            pieces.push_back({from, to, {}});
            toDecode += to - from;
        }
    }
    // Longest first, so that no thread is left with a long one at the end.
    std::vector<size_t> queue(pieces.size());
    for (size_t i = 0; i < queue.size(); ++i) {
        queue[i] = i;
    }
    std::stable_sort(queue.begin(), queue.end(), [&](size_t x, size_t y) {
        return pieces[x].to - pieces[x].from > pieces[y].to - pieces[y].from;
    });
    const size_t threads = ThreadCount(pieces.size());
    t_lastThreads = static_cast<int>(threads);
    const bool inTurn = threads == 1;
    if (inTurn) {
        for (size_t i = 0; i < queue.size(); ++i) {
            queue[i] = i;
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;       // in queue
    size_t decoded = 0;    // samples
    size_t running = 0;    // workers
    bool stop = false;
    bool failed = false;
    std::vector<std::unique_ptr<SphinxDecoder>> decoders(threads);
    decoders[0] = std::move(opened);
    const std::string dir = ModelDir();
    auto work = [&](size_t self) {
        SphinxDecoder *decoder = decoders[self].get();
        bool ok = decoder != nullptr;
        if (!ok) {
            decoders[self].reset(new SphinxDecoder);
            decoder = decoders[self].get();
            std::unique_lock<std::mutex> hold(lock);
            ok = !stop;
            hold.unlock();
            ok = ok && decoder->open(dir);
        }
        while (ok) {
            std::unique_lock<std::mutex> hold(lock);
            if (stop || next == queue.size()) {
                break;
            }
            _Utterance &u = pieces[queue[next++]];
            const size_t index = static_cast<size_t>(&u - pieces.data());
            hold.unlock();
            if (!inTurn) {
                decoder->restart();
                size_t first = index;
                size_t heard = 0;
                while (first > 0 && heard < kHeardBefore) {
                    --first;
                    heard += pieces[first].to - pieces[first].from;
                }
                for (size_t k = first; k < index; ++k) {
                    decoder->listen(samples + pieces[k].from, pieces[k].to - pieces[k].from);
                }
            }
            const bool done = decoder->decode(samples + u.from, u.to - u.from,
                                              static_cast<int64_t>(u.from / 16), u.words);
            hold.lock();
            if (!done) {
                failed = stop = true;
            }
            decoded += u.to - u.from;
            changed.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock);
        --running;
        changed.notify_all();
    };
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> hold(lock);
        running = threads;
    }
    for (size_t t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work, t);
        } catch (const std::system_error &) {
            std::lock_guard<std::mutex> hold(lock);
            running -= threads - t; // the threads that did not start
            break;
        }
    }
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (running > 0) {
            const double share = toDecode ? static_cast<double>(decoded) / static_cast<double>(toDecode) : 1.0;
            if (!cancelled) {
                hold.unlock();
                const bool go = report.at(0.05 + 0.95 * share * 0.999);
                hold.lock();
                if (!go) {
                    cancelled = stop = true; // the workers take no further utterance
                }
            }
            const size_t seen = decoded;
            changed.wait(hold, [&] { return running == 0 || decoded != seen; });
        }
    }
    for (std::thread &w : workers) {
        w.join();
    }
    if (cancelled) {
        return Status::Cancelled;
    }
    if (failed || workers.empty() || next < queue.size()) {
        return Status::Failed;
    }
    std::vector<_RecognizedWord> words;
    for (_Utterance &u : pieces) {
        words.insert(words.end(), std::make_move_iterator(u.words.begin()), std::make_move_iterator(u.words.end()));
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
