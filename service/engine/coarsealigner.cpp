#include "coarsealigner.h"
#include "cepstra.h"
#include "framematch.h"
#include "lineweigher.h"
#include "speakermap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo_engine {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
// The band of states kept around the best one, in synthetic frames: more
// behind it than ahead, since speech without text holds the right way in a
// gap while ways through wrong lines move on (and look better meanwhile).
const int kBandBehind = 420;        // 17 s
const int kBandAhead = 180;         // 7 s
const int kSegmentFrames = 1024;    // the way back is kept for 41 s at a time
// Costs of a frame, against the typical distance of two speech frames that
// do not belong together (1).
const float kBothQuiet = 0.1f;      // a pause against a pause
const float kPauseInLine = 0.35f;   // a pause of the speaker inside a line
const float kQuietMismatch = 1.5f;  // synthetic speech moving on over a pause
const float kSynthPause = 0.7f;     // a pause of the synthesiser over speech
const float kGapQuiet = 0.05f;      // a pause between lines
const float kAside = 0.9f;          // speech between lines that no line takes,
const float kAsideOnce = 4.0f;      // ... and once for each stretch of it after a pause longer
                                    // than one between words: speech that matches a line's
                                    // synthesis badly (another voice than the synthesiser's) still
                                    // belongs to a line, unless much of it is left over; an aside
                                    // of several words pays once, not once a word
const float kSkipLine = 1.0f;       // a line left without speech, per synthetic frame
const float kSkipLineOnce = 3.0f;   // ... and once (every line should take some speech; more, and a
                                    // never-spoken short line takes the end of its neighbour)
// A line whose transcript holds words that were not said (a sentence the
// speaker left out, a note of the transcriber's): the warping may leave the
// rest of its synthesis from a frame on, for the cost of skipping those
// frames and once more. Only once the line has matched half its synthesis
// (at least kExitHead frames), and only where at least kExitTail frames are
// left (less is passed over at the fastest slope anyway): a line never
// spoken should not take the start of a neighbour's speech this way.
const int kExitHead = 10;
const double kExitShare = 0.5;
const int kExitTail = 10;
const float kExitOnce = 6.0f;
const float kStaySpeech = 0.25f;    // speech held on one synthetic frame (else an aside would be)
const float kEdgeQuiet = 0.05f;     // sound at the edges that does not sound like speech
const float kAsideTouch = 4.0f;     // speech between lines right after or before a line's speech,
const int kTouchFrames = 5;         // ... with less of a pause between them than this (frames);
                                    // at the edges as far as it sounds like speech (the first
                                    // line's start and the last one's end are not left to them)
// Every way through the lines passes each synthetic frame once, matched or
// skipped; a reward for each lets the band follow the path that moves on
// rather than one that waits, and changes no way's order against another.
const double kProgress = 0.9;
// A line that follows the one before inside speech that runs on, with no
// pause frame around the change: most lines start after a pause, so a
// line's speech left to the gap before it should not push the line into
// the start of the next one's.
const float kRunOnChange = 2.0f;
// A pause of the speaker held inside a line costs more once it lasts
// longer than a pause between words: most long pauses lie between lines,
// and a line that reaches over one tends to take the speech beyond it
// (speech without text, or the next line's start).
const float kLongPause = 0.4f;      // per frame beyond CoarseAligner::kLongPauseFrames
// Bounds of the stretch of the synthesis to the speaker's pace, and the
// least change of pace that is worth one more warping.
const double kFastestStretch = 0.7;
const double kSlowestStretch = 1.8;
const double kLeastStretch = 0.1;
const int kStretchLines = 10;       // lines on each side that tell a line's pace
const int kAgreeFrames = 3;         // two warpings agree on a line within this
// A real voice differs from the synthesiser's in every cepstrum, much
// more than the synthesiser differs from itself: after a first pass the
// recording's cepstra are mapped onto the synthesiser's along the frames it
// matched, and the pass runs again on them; twice, since the second pass
// matches more of the speech to its own line (see SpeakerMap).
const int kAdaptRounds = 2;
// The best way through the lines: for each recording frame, the synthetic
// frame it is matched to, or -1 - j while in the gap before line j. The way
// back is freed on return; `path` is left as it was when there is no way
// (or the pass is cancelled).
bool Walk(const _Signals &in, std::vector<int> &path, const std::function<bool(double)> &tick,
          bool &cancelled)
{
    const std::vector<float> &rec = in.rec;
    const std::vector<uint8_t> &sound = in.recSound;
    const std::vector<float> &speechLike = in.speechLike;
    const std::vector<float> &syn = in.syn;
    const std::vector<uint8_t> &synSound = in.synSound;
    const std::vector<int> &lineFirst = in.lineFirst;
    const int n = static_cast<int>(lineFirst.size()) - 1;
    const int T = static_cast<int>(sound.size());
    const float invScale = 1.0f / FrameMatch::unrelatedLevel(rec, sound, syn, synSound);

    // States: the gap before each line (and after the last), and every
    // synthetic frame of each line.
    std::vector<int> gapAt(n + 1);
    std::vector<int> stateLine;   // line of a state; -1 - j for gap j
    std::vector<int> stateFrame;  // synthetic frame of a line state
    for (int j = 0; j <= n; ++j) {
        gapAt[j] = static_cast<int>(stateLine.size());
        stateLine.push_back(-1 - j);
        stateFrame.push_back(-1);
        if (j < n) {
            for (int f = lineFirst[j]; f < lineFirst[j + 1]; ++f) {
                stateLine.push_back(j);
                stateFrame.push_back(f);
            }
        }
    }
    const int S = static_cast<int>(stateLine.size());
    std::vector<double> skipCost(n);
    for (int j = 0; j < n; ++j) {
        skipCost[j] = kSkipLineOnce + (kSkipLine - kProgress) * (lineFirst[j + 1] - lineFirst[j]);
    }

    // The way back: two bits per state of each frame's band. Held for one
    // segment of kSegmentFrames frames at a time: the search keeps the
    // state it starts each segment from, and on the way back runs each
    // segment again, last first, to find its moves. A long recording's
    // table is then as small as a minute's, for one more pass of work.
    std::vector<uint8_t> codes;
    std::vector<int64_t> rowAt(kSegmentFrames + 1, 0);
    std::vector<int> rowLo(kSegmentFrames, 0);
    std::vector<double> P(S, kInf), C(S, kInf);
    // Where a line's last frame was reached by leaving the rest of its
    // synthesis: for each frame of the segment, from exitRow[t] on, the
    // state (above the frame's lowest) and how many states back the line
    // was left.
    std::vector<uint32_t> exitRow(kSegmentFrames + 1, 0);
    std::vector<std::pair<uint16_t, uint16_t>> exits;
    std::vector<int> exitAfter(n, 0); // first state of each line it may be left from
    for (int j = 0; j < n; ++j) {
        const int len = lineFirst[j + 1] - lineFirst[j];
        exitAfter[j] = gapAt[j] + 1 + std::max(kExitHead, static_cast<int>(len * kExitShare));
    }
    // For a gap state on its best way: the last frame of speech it took, or
    // -1 - the frame it was entered at while it took none yet.
    std::vector<int> PM(S, 0), CM(S, 0);
    P[0] = 0;
    int loPrev = 0, hiPrev = 0;     // band of the previous frame (after trimming)
    int loOld = 0, hiOld = -1;      // values left in C from two frames back
    int64_t bits = 0;               // of the segment's way back
    int quietRun = 0;               // frames of the recording's pause up to t
    int rowFirst = 0;               // the segment's first frame, while its way back is kept
    bool keepCodes = false;
    // One frame of the search: the costs of frame t in P from those of
    // t - 1, and the frame's moves in the way back when it is kept. False
    // when no state of the band can be reached.
    auto frame = [&](int t) {
        int lo = loPrev;
        int hi = std::min(S - 1, hiPrev + 2);
        {
            // A line may be skipped from the last gap in the band.
            int s = hiPrev;
            while (s >= loPrev && stateLine[s] >= 0) {
                --s;
            }
            if (s >= loPrev) {
                const int j = -1 - stateLine[s];
                if (j < n) {
                    hi = std::max(hi, gapAt[j + 1]);
                }
            }
        }
        for (int s = loOld; s <= hiOld; ++s) {
            C[s] = kInf;
        }
        const int row = t - rowFirst;
        if (keepCodes) {
            rowLo[row] = lo;
            const size_t need = static_cast<size_t>((bits + 2LL * (hi - lo + 1) + 7) / 8 + 1);
            if (codes.size() < need) {
                codes.resize(std::max(need, codes.size() * 3 / 2), 0);
            }
            rowAt[row] = bits;
            exitRow[row] = static_cast<uint32_t>(exits.size());
        }
        const bool recSound = sound[t] != 0;
        const float *x = &rec[static_cast<size_t>(t) * 12];
        const float edgeCost = recSound ? kEdgeQuiet + (kAside - kEdgeQuiet) * speechLike[t] : kGapQuiet;
        const float gapCost = recSound ? kAside : kGapQuiet;
        // Speech without text is mostly set off from the lines by a pause:
        // an aside that starts right after a line's speech ends, or ends
        // right before the next line's starts, costs more.
        const float touchEnd = recSound ? kAsideTouch : 0.0f;
        auto touchStart = [&](int gap) {
            return PM[gap] >= 0 && t - PM[gap] <= kTouchFrames ? kAsideTouch : 0.0f;
        };
        const float runOn =
            recSound && t > 0 && sound[t - 1] && t + 1 < T && sound[t + 1] ? kRunOnChange : 0.0f;
        if (recSound) {
            quietRun = 0;
        } else {
            ++quietRun;
        }
        const float longPause = quietRun > CoarseAligner::kLongPauseFrames ? kLongPause : 0.0f;
        double best = kInf;
        int bestAt = lo;
        // The cheapest state of the line being visited to leave it from, on
        // the previous frame, less the cost of skipping up to it.
        int exitLine = -1;
        double exitBest = kInf;
        int exitFrom = -1;
        for (int s = lo; s <= hi; ++s) {
            double c = kInf;
            int code = 0;
            const int line = stateLine[s];
            if (line < 0) {
                const int j = -1 - line;
                const float g = (j == 0 || j == n) ? edgeCost : gapCost;
                c = P[s];
                if (j > 0) {
                    const float touch = j < n ? touchEnd : touchEnd * speechLike[t];
                    if (P[s - 1] + touch < c) {
                        c = P[s - 1] + touch;
                        code = 1;
                    }
                    if (stateLine[s - 2] == j - 1 && P[s - 2] - kProgress + touch < c) {
                        c = P[s - 2] - kProgress + touch;
                        code = 2;
                    }
                    const double k = P[gapAt[j - 1]] + skipCost[j - 1];
                    if (k < c) {
                        c = k;
                        code = 3;
                    }
                }
                int mark = code == 0 ? PM[s] : code == 3 ? PM[gapAt[j - 1]] : -1 - t;
                if (recSound) {
                    if (code == 0 && mark < 0 && j > 0 && t - (-1 - mark) < kTouchFrames) {
                        c += j < n ? kAsideTouch : kAsideTouch * speechLike[t];
                    }
                    if (j > 0 && j < n && (mark < 0 || t - mark > CoarseAligner::kLongPauseFrames)) {
                        c += kAsideOnce;
                    }
                    mark = t;
                }
                CM[s] = mark;
                c += g;
            } else {
                const int f = stateFrame[s];
                const bool synSoundF = synSound[f] != 0;
                float dStay, dMove;
                if (recSound && synSoundF) {
                    dMove = FrameMatch::distance(x, &syn[static_cast<size_t>(f) * 12]) * invScale;
                    dStay = dMove + kStaySpeech;
                } else if (recSound) {
                    // Held on a pause of the synthesiser, speech costs
                    // more than speech between lines.
                    dMove = kSynthPause;
                    dStay = kAside + kStaySpeech;
                } else if (synSoundF) {
                    dStay = kPauseInLine + longPause;
                    dMove = kQuietMismatch + longPause;
                } else {
                    dStay = dMove = kBothQuiet + longPause;
                }
                c = P[s] + dStay;
                const double a1 =
                    P[s - 1] + 2 * dMove - kProgress + (stateLine[s - 1] < 0 ? touchStart(s - 1) * (line > 0 ? 1.0f : speechLike[t]) : 0.0f);
                if (a1 < c) {
                    c = a1;
                    code = 1;
                }
                if (s >= 2) {
                    // From two states back: a synthetic frame passed over,
                    // or straight on from the end of the line before.
                    const bool fromLine = stateLine[s - 1] < 0;
                    const double a2 = P[s - 2] +
                                      (fromLine ? 2 * dMove - kProgress + runOn : 3 * dMove - 2 * kProgress) +
                                      (!fromLine && stateLine[s - 2] < 0 ? touchStart(s - 2) * (line > 0 ? 1.0f : speechLike[t]) : 0.0f);
                    if (a2 < c && (stateLine[s - 2] >= 0 || !fromLine)) {
                        c = a2;
                        code = 2;
                    }
                }
                if (line != exitLine) {
                    exitLine = line;
                    exitBest = kInf;
                    exitFrom = -1;
                }
                const int from = s - kExitTail;
                if (from >= exitAfter[line] && P[from] - (kSkipLine - kProgress) * from < exitBest) {
                    exitBest = P[from] - (kSkipLine - kProgress) * from;
                    exitFrom = from;
                }
                if (stateLine[s + 1] < 0 && exitFrom >= 0 && s - lo <= 0xffff && s - exitFrom <= 0xffff) {
                    // The line's last frame, the frames after exitFrom skipped.
                    const double a3 = exitBest + (kSkipLine - kProgress) * (s - 1) + kExitOnce + 2 * dMove - kProgress;
                    if (a3 < c) {
                        c = a3;
                        code = 3;
                        if (keepCodes) {
                            exits.push_back({static_cast<uint16_t>(s - lo), static_cast<uint16_t>(s - exitFrom)});
                        }
                    }
                }
            }
            C[s] = c;
            if (keepCodes) {
                const int64_t at = bits + 2LL * (s - lo);
                codes[static_cast<size_t>(at >> 3)] |= static_cast<uint8_t>(code << (at & 7));
            }
            if (c < best) {
                best = c;
                bestAt = s;
            }
        }
        if (keepCodes) {
            bits += 2LL * (hi - lo + 1);
        }
        if (best == kInf) {
            return false;
        }
        // Keep the band around the best state.
        const int keepLo = std::max(lo, bestAt - kBandBehind);
        const int keepHi = std::min(hi, bestAt + kBandAhead);
        for (int s = lo; s < keepLo; ++s) {
            C[s] = kInf;
        }
        for (int s = keepHi + 1; s <= hi; ++s) {
            C[s] = kInf;
        }
        loOld = loPrev;
        hiOld = hiPrev;
        // C now holds frame t; the old P (frame t-1) becomes the next C.
        std::swap(P, C);
        PM.swap(CM);
        loOld = std::min(loOld, lo);
        hiOld = std::max(hiOld, hi);
        loPrev = keepLo;
        hiPrev = keepHi;
        return true;
    };

    // The state each segment starts from: the band of the frame before it,
    // its costs and its gap marks, and the pause up to it. Outside the band
    // every cost is infinite, and no mark outside it is read. Whatever else
    // one frame hands on to the next must be kept here too, or the way back
    // is not the way the search found.
    const int segments = (T + kSegmentFrames - 1) / kSegmentFrames;
    std::vector<int> startLo(segments), startHi(segments), startQuiet(segments);
    std::vector<size_t> startAt(segments + 1, 0);
    std::vector<double> startP;
    std::vector<int> startPM;
    // Costs are finite only within [touchLo, touchHi]: the bands since the
    // search began or was last set back.
    int touchLo = 0, touchHi = 0;
    auto part = [&](double f) { return !tick || tick(f); };
    for (int t = 0; t < T; ++t) {
        if (t % kSegmentFrames == 0) {
            const int k = t / kSegmentFrames;
            startLo[k] = loPrev;
            startHi[k] = hiPrev;
            startQuiet[k] = quietRun;
            startP.insert(startP.end(), P.begin() + loPrev, P.begin() + hiPrev + 1);
            startPM.insert(startPM.end(), PM.begin() + loPrev, PM.begin() + hiPrev + 1);
            startAt[k + 1] = startP.size();
        }
        if (!frame(t)) {
            return false;
        }
        touchLo = std::min(touchLo, loOld);
        touchHi = std::max(touchHi, hiOld);
        if (t % 2048 == 2047 && !part(0.5 * t / T)) {
            cancelled = true;
            return false;
        }
    }
    // The path ends after the last line (or on its last frame).
    int s = gapAt[n];
    if (!(P[s] < kInf) && !(P[s - 1] < kInf)) {
        return false;
    }
    if (P[s - 1] < P[s] && stateLine[s - 1] >= 0) {
        s = s - 1;
    }
    std::vector<int> way(T, 0);
    keepCodes = true;
    for (int k = segments - 1; k >= 0; --k) {
        // Set the search back to the start of the segment and run it again,
        // keeping its way back.
        std::fill(P.begin() + touchLo, P.begin() + touchHi + 1, kInf);
        std::fill(C.begin() + touchLo, C.begin() + touchHi + 1, kInf);
        loPrev = startLo[k];
        hiPrev = startHi[k];
        quietRun = startQuiet[k];
        std::copy(startP.begin() + startAt[k], startP.begin() + startAt[k + 1], P.begin() + loPrev);
        std::copy(startPM.begin() + startAt[k], startPM.begin() + startAt[k + 1], PM.begin() + loPrev);
        loOld = 0;
        hiOld = -1;
        touchLo = loPrev;
        touchHi = hiPrev;
        rowFirst = k * kSegmentFrames;
        const int rowEnd = std::min(T, rowFirst + kSegmentFrames);
        bits = 0;
        std::fill(codes.begin(), codes.end(), 0);
        exits.clear();
        for (int t = rowFirst; t < rowEnd; ++t) {
            frame(t);
            touchLo = std::min(touchLo, loOld);
            touchHi = std::max(touchHi, hiOld);
        }
        rowAt[rowEnd - rowFirst] = bits;
        exitRow[rowEnd - rowFirst] = static_cast<uint32_t>(exits.size());
        // Run again, the segment must end where the search went on from it;
        // a way back that does not would be another way than the one found.
        if (k + 1 < segments &&
            (loPrev != startLo[k + 1] || hiPrev != startHi[k + 1] || quietRun != startQuiet[k + 1] ||
             !std::equal(startP.begin() + startAt[k + 1], startP.begin() + startAt[k + 2], P.begin() + loPrev) ||
             !std::equal(startPM.begin() + startAt[k + 1], startPM.begin() + startAt[k + 2], PM.begin() + loPrev))) {
            return false;
        }
        for (int t = rowEnd - 1; t >= rowFirst; --t) {
            const int row = t - rowFirst;
            const int64_t at = rowAt[row] + 2LL * (s - rowLo[row]);
            const int code = (codes[static_cast<size_t>(at >> 3)] >> (at & 7)) & 3;
            const int line = stateLine[s];
            way[t] = line >= 0 ? stateFrame[s] : line;
            if (code == 1) {
                s -= 1;
            } else if (code == 2) {
                s -= 2;
            } else if (code == 3 && line < 0) {
                s = gapAt[-1 - line - 1];
            } else if (code == 3) {
                const uint16_t at = static_cast<uint16_t>(s - rowLo[row]);
                const auto end = exits.begin() + exitRow[row + 1];
                const auto e = std::lower_bound(exits.begin() + exitRow[row], end, at,
                                                [](const std::pair<uint16_t, uint16_t> &a, uint16_t b) {
                                                    return a.first < b;
                                                });
                s -= e != end && e->first == at ? e->second : 1;
            }
            if (s < 0) {
                s = 0;
            }
        }
        if (!part(0.5 + 0.5 * (T - rowFirst) / T)) {
            cancelled = true;
            return false;
        }
    }
    path.swap(way);
    return true;
}

// How much longer each line's speech lasts than its synthesis, from the
// lines found around it: the median of their ratios (speech without text
// and never-spoken lines move it little), within bounds. Local, since a
// recording may change speakers and languages.
std::vector<double> Stretch(const std::vector<int> &first, const std::vector<int> &last,
                            const std::vector<uint8_t> &synSound, const std::vector<int> &lineFirst)
{
    const int n = static_cast<int>(first.size());
    std::vector<double> ratio(n, -1.0);
    for (int j = 0; j < n; ++j) {
        int speech = 0;
        for (int f = lineFirst[j]; f < lineFirst[j + 1]; ++f) {
            speech += synSound[f];
        }
        if (first[j] >= 0 && speech >= CoarseAligner::kStretchLineFrames) {
            ratio[j] = static_cast<double>(last[j] + 1 - first[j]) / speech;
        }
    }
    std::vector<double> stretch(n, 1.0), near;
    for (int j = 0; j < n; ++j) {
        near.clear();
        for (int k = std::max(0, j - kStretchLines); k <= std::min(n - 1, j + kStretchLines); ++k) {
            if (ratio[k] > 0) {
                near.push_back(ratio[k]);
            }
        }
        if (near.size() >= 3) {
            std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
            stretch[j] = std::max(kFastestStretch, std::min(kSlowestStretch, near[near.size() / 2]));
        }
    }
    return stretch;
}

// The first and last recording frame of each line's speech on a way
// through the lines (-1: none).
void Spans(const std::vector<int> &path, const std::vector<int> &lineFirst, std::vector<int> &first,
           std::vector<int> &last)
{
    const int n = static_cast<int>(lineFirst.size()) - 1;
    first.assign(n, -1);
    last.assign(n, -1);
    for (int t = 0; t < static_cast<int>(path.size()); ++t) {
        const int f = path[t];
        if (f < 0) {
            continue;
        }
        const int line = static_cast<int>(std::upper_bound(lineFirst.begin(), lineFirst.end(), f) - lineFirst.begin()) - 1;
        if (first[line] < 0) {
            first[line] = t;
        }
        last[line] = t;
    }
}

// How much the recording sounds like speech around each frame: speech
// changes its spectrum several times a second (its spectral change over
// half a second each way is about that of the whole recording's speech,
// at least 0.6 of it), music, tones and noise less (about a third).
std::vector<float> SpeechLike(const std::vector<float> &rec, const std::vector<uint8_t> &sound)
{
    const int T = static_cast<int>(sound.size());
    std::vector<float> speechLike(T, 1.0f);
    std::vector<float> flux(T, 0.0f);
    for (int t = 1; t < T; ++t) {
        flux[t] = FrameMatch::change(&rec[t * 12], &rec[(t - 1) * 12]);
    }
    std::vector<double> pre(T + 1, 0.0), cnt(T + 1, 0.0);
    for (int t = 0; t < T; ++t) {
        pre[t + 1] = pre[t] + (sound[t] ? flux[t] : 0.0);
        cnt[t + 1] = cnt[t] + (sound[t] ? 1 : 0);
    }
    std::vector<float> local(T, 0.0f), all;
    for (int t = 0; t < T; ++t) {
        const int a = std::max(0, t - 12);
        const int b = std::min(T, t + 13);
        const double c = cnt[b] - cnt[a];
        local[t] = c > 0 ? static_cast<float>((pre[b] - pre[a]) / c) : 0.0f;
        if (sound[t]) {
            all.push_back(local[t]);
        }
    }
    if (!all.empty()) {
        std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
        const float typical = std::max(1e-3f, all[all.size() / 2]);
        for (int t = 0; t < T; ++t) {
            speechLike[t] = std::min(1.0f, std::max(0.0f, (local[t] / typical - 0.35f) / 0.25f));
        }
    }
    return speechLike;
}

// Every line's synthesis stretched by `stretch` of the line, in `slow`,
// `slowSound` and `slowFirst` (first frame of each line, and the end).
void PacedSynthesis(const std::vector<float> &syn, const std::vector<uint8_t> &synSound,
                    const std::vector<int> &lineFirst, const std::vector<double> &stretch, std::vector<float> &slow,
                    std::vector<uint8_t> &slowSound, std::vector<int> &slowFirst)
{
    const int n = static_cast<int>(stretch.size());
    const size_t most = static_cast<size_t>(synSound.size() * kSlowestStretch) + n;
    slow.reserve(most * 12);
    slowSound.reserve(most);
    for (int j = 0; j < n; ++j) {
        slowFirst[j] = static_cast<int>(slowSound.size());
        const int from = lineFirst[j + 1] - lineFirst[j];
        const int to = std::max(1, static_cast<int>(std::lround(from * stretch[j])));
        for (int i = 0; i < to; ++i) {
            // The nearest frame of the line's own synthesis.
            const int f = lineFirst[j] + std::min(from - 1, static_cast<int>((i + 0.5) * from / to));
            slow.insert(slow.end(), syn.begin() + f * 12, syn.begin() + (f + 1) * 12);
            slowSound.push_back(synSound[f]);
        }
    }
    slowFirst[n] = static_cast<int>(slowSound.size());
}

// Where the paced warping leaves a line without speech that the
// first one gave speech, it takes over that line and the lines
// around it up to where both agree again.
void TakeOverPaced(std::vector<int> &first, std::vector<int> &last, const std::vector<int> &slowStart,
                   const std::vector<int> &slowEnd)
{
    const int n = static_cast<int>(first.size());
    auto agree = [&](int k) {
        return (first[k] < 0) == (slowStart[k] < 0) && std::abs(first[k] - slowStart[k]) <= kAgreeFrames &&
               std::abs(last[k] - slowEnd[k]) <= kAgreeFrames;
    };
    std::vector<uint8_t> take(n, 0);
    for (int j = 0; j < n; ++j) {
        if (first[j] < 0 || slowStart[j] >= 0) {
            continue;
        }
        int lo = j, hi = j;
        while (lo > 0 && !agree(lo - 1)) {
            --lo;
        }
        while (hi + 1 < n && !agree(hi + 1)) {
            ++hi;
        }
        std::fill(take.begin() + lo, take.begin() + hi + 1, 1);
    }
    for (int j = 0; j < n; ++j) {
        if (take[j]) {
            first[j] = slowStart[j];
            last[j] = slowEnd[j];
        }
    }
}

} // namespace

bool CoarseAligner::align(_FrameFeatures &recording, std::vector<_FrameFeatures> &lines,
                          std::vector<_CoarseSpan> &spans, const std::function<bool(double)> &tick, bool &cancelled)
{
    static_assert(Cepstra::kDims == 12, "the features hold twelve dimensions");
    cancelled = false;
    spans.assign(lines.size(), _CoarseSpan());
    const int n = static_cast<int>(lines.size());
    const int T = recording.frames();
    if (n == 0 || T == 0) {
        return false;
    }
    // Normalised copies: the recording's, and all lines' together.
    FrameMatch::normalize(recording.ceps, recording.sound);
    const std::vector<float> &rec = recording.ceps;
    std::vector<float> syn;
    std::vector<uint8_t> synSound;
    std::vector<int> lineFirst(n + 1, 0); // first synthetic frame of each line
    size_t all = 0;
    for (const _FrameFeatures &l : lines) {
        all += l.sound.size();
    }
    syn.reserve(all * 12);
    synSound.reserve(all);
    for (int j = 0; j < n; ++j) {
        lineFirst[j] = static_cast<int>(synSound.size());
        syn.insert(syn.end(), lines[j].ceps.begin(), lines[j].ceps.end());
        synSound.insert(synSound.end(), lines[j].sound.begin(), lines[j].sound.end());
        lines[j] = _FrameFeatures();
    }
    lineFirst[n] = static_cast<int>(synSound.size());
    FrameMatch::normalize(syn, synSound);

    const std::vector<float> speechLike = SpeechLike(rec, recording.sound);
    const _Signals in{rec, recording.sound, speechLike, syn, synSound, lineFirst};
    std::vector<int> path;
    const int rounds = kAdaptRounds;
    // Mapped, the recording is normalised again: the map's least squares
    // shrink what it cannot predict, and the costs above are set against
    // the spread of normalised cepstra.
    for (int round = 0; round <= rounds; ++round) {
        auto part = [&](double f) { return !tick || tick((round + f) / (rounds + 2)); };
        if (!Walk(in, path, part, cancelled)) {
            // A pass on mapped cepstra that finds no way within its band
            // leaves the way of the pass before it (kept in `path`).
            if (cancelled || round == 0) {
                return false;
            }
            break;
        }
        if (round < rounds) {
            if (!SpeakerMap::adapt(recording.ceps, recording.sound, syn, synSound, path)) {
                break;
            }
            FrameMatch::normalize(recording.ceps, recording.sound);
        }
    }
    std::vector<int> first, last;
    Spans(path, lineFirst, first, last);
    // The speaker's pace against the synthesiser's, from the lines found:
    // a slow speaker's line lasts longer than its synthesis, and the rest of
    // its speech is then matched more cheaply by the next line's synthesis
    // (or by a never-spoken line's) than by holding its own. A further
    // warping matches every line's synthesis stretched to that pace.
    const std::vector<double> stretch = Stretch(first, last, synSound, lineFirst);
    if (std::any_of(stretch.begin(), stretch.end(), [](double x) { return std::abs(x - 1.0) >= kLeastStretch; })) {
        std::vector<float> slow;
        std::vector<uint8_t> slowSound;
        std::vector<int> slowFirst(n + 1, 0);
        PacedSynthesis(syn, synSound, lineFirst, stretch, slow, slowSound, slowFirst);
        const _Signals paced{rec, recording.sound, speechLike, slow, slowSound, slowFirst};
        auto part = [&](double f) { return !tick || tick((rounds + 1 + f) / (rounds + 2)); };
        if (Walk(paced, path, part, cancelled)) {
            std::vector<int> slowStart, slowEnd;
            Spans(path, slowFirst, slowStart, slowEnd);
            TakeOverPaced(first, last, slowStart, slowEnd);
        } else if (cancelled) {
            return false;
        }
    }
    std::vector<int>().swap(path);
    // Each line's stretch against the speech left between the lines beside
    // it, weighed as a whole: only clear evidence moves a line.
    LineWeigher::weigh(in, first, last);
    const int perFrame = Cepstra::kFrameMs / 10;
    for (int j = 0; j < n; ++j) {
        if (first[j] >= 0) {
            spans[j].spoken = true;
            spans[j].start = first[j] * perFrame;
            spans[j].end = (last[j] + 1) * perFrame;
        }
    }
    return true;
}

} // namespace zelvo_engine
