#include "placer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo_engine {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kGapReward = 1.5;      // a clear pause at a line boundary
const double kClearPause = 0.3;     // seconds
const double kLongGapReward = 0.3;  // per second of pause beyond a clear one (up to one)
const double kCutCost = 0.25;       // splitting speech at a quiet point that reaches the floor
const double kShortPause = 0.15;    // seconds: shorter pauses count partly as quiet points
const double kCutLoudCost = 2.75;   // ... more where the point is loud or shallow
const double kSkipCost = 0.2;       // leaving a piece inside the transcript unused
const double kSkipPerSecond = 1.0;
const double kEdgeSkipPerSecond = 0.3; // unused speech before the first / after the last line
const double kBandFrames = 24000;   // search band: four minutes of speech each way,
const double kNarrowBandFrames = 6000; // one minute around an earlier placement
const double kAnchorPull = 0.5;     // per half second away from the coarse boundary,
const double kAnchorBend = 2.0;     // ... and per square of it (a boundary found on speech that runs on
                                    // should not drift to a pause half a second away)

// Cost of a boundary `frames` away from the coarse one.
inline double Pull(int frames)
{
    const double x = std::abs(frames) / 50.0;
    return kAnchorPull * x + kAnchorBend * x * x;
}

} // namespace

// m_pre[i] is the speech, in 10 ms frames, before piece i, so pieces a to b hold m_pre[b + 1] -
// m_pre[a] without the pauses between them. m_bound[i] is the cost of a line boundary before piece
// i; it stays 0 at both ends of the recording.
Placer::Placer(const std::vector<_SpeechPiece> &pieces) : m_pieces(pieces)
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
            // Negative values are rewards. A gap of 0.06 s gives 0.25 * 0.6 - 1.5 * 0.2 = -0.15,
            // one of 0.3 s gives -1.5, and from 1.3 s on the value stays at -1.8.
            m_bound[i] = kCutCost * std::max(0.0, 1.0 - gap / kShortPause) -
                         kGapReward * std::min(gap, kClearPause) / kClearPause -
                         kLongGapReward * std::min(std::max(0.0, gap - kClearPause), 1.0);
        } else {
            m_bound[i] = kCutCost + kCutLoudCost * pieces[i].cut;
        }
    }
}

// Finds the cheapest spans from line lengths alone, where units * rate is the speech a line should
// take, in frames. Units and rate must be above zero, since the code divides by the units and
// takes the logarithm of the product. Without a result, spans is left empty.
bool Placer::place(const std::vector<double> &units, double rate, const std::vector<_Span> &earlier,
                   std::vector<_Span> &spans, const std::function<bool(double)> &tick, bool &cancelled) const
{
    cancelled = false;
    const int n = static_cast<int>(units.size());
    const int k = static_cast<int>(m_pieces.size());
    spans.clear();
    // Each line needs a piece of its own, so fewer pieces than lines cannot work.
    if (n == 0 || k < n) {
        return false;
    }
    std::vector<int> lo(n), hi(n);
    double cum = 0;
    for (int j = 0; j < n; ++j) {
        cum += units[j];
        // Earlier spans count only when there is one per line; their ends then replace the running
        // estimate and the narrower band applies.
        const bool again = earlier.size() == static_cast<size_t>(n);
        const double expect = again ? m_pre[earlier[j].last + 1] : cum * rate;
        const double band = again ? kNarrowBandFrames : kBandFrames;
        // lo and hi bound the last piece of a line. Entry i of m_pre is reached at the end of
        // piece i - 1, hence the 1 taken off.
        int l = static_cast<int>(std::lower_bound(m_pre.begin(), m_pre.end(), expect - band) -
                                 m_pre.begin()) - 1;
        int h = static_cast<int>(std::upper_bound(m_pre.begin(), m_pre.end(), expect + band) -
                                 m_pre.begin()) - 1;
        l = std::max(l, j);
        if (j > 0) {
            l = std::max(l, lo[j - 1]);
        }
        h = std::min(h, k - n + j);
        // The last line's row must reach the final piece, because the result and the trace back
        // are read from there.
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
    // Only the costs of the previous line are kept; the way back is kept for
    // every line, as offsets into one table.
    std::vector<size_t> row(n + 1, 0);
    for (int j = 0; j < n; ++j) {
        row[j + 1] = row[j] + static_cast<size_t>(hi[j] - lo[j] + 1);
    }
    // An entry of 0 or more is the first piece of a line ending here, -1 means this piece is
    // unused after the line, and -2 means no way leads here.
    std::vector<int> back(row[n], -2);
    std::vector<double> prevCost, cost;
    // Lengths are whole frames: their logarithms come from a table.
    double longest = 0;
    for (int j = 0; j < n; ++j) {
        longest = std::max(longest, 3.0 * units[j] * rate + 150.0);
    }
    std::vector<double> logLen(static_cast<size_t>(std::min(longest, m_pre.back()) + 2.0));
    for (size_t i = 1; i < logLen.size(); ++i) {
        logLen[i] = std::log(static_cast<double>(i));
    }
    // A single piece longer than the table covers is still allowed, so its logarithm is computed
    // directly.
    auto logOf = [&](double len) {
        const size_t i = static_cast<size_t>(len);
        return i < logLen.size() ? logLen[i] : std::log(len);
    };
    for (int j = 0; j < n; ++j) {
        const double want = units[j] * rate;
        const double logWant = std::log(want);
        // Short lines may stray further from their expected length. Taking double the length costs
        // about 2 for 3 units (variance 0.12) but about 8 for 30 units (variance 0.03).
        const double var = 0.02 + 0.3 / units[j];
        const double maxLen = 3.0 * want + 150.0;
        const bool lastLine = j == n - 1;
        std::vector<double> &f = cost;
        int *bk = back.data() + row[j];
        f.assign(hi[j] - lo[j] + 1, kInf);
        // Pieces must go upwards, since leaving piece b unused builds on the entry for b - 1 in
        // the same row.
        for (int b = lo[j]; b <= hi[j]; ++b) {
            double best = kInf;
            int from = -2;
            if (b > lo[j]) {
                const double d = (m_pieces[b].end - m_pieces[b].first) * 0.01;
                double skip = lastLine ? kEdgeSkipPerSecond * d : kSkipCost + kSkipPerSecond * d;
                if (bk[b - 1 - lo[j]] >= 0) {
                    // Unused speech right after a line: its start costs
                    // like a line boundary inside speech, and a pause
                    // there earns nothing.
                    skip += std::max(0.0, m_bound[b]);
                }
                best = f[b - 1 - lo[j]] + skip;
                from = -1;
            }
            for (int a = b; a >= 0; --a) {
                const double len = m_pre[b + 1] - m_pre[a];
                // Length only grows as a goes down, so the search can stop here. The test on a
                // lets one overlong piece still form a line.
                if (len > maxLen && a < b) {
                    break;
                }
                double prev;
                if (j == 0) {
                    prev = kEdgeSkipPerSecond * m_pre[a] * 0.01;
                } else {
                    // The previous line must be finished by piece a - 1. Below its range no
                    // smaller a can help, while above it a smaller one still may.
                    if (a - 1 < lo[j - 1]) {
                        break;
                    }
                    if (a - 1 > hi[j - 1]) {
                        continue;
                    }
                    prev = prevCost[a - 1 - lo[j - 1]];
                }
                if (prev == kInf) {
                    continue;
                }
                const double r = logOf(len) - logWant;
                // Length is compared as a ratio, so half and double cost the same. When two lines
                // touch, their common boundary counts twice, once as an end and once as a start.
                const double c = prev + r * r / (2.0 * var) + m_bound[a] + m_bound[b + 1];
                if (c < best) {
                    best = c;
                    from = a;
                }
            }
            f[b - lo[j]] = best;
            bk[b - lo[j]] = from;
        }
        prevCost.swap(cost);
        if (tick && !tick(static_cast<double>(j + 1) / n)) {
            cancelled = true;
            return false;
        }
    }
    // The last entry stands for all lines placed and all pieces used or skipped.
    if (prevCost.back() == kInf) {
        return false;
    }
    spans.assign(n, {0, 0});
    int b = k - 1;
    for (int j = n - 1; j >= 0; --j) {
        const int *bk = back.data() + row[j];
        // Steps back over unused pieces to the line's end. The first entry of a row is never -1,
        // so the walk stays inside it.
        while (bk[b - lo[j]] == -1) {
            --b;
        }
        const int a = bk[b - lo[j]];
        spans[j] = {a, b};
        b = a - 1;
    }
    return true;
}

bool Placer::refine(const std::vector<_Window> &windows, std::vector<_Span> &spans,
                    const std::function<bool(double)> &tick, bool &cancelled) const
{
    cancelled = false;
    const int n = static_cast<int>(windows.size());
    const int k = static_cast<int>(m_pieces.size());
    spans.clear();
    if (n == 0 || k < n) {
        return false;
    }
    // Pieces that may start and end each line: those within its window, or
    // else the one nearest to the coarse boundary.
    auto firstFrom = [&](int frame) {
        return static_cast<int>(std::lower_bound(m_pieces.begin(), m_pieces.end(), frame,
                                                 [](const _SpeechPiece &p, int f) { return p.first < f; }) -
                                m_pieces.begin());
    };
    auto endFrom = [&](int frame) {
        return static_cast<int>(std::lower_bound(m_pieces.begin(), m_pieces.end(), frame,
                                                 [](const _SpeechPiece &p, int f) { return p.end < f; }) -
                                m_pieces.begin());
    };
    // A coarse boundary inside the pause before a piece is as near its
    // start as one on it (and inside the pause after a piece as near its
    // end): the coarse frames are longer, and which side of a pause a
    // boundary found there lies on tells nothing.
    auto pauseBefore = [&](int a) {
        return a > 0 && m_pieces[a].run != m_pieces[a - 1].run ? m_pieces[a - 1].end : m_pieces[a].first;
    };
    auto pauseAfter = [&](int b) {
        return b + 1 < k && m_pieces[b + 1].run != m_pieces[b].run ? m_pieces[b + 1].first : m_pieces[b].end;
    };
    auto off = [](int frame, int lo, int hi) { return frame < lo ? lo - frame : frame > hi ? frame - hi : 0; };
    std::vector<int> aLo(n), aHi(n), bLo(n), bHi(n);
    for (int j = 0; j < n; ++j) {
        const _Window &w = windows[j];
        aLo[j] = firstFrom(w.startLo);
        aHi[j] = firstFrom(w.startHi + 1) - 1;
        if (aHi[j] + 1 < k && pauseBefore(aHi[j] + 1) <= w.startHi) {
            ++aHi[j];
        }
        if (aLo[j] > aHi[j]) {
            const int i = std::min(k - 1, aLo[j]);
            const int before = std::max(0, i - 1);
            aLo[j] = aHi[j] = std::abs(m_pieces[before].first - w.anchorStart) <
                                      std::abs(m_pieces[i].first - w.anchorStart)
                                  ? before
                                  : i;
        }
        bLo[j] = endFrom(w.endLo);
        bHi[j] = endFrom(w.endHi + 1) - 1;
        if (bLo[j] > 0 && bLo[j] <= k && pauseAfter(bLo[j] - 1) >= w.endLo) {
            --bLo[j];
        }
        if (bLo[j] > bHi[j]) {
            const int i = std::min(k - 1, bLo[j]);
            const int before = std::max(0, i - 1);
            bLo[j] = bHi[j] = std::abs(m_pieces[before].end - w.anchorEnd) < std::abs(m_pieces[i].end - w.anchorEnd)
                                  ? before
                                  : i;
        }
        if (aLo[j] > bHi[j]) {
            bHi[j] = std::min(k - 1, aLo[j]);
        }
    }
    std::vector<int> lo(n), hi(n);
    std::vector<size_t> row(n + 1, 0);
    for (int j = 0; j < n; ++j) {
        lo[j] = bLo[j];
        hi[j] = std::max(bHi[j], j + 1 < n ? aHi[j + 1] - 1 : k - 1);
        hi[j] = std::min(hi[j], k - 1);
        lo[j] = std::min(lo[j], hi[j]);
        row[j + 1] = row[j] + static_cast<size_t>(hi[j] - lo[j] + 1);
    }
    std::vector<int> back(row[n], -2);
    std::vector<double> prevCost, cost;
    for (int j = 0; j < n; ++j) {
        const _Window &w = windows[j];
        const double logWant = std::log(std::max(1.0, w.want));
        const bool lastLine = j == n - 1;
        int *bk = back.data() + row[j];
        cost.assign(hi[j] - lo[j] + 1, kInf);
        for (int b = lo[j]; b <= hi[j]; ++b) {
            double best = kInf;
            int from = -2;
            if (b > lo[j]) {
                const double d = (m_pieces[b].end - m_pieces[b].first) * 0.01;
                double skip = lastLine ? kEdgeSkipPerSecond * d : kSkipCost + kSkipPerSecond * d;
                if (bk[b - 1 - lo[j]] >= 0) {
                    skip += std::max(0.0, m_bound[b]);
                }
                best = cost[b - 1 - lo[j]] + skip;
                from = -1;
            }
            if (b >= bLo[j] && b <= bHi[j]) {
                const double endPull = Pull(off(w.anchorEnd, m_pieces[b].end, pauseAfter(b)));
                for (int a = std::min(b, aHi[j]); a >= aLo[j]; --a) {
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
                        prev = prevCost[a - 1 - lo[j - 1]];
                    }
                    if (prev == kInf) {
                        continue;
                    }
                    const double len = std::max(1.0, m_pre[b + 1] - m_pre[a]);
                    const double r = std::log(len) - logWant;
                    const double c = prev + r * r / (2.0 * w.var) + m_bound[a] + m_bound[b + 1] + endPull +
                                     Pull(off(w.anchorStart, pauseBefore(a), m_pieces[a].first));
                    if (c < best) {
                        best = c;
                        from = a;
                    }
                }
            }
            cost[b - lo[j]] = best;
            bk[b - lo[j]] = from;
        }
        prevCost.swap(cost);
        if (tick && !tick(static_cast<double>(j + 1) / n)) {
            cancelled = true;
            return false;
        }
    }
    if (prevCost.empty() || prevCost.back() == kInf) {
        return false;
    }
    spans.assign(n, {0, 0});
    int b = k - 1;
    for (int j = n - 1; j >= 0; --j) {
        const int *bk = back.data() + row[j];
        while (b >= lo[j] && bk[b - lo[j]] == -1) {
            --b;
        }
        if (b < lo[j] || bk[b - lo[j]] < 0) {
            spans.clear();
            return false;
        }
        const int a = bk[b - lo[j]];
        spans[j] = {a, b};
        b = a - 1;
    }
    return true;
}

} // namespace zelvo_engine
