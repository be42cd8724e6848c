#include "lineweigher.h"
#include "framematch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo_engine {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
// Evidence that moves a line after the warping (see LineWeigher::run). Matches are in
// units of the unrelated level (a line's own speech matches at about
// 0.6-0.8), lengths against the recording's pace in the logarithm.
const double kMoveMatch = 0.05;     // onto speech beside it: a match this much better,
const double kMovePace = 0.5;       // ... and a length within this of the pace
const double kExtendMatch = 0.02;   // over speech beside it too: a match at most this much worse,
const double kBetterPace = 0.2;     // ... and a length this much nearer the pace
const double kTrimMatch = 0.02;     // without a stretch beyond a pause: a match this much better,
const double kTrimLevel = 0.03;     // ... no worse than the median line's by more than this,
const double kTrimPace = 0.3;       // ... and a length this much nearer the pace
const double kOwnPart = 0.02;       // over speech beside it that matches the end (start) of its
                                    // synthesis this much better than the line's stretch the whole,
const double kOwnPartLike = 0.5;    // ... at least this speech-like on average,
const double kOwnPartDense = 0.5;   // ... sounding over at least this share of its frames, and
                                    // with as much speech as a line that tells the pace

// The sound frames of [from, to).
std::vector<int> SoundFrames(const std::vector<uint8_t> &sound, int from, int to)
{
    std::vector<int> out;
    for (int t = from; t < to; ++t) {
        if (sound[t]) {
            out.push_back(t);
        }
    }
    return out;
}

// The mean distance (against the unrelated level) along a time warping of
// recorded frames `a` onto synthetic frames `b` with slopes between a half
// and two, every frame of either side counted. With `openEnd` the warping
// may stop anywhere in `b` (within the slopes) and the best such part counts.
double Warp(const std::vector<float> &rec, const std::vector<int> &a, const std::vector<float> &syn,
            const std::vector<int> &b, float invScale, bool openEnd)
{
    const size_t na = a.size(), m = b.size();
    // Rows i-2, i-1 and i of the cost, and the distances of rows i-1 and i
    // (index k: synthetic frame k-1; index 0 is the start).
    std::vector<double> d2(m + 1, kInf), d1(m + 1, kInf), d0(m + 1, kInf);
    std::vector<float> e1(m + 1, 0.0f), e0(m + 1, 0.0f);
    d1[0] = 0;
    for (size_t i = 1; i <= na; ++i) {
        const float *x = &rec[static_cast<size_t>(a[i - 1]) * 12];
        for (size_t k = 1; k <= m; ++k) {
            e0[k] = FrameMatch::distance(x, &syn[static_cast<size_t>(b[k - 1]) * 12]) * invScale;
        }
        d0[0] = kInf;
        for (size_t k = 1; k <= m; ++k) {
            double c = d1[k - 1] + 2 * e0[k];
            if (k >= 2) {
                c = std::min(c, d1[k - 2] + 2 * e0[k - 1] + e0[k]);
            }
            if (i >= 2) {
                c = std::min(c, d2[k - 1] + 2 * e1[k] + e0[k]);
            }
            d0[k] = c;
        }
        std::swap(d2, d1);
        std::swap(d1, d0);
        std::swap(e1, e0);
    }
    if (!openEnd) {
        return d1[m] / static_cast<double>(na + m);
    }
    double best = kInf;
    for (size_t k = (na + 1) / 2; k <= std::min(m, 2 * na); ++k) {
        if (k > 0 && d1[k] < kInf) {
            best = std::min(best, d1[k] / static_cast<double>(na + k));
        }
    }
    return best;
}

// How well a stretch of the recording [from, to) matches the synthesis
// [synFrom, synTo) as a whole: the mean distance along a warping of their
// sound frames (see Warp), so that every frame of either side counts and a
// stretch cannot match by holding a few frames that happen to fit. Infinite
// when the lengths differ by more than the slopes allow.
double StretchMatch(const std::vector<float> &rec, const std::vector<uint8_t> &recSound, int from, int to,
                    const std::vector<float> &syn, const std::vector<uint8_t> &synSound, int synFrom, int synTo,
                    float invScale)
{
    const std::vector<int> a = SoundFrames(recSound, from, to), b = SoundFrames(synSound, synFrom, synTo);
    const size_t na = a.size(), m = b.size();
    if (na == 0 || m == 0 || na > 2 * m || m > 2 * na) {
        return kInf;
    }
    return Warp(rec, a, syn, b, invScale, false);
}

// How well a stretch of the recording [from, to) matches the start of the
// synthesis [synFrom, synTo), or its end with `atEnd`: the best part of it
// that the stretch's length allows (see Warp).
double PartMatch(const std::vector<float> &rec, const std::vector<uint8_t> &recSound, int from, int to,
                 const std::vector<float> &syn, const std::vector<uint8_t> &synSound, int synFrom, int synTo,
                 float invScale, bool atEnd)
{
    std::vector<int> a = SoundFrames(recSound, from, to), b = SoundFrames(synSound, synFrom, synTo);
    if (a.size() < 2 || b.size() < 2) {
        return kInf;
    }
    if (atEnd) {
        std::reverse(a.begin(), a.end());
        std::reverse(b.begin(), b.end());
    }
    return Warp(rec, a, syn, b, invScale, true);
}


// A line's stretch cut at its pauses longer than one between
// words: the end of its first piece and the start of the next,
// the end of the piece before its last and the start of the last
// (all -1 when it holds no such pause).
struct Cuts {
    int firstEnd = -1, second = -1, beforeLast = -1, lastStart = -1;
};

Cuts CutsOf(const std::vector<uint8_t> &sound, int a, int b)
{
    Cuts c;
    int quiet = 0, lastSound = -1;
    for (int t = a; t < b; ++t) {
        if (!sound[t]) {
            ++quiet;
            continue;
        }
        if (quiet >= CoarseAligner::kLongPauseFrames && lastSound >= 0) {
            if (c.second < 0) {
                c.firstEnd = lastSound + 1;
                c.second = t;
            }
            c.beforeLast = lastSound + 1;
            c.lastStart = t;
        }
        quiet = 0;
        lastSound = t;
    }
    return c;
}

// The piece of a neighbour's stretch that a line takes, and the rest
// that the neighbour keeps.
struct Take {
    int holder = -1;
    int piece[2] = {0, 0};
    int rest[2] = {0, 0};
};

} // namespace

void LineWeigher::weigh(const _Signals &in, std::vector<int> &first, std::vector<int> &last)
{
    LineWeigher weigher(in, first, last);
    if (weigher.measure()) {
        weigher.run();
    }
}

LineWeigher::LineWeigher(const _Signals &in, std::vector<int> &first, std::vector<int> &last)
    : m_in(in), m_first(first), m_last(last), m_n(static_cast<int>(first.size())), m_inGap(in.recSound.size(), 1),
      m_synFrames(m_n, 0)
{
    for (int j = 0; j < m_n; ++j) {
        if (m_first[j] >= 0) {
            std::fill(m_inGap.begin() + m_first[j], m_inGap.begin() + m_last[j] + 1, 0);
        }
    }
    m_invScale = 1.0f / FrameMatch::unrelatedLevel(m_in.rec, m_in.recSound, m_in.syn, m_in.synSound);
}

bool LineWeigher::measure()
{
    std::vector<double> ratios, whole;
    for (int j = 0; j < m_n; ++j) {
        for (int f = m_in.lineFirst[j]; f < m_in.lineFirst[j + 1]; ++f) {
            m_synFrames[j] += m_in.synSound[f];
        }
        if (m_first[j] < 0 || m_synFrames[j] == 0) {
            continue;
        }
        const int got = soundIn(m_first[j], m_last[j] + 1);
        if (got > 0) {
            ratios.push_back(std::log(static_cast<double>(got) / m_synFrames[j]));
        }
        const double w = StretchMatch(m_in.rec, m_in.recSound, m_first[j], m_last[j] + 1, m_in.syn, m_in.synSound,
                                      m_in.lineFirst[j], m_in.lineFirst[j + 1], m_invScale);
        if (w < kInf) {
            whole.push_back(w);
        }
    }
    if (ratios.empty()) {
        return false;
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    m_pace = ratios[ratios.size() / 2];
    std::nth_element(whole.begin(), whole.begin() + whole.size() / 2, whole.end());
    m_level = whole.empty() ? kInf : whole[whole.size() / 2];
    return true;
}

int LineWeigher::soundIn(int a, int b) const
{
    int c = 0;
    for (int t = a; t < b; ++t) {
        c += m_in.recSound[t];
    }
    return c;
}

double LineWeigher::offPace(int j, int a, int b) const
{
    return std::abs(std::log(std::max(1, soundIn(a, b)) / static_cast<double>(std::max(1, m_synFrames[j]))) -
                    m_pace);
}

double LineWeigher::match(int j, int a, int b) const
{
    return StretchMatch(m_in.rec, m_in.recSound, a, b, m_in.syn, m_in.synSound, m_in.lineFirst[j],
                        m_in.lineFirst[j + 1], m_invScale);
}

void LineWeigher::setGap(int a, int b, uint8_t v)
{
    std::fill(m_inGap.begin() + a, m_inGap.begin() + b, v);
}

// The piece of a spoken line's stretch on the side of line j
// beyond its nearest long pause, for line j to take: speech the
// warping gave the wrong one of two neighbours (a line on an aside
// while the next takes the line's own speech with its own, or a
// line left without speech while the one before takes its speech)
// goes back this way. The piece must match j's synthesis better
// than `than[k]` and fit the pace; with `keep`, the holder must
// match the rest of its stretch no worse than the whole.
bool LineWeigher::takePiece(int j, const int holders[2], const double than[2], bool keep)
{
    Take take;
    double best = kInf;
    for (int k = 0; k < 2; ++k) {
        const int holder = holders[k];
        if (holder < 0 || !(than[k] < kInf)) {
            continue;
        }
        const Cuts c = CutsOf(m_in.recSound, m_first[holder], m_last[holder] + 1);
        if (c.second < 0) {
            continue;
        }
        const bool before = holder < j;
        Take t;
        t.holder = holder;
        t.piece[0] = before ? c.lastStart : m_first[holder];
        t.piece[1] = before ? m_last[holder] + 1 : c.firstEnd;
        t.rest[0] = before ? m_first[holder] : c.second;
        t.rest[1] = before ? c.beforeLast : m_last[holder] + 1;
        if (offPace(j, t.piece[0], t.piece[1]) >= kMovePace) {
            continue;
        }
        const double there = match(j, t.piece[0], t.piece[1]);
        if (!(there < std::min(best, than[k]))) {
            continue;
        }
        if (keep) {
            const double whole = match(holder, m_first[holder], m_last[holder] + 1);
            if (!(whole < kInf) || match(holder, t.rest[0], t.rest[1]) > whole) {
                continue;
            }
        }
        best = there;
        take = t;
    }
    if (take.holder < 0) {
        return false;
    }
    m_first[take.holder] = take.rest[0];
    m_last[take.holder] = take.rest[1] - 1;
    m_first[j] = take.piece[0];
    m_last[j] = take.piece[1] - 1;
    return true;
}

void LineWeigher::run()
{
    int prevEnd = 0;   // frame after the last spoken line before j
    int prevLine = -1; // that line
    for (int j = 0; j < m_n; ++j) {
        int nextLine = -1, nextFirst = static_cast<int>(m_inGap.size());
        for (int k = j + 1; k < m_n; ++k) {
            if (m_first[k] >= 0) {
                nextLine = k;
                nextFirst = m_first[k];
                break;
            }
        }
        if (m_first[j] < 0) {
            if (placeUnspoken(j, prevLine, nextLine)) {
                prevEnd = m_last[j] + 1;
                prevLine = j;
            }
            continue;
        }
        const int gave = giveToNeighbour(j, prevLine, nextLine);
        if (gave >= 0) {
            if (gave == prevLine) {
                prevEnd = m_last[gave] + 1;
            }
            continue;
        }
        weighSpoken(j, prevEnd, nextFirst, prevLine, nextLine);
        prevEnd = m_last[j] + 1;
        prevLine = j;
    }
}

// A spoken line whose stretch runs on from a neighbour's (less of a pause
// between them than a long one) gives it to the neighbour when the
// neighbour's synthesis matches both stretches together about as well as
// its own, at a length that fits the pace, and clearly better than the
// line's own synthesis matches its stretch: a line never spoken took the
// end (or start) of the neighbour's speech, where the neighbour left the
// end of its synthesis or the speaker is slower than the synthesiser.
// Returns the neighbour it gave its stretch to, or -1.
int LineWeigher::giveToNeighbour(int j, int prevLine, int nextLine)
{
    const int a = m_first[j], b = m_last[j] + 1;
    const double own = match(j, a, b);
    if (!(own < kInf)) {
        return -1;
    }
    int to = -1;
    double best = 0;
    for (const int h : {prevLine, nextLine}) {
        if (h < 0) {
            continue;
        }
        const int pause = h < j ? a - m_last[h] - 1 : m_first[h] - b;
        const int ha = m_first[h], hb = m_last[h] + 1;
        const int ua = std::min(a, ha), ub = std::max(b, hb);
        if (pause >= CoarseAligner::kLongPauseFrames || offPace(h, ua, ub) >= kMovePace) {
            continue;
        }
        const double theirs = match(h, ha, hb), both = match(h, ua, ub);
        if (both <= theirs + kExtendMatch && both <= own - kMoveMatch && own - both > best) {
            best = own - both;
            to = h;
        }
    }
    if (to < 0) {
        return -1;
    }
    m_first[to] = std::min(a, m_first[to]);
    m_last[to] = std::max(b - 1, m_last[to]);
    setGap(m_first[to], m_last[to] + 1, 0);
    m_first[j] = -1;
    m_last[j] = -1;
    return to;
}

// A line without speech takes the piece of a neighbour's
// stretch that matches it as well as the recording's lines
// match theirs, and clearly better than the neighbour
// matches its whole stretch.
bool LineWeigher::placeUnspoken(int j, int prevLine, int nextLine)
{
    const int holders[2] = {prevLine, nextLine};
    double than[2] = {kInf, kInf};
    for (int k = 0; k < 2; ++k) {
        if (holders[k] >= 0) {
            than[k] = std::min(match(holders[k], m_first[holders[k]], m_last[holders[k]] + 1) - kMoveMatch,
                               m_level + kTrimLevel);
        }
    }
    return takePiece(j, holders, than, false);
}

void LineWeigher::weighSpoken(int j, int prevEnd, int nextFirst, int prevLine, int nextLine)
{
    // The speech left between the lines before and after it.
    int side[2][2] = {{-1, -1}, {-1, -1}};
    for (int k = 0; k < 2; ++k) {
        const int from = k == 0 ? prevEnd : m_last[j] + 1;
        const int to = k == 0 ? m_first[j] : nextFirst;
        for (int t = from; t < to; ++t) {
            if (m_in.recSound[t] && m_inGap[t]) {
                side[k][0] = side[k][0] < 0 ? t : side[k][0];
                side[k][1] = t + 1;
            }
        }
    }
    const double now = match(j, m_first[j], m_last[j] + 1);
    const double offNow = offPace(j, m_first[j], m_last[j] + 1);
    if (moveOntoSide(j, side, now) || takeFromNeighbour(j, side, now, prevLine, nextLine) ||
        reachOverSide(j, side, now, offNow)) {
        return;
    }
    trimAtPause(j, now, offNow);
}

// Onto the speech beside it.
bool LineWeigher::moveOntoSide(int j, const int side[2][2], double now)
{
    double best = now - kMoveMatch;
    int to = -1;
    for (int k = 0; k < 2; ++k) {
        if (side[k][0] >= 0 && offPace(j, side[k][0], side[k][1]) < kMovePace) {
            const double there = match(j, side[k][0], side[k][1]);
            if (there < best) {
                best = there;
                to = k;
            }
        }
    }
    if (to < 0) {
        return false;
    }
    setGap(m_first[j], m_last[j] + 1, 1);
    m_first[j] = side[to][0];
    m_last[j] = side[to][1] - 1;
    setGap(m_first[j], m_last[j] + 1, 0);
    return true;
}

// Onto the piece of a neighbour's stretch beside it, where no
// speech lies between them.
bool LineWeigher::takeFromNeighbour(int j, const int side[2][2], double now, int prevLine, int nextLine)
{
    const double best = now - kMoveMatch;
    const int holders[2] = {side[0][0] < 0 ? prevLine : -1, side[1][0] < 0 ? nextLine : -1};
    const double than[2] = {best, best};
    const int was[2] = {m_first[j], m_last[j] + 1};
    if (!takePiece(j, holders, than, true)) {
        return false;
    }
    setGap(was[0], was[1], 1);
    setGap(m_first[j], m_last[j] + 1, 0);
    return true;
}

// Over the speech beside it as well.
bool LineWeigher::reachOverSide(int j, const int side[2][2], double now, double offNow)
{
    double best = now + kExtendMatch;
    int to = -1;
    for (int k = 0; k < 2; ++k) {
        if (side[k][0] < 0) {
            continue;
        }
        const int a = std::min(side[k][0], m_first[j]), b = std::max(side[k][1], m_last[j] + 1);
        if (offPace(j, a, b) < offNow - kBetterPace) {
            const double there = match(j, a, b);
            if (there <= best) {
                best = there;
                to = k;
            }
        }
    }
    if (to < 0 && now < kInf) {
        to = ownPartBeside(j, side, now);
    }
    if (to < 0) {
        return false;
    }
    m_first[j] = std::min(side[to][0], m_first[j]);
    m_last[j] = std::max(side[to][1] - 1, m_last[j]);
    setGap(m_first[j], m_last[j] + 1, 0);
    return true;
}

// Over speech beside it that matches the end of its synthesis
// (or the start, before it) better than its own stretch matches
// the whole: where the synthesis is much shorter than the
// speech (a slow reader, letters spelled one by one, words the
// voice runs together) the length tells nothing, and a part
// of the line said after a long pause is left to the gap.
// Speech without text matches the line's end hardly better
// than the line as a whole; noise and sparse sound are not
// taken.
int LineWeigher::ownPartBeside(int j, const int side[2][2], double now) const
{
    int to = -1;
    double bestPart = now - kOwnPart;
    for (int k = 0; k < 2; ++k) {
        if (side[k][0] < 0) {
            continue;
        }
        double like = 0;
        int count = 0;
        for (int t = side[k][0]; t < side[k][1]; ++t) {
            if (m_in.recSound[t]) {
                like += m_in.speechLike[t];
                ++count;
            }
        }
        if (count < CoarseAligner::kStretchLineFrames || like < kOwnPartLike * count ||
            count < kOwnPartDense * (side[k][1] - side[k][0])) {
            continue;
        }
        const double part = PartMatch(m_in.rec, m_in.recSound, side[k][0], side[k][1], m_in.syn, m_in.synSound,
                                      m_in.lineFirst[j], m_in.lineFirst[j + 1], m_invScale, k == 1);
        if (part < kInf && part <= bestPart) {
            bestPart = part;
            to = k;
        }
    }
    return to;
}

// Without its first or last stretch beyond a pause longer
// than one between words: a line that matches as well as the
// recording's lines do once the stretch is left out.
void LineWeigher::trimAtPause(int j, double now, double offNow)
{
    const Cuts cuts = CutsOf(m_in.recSound, m_first[j], m_last[j] + 1);
    const int second = cuts.second, beforeLast = cuts.beforeLast;
    if (second < 0) {
        return;
    }
    double best = std::min(now - kTrimMatch, m_level + kTrimLevel);
    int cut = -1;
    for (int k = 0; k < 2; ++k) {
        const int a = k == 0 ? second : m_first[j], b = k == 0 ? m_last[j] + 1 : beforeLast;
        if (offPace(j, a, b) < offNow - kTrimPace) {
            const double there = match(j, a, b);
            if (there <= best) {
                best = there;
                cut = k;
            }
        }
    }
    if (cut == 0) {
        setGap(m_first[j], second, 1);
        m_first[j] = second;
    } else if (cut == 1) {
        setGap(beforeLast, m_last[j] + 1, 1);
        m_last[j] = beforeLast - 1;
    }
}

} // namespace zelvo_engine
