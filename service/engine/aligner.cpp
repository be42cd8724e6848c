// Alignment: every transcript line becomes one cue placed on the speech.
//
// The recording is cut into pieces of speech (runs between pauses, split
// further at their quiet points). Each line's spoken length is estimated from
// its text: CJK and other syllables, and a lengthening per phrase. The placer
// (dynamic programming) gives each line, in order, a stretch of consecutive
// pieces so that the stretch lengths match the estimates and line boundaries
// fall on pauses rather than inside speech; pieces may stay unused (speech
// that is not in the transcript). Three passes: after each, the speaking rate,
// the weight of CJK syllables, the phrase lengthening and the local pace
// around each line are fitted to the placement, and the next pass searches
// near it. The work grows linearly with the recording.
//
// Where the speech synthesiser and its voices are there, the lines are first
// found by their text: each is spoken by the synthesiser, and its cepstra are
// matched against the recording's by time warping, which also tells speech
// without text and lines without speech. The placement then only moves each
// boundary onto the best pause or quiet point near the one found, and a line
// without speech gets a short cue in the pause between its neighbours.
#include "coarsealigner.h"
#include "engine.h"
#include "cepstra.h"
#include "placer.h"
#include "progressreporter.h"
#include "speechmap.h"
#include "synthesizer.h"
#include "textlength.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelvo_engine {
namespace {

const int kPieceSpacing = 5;        // frames between quiet points
const double kCjkWeight = 1.3;     // a CJK syllable against another, at first
const double kLineExtra = 0.7;     // syllables added to every line's estimate
const double kMaxLineExtra = 2.5;
const int kPaceLines = 10;           // lines on each side that set the local pace
const double kSlowestPace = 0.6;     // bounds of the local pace against the whole
const double kFastestPace = 1.6;
const int kRefineReach = 50;         // frames a boundary may move from the coarse one
const double kRefineSpread = 0.03;   // of a line's length against the coarse one, in the logarithm,
const double kRefineShortSpread = 2.0; // ... and more for short lines (per frame of their length)
const int kUnspokenFrames = 150;     // longest cue of a line without speech

thread_local AlignTimes t_times;

double Since(std::chrono::steady_clock::time_point &from)
{
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - from).count();
    from = now;
    return s;
}

std::string Trimmed(const std::string &s)
{
    const char *ws = " \t\r\n\f\v";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) {
        return std::string();
    }
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// Lines spread over the speech in proportion to their estimated lengths;
// used when the speech holds fewer pieces than there are lines.
void PlaceProportionally(const std::vector<_SpeechRun> &found, int frames, const std::vector<double> &syl,
                         std::vector<std::pair<int, int>> &times)
{
    std::vector<_SpeechRun> runs = found;
    if (runs.empty()) {
        runs.push_back({0, frames});
    }
    double speech = 0;
    for (const _SpeechRun &r : runs) {
        speech += r.end - r.first;
    }
    double all = 0;
    for (double s : syl) {
        all += std::max(0.5, s);
    }
    // Frame at speech offset `s`; at a run boundary the start of the next run
    // (for starts) or the end of the previous one (for ends).
    auto at = [&](double s, bool isStart) {
        double before = 0;
        for (const _SpeechRun &r : runs) {
            const double len = r.end - r.first;
            if (s < before + len || (!isStart && s <= before + len)) {
                return r.first + static_cast<int>(std::lround(s - before));
            }
            before += len;
        }
        return runs.back().end;
    };
    times.clear();
    double cum = 0;
    for (double s : syl) {
        const double a = cum / all * speech;
        cum += std::max(0.5, s);
        const double b = cum / all * speech;
        const int start = at(a, true);
        times.push_back({start, std::max(start, at(b, false))});
    }
}

// How much longer a CJK syllable lasts than another, from the lines of a
// placement that are mostly of one kind; `weight` stays when there are too
// few of either.
void FitCjkWeight(const std::vector<_Span> &spans, const Placer &placer, const std::vector<_Syllables> &parts,
                  double extra, double &weight)
{
    double cjkLen = 0, cjkSyl = 0, otherLen = 0, otherSyl = 0;
    int cjkLines = 0, otherLines = 0;
    for (size_t j = 0; j < spans.size(); ++j) {
        const double all = parts[j].cjk + parts[j].other;
        if (all < 1) {
            continue;
        }
        if (parts[j].cjk >= 0.8 * all) {
            cjkLen += placer.length(spans[j]);
            cjkSyl += parts[j].cjk + (parts[j].other + extra * parts[j].phrases) / weight;
            ++cjkLines;
        } else if (parts[j].other >= 0.8 * all) {
            otherLen += placer.length(spans[j]);
            otherSyl += parts[j].other + parts[j].cjk * weight + extra * parts[j].phrases;
            ++otherLines;
        }
    }
    if (cjkLines >= 3 && otherLines >= 3 && cjkSyl > 0 && otherSyl > 0 && otherLen > 0) {
        weight = std::max(0.5, std::min(4.0, (cjkLen / cjkSyl) / (otherLen / otherSyl)));
    }
}

// Syllables of each line with CJK ones weighted.
std::vector<double> Weighted(const std::vector<_Syllables> &parts, double weight)
{
    std::vector<double> out;
    for (const _Syllables &p : parts) {
        out.push_back(std::max(0.5, p.other + weight * p.cjk));
    }
    return out;
}

// The expected length of each line in units of `rate`.
std::vector<double> Units(const std::vector<double> &syl, const std::vector<_Syllables> &parts, double extra)
{
    std::vector<double> out;
    for (size_t j = 0; j < syl.size(); ++j) {
        out.push_back(syl[j] + extra * std::max(1, parts[j].phrases));
    }
    return out;
}

// Least-squares fit of length = rate * (syllables + extra * phrases) to a
// placement, kept within sensible bounds.
void FitRate(const std::vector<_Span> &spans, const Placer &placer, const std::vector<double> &syl,
             const std::vector<_Syllables> &parts, double &rate, double &extra)
{
    const size_t n = spans.size();
    double syy = 0, syp = 0, spp = 0, sya = 0, spa = 0, sy = 0, sp = 0, sa = 0;
    for (size_t j = 0; j < n; ++j) {
        const double y = syl[j];
        const double p = std::max(1, parts[j].phrases);
        const double a = placer.length(spans[j]);
        syy += y * y;
        syp += y * p;
        spp += p * p;
        sya += y * a;
        spa += p * a;
        sy += y;
        sp += p;
        sa += a;
    }
    const double det = syy * spp - syp * syp;
    double slope = det > 1e-9 ? (sya * spp - spa * syp) / det : 0;
    double offset = det > 1e-9 ? (syy * spa - syp * sya) / det : 0;
    if (slope <= 0 || n < 4) {
        slope = sa / (sy + kLineExtra * sp);
        offset = kLineExtra * slope;
    }
    offset = std::max(0.0, std::min(offset, kMaxLineExtra * slope));
    if (offset == 0 || offset == kMaxLineExtra * slope) {
        slope = (sa - offset * sp) / sy; // refit the rate with the bounded extra
        if (slope <= 0) {
            slope = sa / (sy + kLineExtra * sp);
            offset = kLineExtra * slope;
        }
    }
    rate = slope;
    extra = offset / slope;
}

// The speaker's pace around each line against the whole recording, from a
// placement: the length ratio of the neighbouring lines (not the line
// itself), weighted by their length, so that a pace that drifts over a long
// recording moves the estimates with it.
std::vector<double> LocalPace(const std::vector<_Span> &spans, const Placer &placer, const std::vector<double> &units,
                              double rate)
{
    const int n = static_cast<int>(spans.size());
    std::vector<double> logRatio(n), weight(n);
    std::vector<double> preLog(n + 1, 0.0), preWeight(n + 1, 0.0);
    for (int j = 0; j < n; ++j) {
        const double want = units[j] * rate;
        const double got = placer.length(spans[j]);
        weight[j] = units[j];
        logRatio[j] = want > 0 && got > 0 ? std::log(got / want) : 0.0;
        preLog[j + 1] = preLog[j] + weight[j] * logRatio[j];
        preWeight[j + 1] = preWeight[j] + weight[j];
    }
    std::vector<double> pace(n, 1.0);
    for (int j = 0; j < n; ++j) {
        const int a = std::max(0, j - kPaceLines);
        const int b = std::min(n, j + kPaceLines + 1);
        const double w = preWeight[b] - preWeight[a] - weight[j];
        if (w <= 0) {
            continue;
        }
        const double mean = (preLog[b] - preLog[a] - weight[j] * logRatio[j]) / w;
        pace[j] = std::exp(std::max(std::log(kSlowestPace), std::min(std::log(kFastestPace), mean)));
    }
    return pace;
}

// Alignment by the text (see the top of this file). Fills `times` (frames)
// and returns true; false when the synthesiser is not there or no
// alignment came out (`cancelled` set when the caller cancelled).
bool AlignByText(const int16_t *samples, size_t count, const std::vector<Line> &use, const SpeechMap &map,
                 const std::vector<_SpeechPiece> &pieces, const Placer &placer, ProgressReporter &report,
                 std::vector<std::pair<int, int>> &times, bool &cancelled)
{
    cancelled = false;
    auto clock = std::chrono::steady_clock::now();
    if (!Synthesizer::available()) {
        return false;
    }
    const int rate = Synthesizer::sampleRate();
    const int n = static_cast<int>(use.size());
    const int perFrame = Cepstra::kFrameMs / 10;
    _FrameFeatures rec;
    std::vector<float> level;
    if (!Cepstra::compute(samples, count, 16000, rec.ceps, level)) {
        return false;
    }
    {
        // A coarse frame holds speech where most of its 10 ms frames do.
        std::vector<uint8_t> inRun(static_cast<size_t>(map.frames()) + perFrame, 0);
        for (const _SpeechRun &r : map.runs()) {
            std::fill(inRun.begin() + r.first, inRun.begin() + r.end, 1);
        }
        rec.sound.resize(level.size());
        for (size_t t = 0; t < level.size(); ++t) {
            int on = 0;
            for (int k = 0; k < perFrame; ++k) {
                const size_t f = t * perFrame + k;
                on += f < inRun.size() ? inRun[f] : 0;
            }
            rec.sound[t] = on * 2 >= perFrame ? 1 : 0;
        }
    }
    if (!report.at(0.33)) {
        cancelled = true;
        return false;
    }
    std::vector<_FrameFeatures> lines(use.size());
    std::vector<int16_t> wav;
    for (int j = 0; j < n; ++j) {
        _FrameFeatures &f = lines[j];
        if (Synthesizer::speak(use[j].text, wav) && Cepstra::compute(wav.data(), wav.size(), rate, f.ceps, level) &&
            !level.empty()) {
            const float loudest = *std::max_element(level.begin(), level.end());
            for (float l : level) {
                f.sound.push_back(l > loudest - 30.0f && l > 35.0f ? 1 : 0);
            }
        } else {
            // Nothing to speak (marks only): a short pause.
            f.ceps.assign(2 * Cepstra::kDims, 0.0f);
            f.sound.assign(2, 0);
        }
        if (!report.at(0.33 + 0.27 * (j + 1) / n)) {
            cancelled = true;
            return false;
        }
    }
    t_times.synthesis = Since(clock);
    std::vector<_CoarseSpan> coarse;
    const bool found = CoarseAligner::align(rec, lines, coarse, [&](double f) { return report.at(0.6 + 0.25 * f); },
                                            cancelled);
    t_times.coarse = Since(clock);
    if (!found) {
        return false;
    }
    std::vector<_Window> windows;
    std::vector<int> spoken;
    for (int j = 0; j < n; ++j) {
        if (!coarse[j].spoken) {
            continue;
        }
        const int cs = coarse[j].start;
        const int ce = std::max(cs + 1, coarse[j].end);
        double want = 0;
        for (const _SpeechPiece &p : pieces) {
            want += std::max(0, std::min(p.end, ce) - std::max(p.first, cs));
        }
        windows.push_back({cs - kRefineReach, cs + kRefineReach, ce - kRefineReach, ce + kRefineReach, cs, ce,
                           std::max(5.0, want), kRefineSpread + kRefineShortSpread / std::max(5.0, want)});
        spoken.push_back(j);
    }
    std::vector<_Span> spans;
    const bool refined = !windows.empty() && static_cast<int>(pieces.size()) >= static_cast<int>(windows.size()) &&
                         placer.refine(windows, spans, [&](double f) { return report.at(0.85 + 0.14 * f); },
                                       cancelled);
    if (cancelled) {
        return false;
    }
    times.assign(use.size(), {-1, -1});
    for (size_t i = 0; i < spoken.size(); ++i) {
        const int j = spoken[i];
        times[j] = refined ? std::make_pair(pieces[spans[i].first].first, pieces[spans[i].last].end)
                           : std::make_pair(coarse[j].start, coarse[j].end);
    }
    // Lines without speech share the pause between their neighbours.
    for (int j = 0; j < n;) {
        if (times[j].first >= 0) {
            ++j;
            continue;
        }
        int e = j;
        while (e < n && times[e].first < 0) {
            ++e;
        }
        const int from = j > 0 ? times[j - 1].second : 0;
        const int to = std::max(from, e < n ? times[e].first : map.frames());
        const int slot = (to - from) / (e - j);
        for (int i = j; i < e; ++i) {
            const int mid = from + slot * (i - j) + slot / 2;
            const int half = std::min(kUnspokenFrames / 2, slot / 4);
            times[i] = {mid - half, mid + half};
        }
        j = e;
    }
    t_times.refine = Since(clock);
    t_times.textDriven = true;
    return true;
}

} // namespace

AlignTimes LastAlignTimes()
{
    return t_times;
}

Status Align(const int16_t *samples, size_t count, const std::vector<Line> &lines, std::vector<Cue> &out,
             const Progress &progress)
{
    out.clear();
    std::vector<Line> use;
    for (const Line &l : lines) {
        const std::string t = Trimmed(l.text);
        if (!t.empty()) {
            use.push_back({l.number, t});
        }
    }
    if (use.empty() || samples == nullptr || count == 0) {
        return Status::Failed;
    }
    t_times = AlignTimes();
    auto clock = std::chrono::steady_clock::now();
    ProgressReporter report(progress);
    if (!report.at(0)) {
        return Status::Cancelled;
    }
    SpeechMap map;
    if (!map.analyse(samples, count, [&](double f) { return report.at(0.3 * f); })) {
        return Status::Cancelled;
    }
    t_times.measure = Since(clock);
    std::vector<_Syllables> parts;
    for (const Line &l : use) {
        parts.push_back(SpokenSyllablesByScript(l.text));
    }
    double cjkWeight = kCjkWeight;
    std::vector<double> syl = Weighted(parts, cjkWeight);
    const std::vector<_SpeechPiece> pieces = map.pieces(kPieceSpacing);
    std::vector<std::pair<int, int>> times; // frames
    Placer placer(pieces);
    std::vector<_Span> spans;
    bool placed = false;
    bool textCancelled = false;
    const bool byText = pieces.size() >= use.size() &&
                        AlignByText(samples, count, use, map, pieces, placer, report, times, textCancelled);
    if (textCancelled) {
        return Status::Cancelled;
    }
    clock = std::chrono::steady_clock::now();
    if (!byText && pieces.size() >= use.size()) {
        // A line lasts about rate * (syllables + extra * phrases): the extra
        // is the lengthening at the end of a phrase. Both, and the weight of
        // CJK syllables, come from the placement of the previous pass.
        double extra = kLineExtra;
        double allUnits = 0;
        for (double u : Units(syl, parts, extra)) {
            allUnits += u;
        }
        double rate = placer.speechFrames() / allUnits;
        const int passes = 3;
        std::vector<double> pace(use.size(), 1.0);
        for (int pass = 0; pass < passes; ++pass) {
            bool cancelled = false;
            const double from = 0.3 + 0.7 * pass / passes;
            std::vector<_Span> tried;
            std::vector<double> units = Units(syl, parts, extra);
            for (size_t j = 0; j < units.size(); ++j) {
                units[j] *= pace[j];
            }
            const bool ok = placer.place(
                units, rate, spans, tried,
                [&](double f) { return report.at(from + 0.7 / passes * f * 0.999); }, cancelled);
            if (cancelled) {
                return Status::Cancelled;
            }
            if (!ok) {
                break; // keep the previous pass, if any
            }
            spans.swap(tried);
            placed = true;
            FitCjkWeight(spans, placer, parts, extra, cjkWeight);
            syl = Weighted(parts, cjkWeight);
            FitRate(spans, placer, syl, parts, rate, extra);
            pace = LocalPace(spans, placer, Units(syl, parts, extra), rate);
        }
    }
    if (byText) {
        // times are set
    } else if (placed) {
        for (const _Span &s : spans) {
            times.push_back({pieces[s.first].first, pieces[s.last].end});
        }
    } else {
        PlaceProportionally(map.runs(), map.frames(), syl, times);
    }
    if (!byText) {
        t_times.refine = Since(clock);
    }
    const int64_t lastMs = static_cast<int64_t>(count / 16);
    int64_t prevEnd = 0;
    for (size_t i = 0; i < use.size(); ++i) {
        Cue c;
        c.start_ms = std::max<int64_t>(prevEnd, std::min<int64_t>(lastMs, times[i].first * 10LL));
        c.end_ms = std::max<int64_t>(c.start_ms, std::min<int64_t>(lastMs, times[i].second * 10LL));
        c.line = use[i].number;
        c.text = use[i].text;
        prevEnd = c.end_ms;
        out.push_back(std::move(c));
    }
    if (!report.at(1.0)) {
        out.clear();
        return Status::Cancelled;
    }
    return Status::Ok;
}

} // namespace zelvo_engine
