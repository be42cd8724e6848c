// The text-driven coarse alignment: the recording's cepstra against those of
// every transcript line spoken by a synthesiser, matched by dynamic time
// warping over 40 ms frames. The search follows its best path within a band
// of synthetic speech, so the work grows linearly with the recording. Its
// moves may leave recorded speech without text (asides, speech before the
// first or after the last line), transcript lines without speech (lines
// never spoken) and the end of a line's text (words the speaker left out);
// speech left over at the edges costs as much as inside, unless it does not
// sound like speech (music, tones, noise).
//
// A real voice is not the synthesiser's: after the first warping the
// recording's cepstra are mapped onto the synthesiser's along the frames it
// matched, and the warping runs again on them; where the speaker is slower
// or faster than the synthesiser, one more warping matches the synthesis
// stretched to the speaker's pace, and takes over the lines it leaves
// without speech. Last, each line's stretch is weighed as a whole against
// the speech left beside it, and clear evidence moves it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zelvo_engine {

// Features of one signal: Cepstra::kDims values per 40 ms frame, and
// whether the frame holds sound (speech, for the recording).
struct _FrameFeatures {
    std::vector<float> ceps;
    std::vector<uint8_t> sound;
    int frames() const { return static_cast<int>(sound.size()); }
};

// One signal pair as a pass over the recording reads it: the recording's
// normalised cepstra, its sound frames and how much it sounds like speech
// around each frame, and the same of the lines' synthesis, one after the
// other.
struct _Signals {
    const std::vector<float> &rec;
    const std::vector<uint8_t> &recSound;
    const std::vector<float> &speechLike;
    const std::vector<float> &syn;
    const std::vector<uint8_t> &synSound;
    const std::vector<int> &lineFirst; // first synthetic frame of each line, and the end
};

// Where the coarse alignment puts one line: 10 ms frames [start, end) of
// the recording, or nowhere (never spoken).
struct _CoarseSpan {
    int start = 0;
    int end = 0;
    bool spoken = false;
};

class CoarseAligner
{
public:
    // A pause of the speaker longer than one between words, in 40 ms frames.
    static constexpr int kLongPauseFrames = 6;     // 240 ms
    // The shortest synthetic speech of a line that tells the pace, in frames.
    static constexpr int kStretchLineFrames = 10;

    // `tick` gets the fraction done; returning false cancels (`cancelled`
    // set). False when cancelled or when no path through the recording
    // exists within the band. The features are normalised in place, and
    // those of the lines are taken (left empty).
    static bool align(_FrameFeatures &recording, std::vector<_FrameFeatures> &lines,
                      std::vector<_CoarseSpan> &spans, const std::function<bool(double)> &tick, bool &cancelled);
};

} // namespace zelvo_engine
