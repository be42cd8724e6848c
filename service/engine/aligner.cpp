// Alignment: every transcript line becomes one cue placed on the speech.
//
// The recording is cut into pieces of speech (runs between pauses, split
// further at their quiet points). Each line's spoken length is estimated from
// its text; dynamic programming then gives each line, in order, a stretch of
// consecutive pieces so that the stretch lengths match the estimates and the
// line boundaries fall on pauses (long ones best) rather than inside speech.
// Pieces may stay unused (speech that is not in the transcript). The search
// keeps to a band around the position the estimates predict, so the work
// grows linearly with the recording.
#include "engine.h"
#include "speechmap.h"
#include "textlength.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo_engine {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const int kPieceSpacing = 5;        // frames between quiet points
const double kGapReward = 1.0;      // a clear pause at a line boundary
const double kClearPause = 0.3;     // seconds
const double kLongGapReward = 0.3;  // per second of pause beyond a clear one (up to one)
const double kCutCost = 0.25;       // splitting speech at a quiet point that reaches the floor
const double kShortPause = 0.15;    // seconds: shorter pauses count partly as quiet points
const double kCutLoudCost = 2.75;   // ... more where the point is loud or shallow
const double kSkipCost = 0.2;       // leaving a piece inside the transcript unused
const double kSkipPerSecond = 1.0;
const double kEdgeSkipPerSecond = 0.3; // unused speech before the first / after the last line
const double kCjkWeight = 1.3;     // a CJK syllable against another, at first
const double kLineExtra = 0.7;     // syllables added to every line's estimate
const double kMaxLineExtra = 2.5;
const double kBandFrames = 24000;   // search band: four minutes of speech each way,
const double kNarrowBandFrames = 6000; // one minute around an earlier placement

// Where the progress of the whole run stands: measuring, then the passes.
class Reporter
{
public:
    explicit Reporter(const Progress &p) : m_progress(p) {}
    bool at(double fraction)
    {
        int64_t p = static_cast<int64_t>(std::floor(fraction * kTotal));
        p = std::max<int64_t>(m_last < 0 ? 0 : m_last, std::min<int64_t>(p, kTotal));
        if (p == m_last) {
            return true;
        }
        m_last = p;
        return !m_progress || m_progress(p, kTotal);
    }

private:
    static constexpr int64_t kTotal = 1000;
    const Progress &m_progress;
    int64_t m_last = -1;
};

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

struct _Span {
    int first; // piece index
    int last;
};

class Placer
{
public:
    explicit Placer(const std::vector<_SpeechPiece> &pieces) : m_pieces(pieces)
    {
        const int k = static_cast<int>(pieces.size());
        m_pre.assign(k + 1, 0.0);
        for (int i = 0; i < k; ++i) {
            m_pre[i + 1] = m_pre[i] + (pieces[i].end - pieces[i].first);
        }
        m_bound.assign(k + 1, 0.0);
        for (int i = 1; i < k; ++i) {
            if (pieces[i].run != pieces[i - 1].run) {
                // A pause: the longer the better; a very short one (a stop
                // consonant) is no better than a quiet point in speech.
                const double gap = (pieces[i].first - pieces[i - 1].end) * 0.01;
                m_bound[i] = kCutCost * std::max(0.0, 1.0 - gap / kShortPause) -
                             kGapReward * std::min(gap, kClearPause) / kClearPause -
                             kLongGapReward * std::min(std::max(0.0, gap - kClearPause), 1.0);
            } else {
                m_bound[i] = kCutCost + kCutLoudCost * pieces[i].cut;
            }
        }
    }

    double speechFrames() const { return m_pre.back(); }

    // Places every line, line j expected to last rate * units[j] frames of
    // speech. The search keeps near where the lengths put each line or,
    // given an earlier placement, near that one. Returns false when
    // cancelled or when no placement exists (spans left empty then).
    bool place(const std::vector<double> &units, double rate, const std::vector<_Span> &earlier,
               std::vector<_Span> &spans, const std::function<bool(double)> &tick, bool &cancelled)
    {
        cancelled = false;
        const int n = static_cast<int>(units.size());
        const int k = static_cast<int>(m_pieces.size());
        spans.clear();
        if (n == 0 || k < n) {
            return false;
        }
        std::vector<int> lo(n), hi(n);
        std::vector<std::vector<double>> cost(n);
        std::vector<std::vector<int>> back(n);
        double cum = 0;
        for (int j = 0; j < n; ++j) {
            cum += units[j];
            const bool again = earlier.size() == static_cast<size_t>(n);
            const double expect = again ? m_pre[earlier[j].last + 1] : cum * rate;
            const double band = again ? kNarrowBandFrames : kBandFrames;
            int l = static_cast<int>(std::lower_bound(m_pre.begin(), m_pre.end(), expect - band) -
                                     m_pre.begin()) - 1;
            int h = static_cast<int>(std::upper_bound(m_pre.begin(), m_pre.end(), expect + band) -
                                     m_pre.begin()) - 1;
            l = std::max(l, j);
            if (j > 0) {
                l = std::max(l, lo[j - 1]);
            }
            h = std::min(h, k - n + j);
            if (j == n - 1) {
                h = k - 1;
            }
            if (j > 0) {
                h = std::max(h, hi[j - 1]);
            }
            h = std::min(h, k - 1);
            if (l > h) {
                l = h;
            }
            lo[j] = l;
            hi[j] = h;
        }
        for (int j = 0; j < n; ++j) {
            const double want = units[j] * rate;
            const double var = 0.02 + 0.3 / units[j];
            const double maxLen = 3.0 * want + 150.0;
            const bool lastLine = j == n - 1;
            std::vector<double> &f = cost[j];
            std::vector<int> &bk = back[j];
            f.assign(hi[j] - lo[j] + 1, kInf);
            bk.assign(hi[j] - lo[j] + 1, -2);
            for (int b = lo[j]; b <= hi[j]; ++b) {
                double best = kInf;
                int from = -2;
                if (b > lo[j]) {
                    const double d = (m_pieces[b].end - m_pieces[b].first) * 0.01;
                    const double skip = lastLine ? kEdgeSkipPerSecond * d : kSkipCost + kSkipPerSecond * d;
                    best = f[b - 1 - lo[j]] + skip;
                    from = -1;
                }
                for (int a = b; a >= 0; --a) {
                    const double len = m_pre[b + 1] - m_pre[a];
                    if (len > maxLen && a < b) {
                        break;
                    }
                    double prev;
                    if (j == 0) {
                        prev = kEdgeSkipPerSecond * m_pre[a] * 0.01;
                    } else {
                        if (a - 1 < lo[j - 1]) {
                            break;
                        }
                        if (a - 1 > hi[j - 1]) {
                            continue;
                        }
                        prev = cost[j - 1][a - 1 - lo[j - 1]];
                    }
                    if (prev == kInf) {
                        continue;
                    }
                    const double r = std::log(len / want);
                    const double c = prev + r * r / (2.0 * var) + m_bound[a] + m_bound[b + 1];
                    if (c < best) {
                        best = c;
                        from = a;
                    }
                }
                f[b - lo[j]] = best;
                bk[b - lo[j]] = from;
            }
            if (tick && !tick(static_cast<double>(j + 1) / n)) {
                cancelled = true;
                return false;
            }
        }
        if (cost[n - 1].back() == kInf) {
            return false;
        }
        spans.assign(n, {0, 0});
        int b = k - 1;
        for (int j = n - 1; j >= 0; --j) {
            while (back[j][b - lo[j]] == -1) {
                --b;
            }
            const int a = back[j][b - lo[j]];
            spans[j] = {a, b};
            b = a - 1;
        }
        return true;
    }

    // Speech frames of the pieces of a span.
    double length(const _Span &s) const { return m_pre[s.last + 1] - m_pre[s.first]; }

private:
    const std::vector<_SpeechPiece> &m_pieces;
    std::vector<double> m_pre;   // speech frames before each piece
    std::vector<double> m_bound; // cost of a line boundary before each piece
};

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
    Reporter report(progress);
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
        for (int pass = 0; pass < passes; ++pass) {
            bool cancelled = false;
            const double from = 0.3 + 0.7 * pass / passes;
            std::vector<_Span> tried;
            const bool ok = placer.place(
                Units(syl, parts, extra), rate, spans, tried,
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
