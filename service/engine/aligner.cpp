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
#include "engine.h"
#include "placer.h"
#include "progressreporter.h"
#include "speechmap.h"
#include "textlength.h"

#include <algorithm>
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

} // namespace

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
    ProgressReporter report(progress);
    if (!report.at(0)) {
        return Status::Cancelled;
    }
    SpeechMap map;
    if (!map.analyse(samples, count, [&](double f) { return report.at(0.3 * f); })) {
        return Status::Cancelled;
    }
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
    if (pieces.size() >= use.size()) {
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
    if (placed) {
        for (const _Span &s : spans) {
            times.push_back({pieces[s.first].first, pieces[s.last].end});
        }
    } else {
        PlaceProportionally(map.runs(), map.frames(), syl, times);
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
