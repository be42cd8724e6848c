// The search that places transcript lines on the pieces of speech: dynamic
// programming over (line, last piece) that matches each line's expected
// length, prefers line boundaries at pauses over quiet points inside speech,
// and may leave pieces unused. It keeps to a band around the expected
// position of each line, so the work grows linearly with the recording.
#pragma once

#include "speechmap.h"

#include <functional>
#include <vector>

namespace zelvo_engine {

// The pieces [first, last] that one line covers.
struct _Span {
    int first;
    int last;
};

// Where the refinement may put one line: its first piece starts within
// [startLo, startHi], its last piece ends within [endLo, endHi] (frames);
// it is expected to last `want` frames of speech (spread `var` in the
// logarithm) and is drawn towards [anchorStart, anchorEnd].
struct _Window {
    int startLo, startHi, endLo, endHi;
    int anchorStart, anchorEnd;
    double want;
    double var;
};

class Placer
{
public:
    explicit Placer(const std::vector<_SpeechPiece> &pieces);

    // Frames of speech in all pieces.
    double speechFrames() const { return m_pre.back(); }

    // Places every line, line j expected to last rate * units[j] frames of
    // speech. The search keeps near where the lengths put each line or,
    // given an earlier placement of the same lines, near that one. `tick`
    // gets the fraction done; returning false cancels. Returns false when
    // cancelled (`cancelled` set) or when no placement exists.
    bool place(const std::vector<double> &units, double rate, const std::vector<_Span> &earlier,
               std::vector<_Span> &spans, const std::function<bool(double)> &tick, bool &cancelled) const;

    // Places every line within its window: the boundaries that the coarse
    // alignment found, moved onto the nearest pause or quiet point that
    // suits the lengths. False when cancelled or when no placement exists.
    bool refine(const std::vector<_Window> &windows, std::vector<_Span> &spans,
                const std::function<bool(double)> &tick, bool &cancelled) const;

    // Frames of speech in the pieces of a span.
    double length(const _Span &s) const { return m_pre[s.last + 1] - m_pre[s.first]; }

private:
    const std::vector<_SpeechPiece> &m_pieces;
    std::vector<double> m_pre;   // speech frames before each piece
    std::vector<double> m_bound; // cost of a line boundary before each piece
};

} // namespace zelvo_engine
