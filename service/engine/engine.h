// The speech engine of the local service: times subtitles from the speech of a
// 16 kHz mono 16-bit recording. Alignment places transcript lines on the
// speech; recognition turns English speech into cues. No Qt, no globals; safe
// to run on several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvo_engine {

// One transcript line: its text (UTF-8, not empty) and the number it carries
// into the result's cue header (the line of the transcript it came from).
struct Line {
    int number = 0;
    std::string text;
};

// One timed cue of the result. Times in milliseconds from the start of the
// recording; line is the Line::number it came from (0 in recognition).
struct Cue {
    int64_t start_ms = 0;
    int64_t end_ms = 0;
    int line = 0;
    std::string text; // UTF-8, not empty
};

// Called now and then with a position that never goes down and a fixed total
// (2 <= total <= 1000000). Returning false cancels the run.
using Progress = std::function<bool(int64_t position, int64_t total)>;

enum class Status {
    Ok,
    Cancelled,  // the progress function returned false
    Failed,     // nothing usable in the input (for example no lines)
    NoModel,    // recognition: the acoustic model is not installed
};

// Every line becomes one cue, in order; cue times never decrease and stay
// within the recording. Lines that hold only white space are left out, and
// the text of a cue is its line without the white space around it. Failed
// when no line holds text or there are no samples. Progress has a total of
// 1000.
Status Align(const int16_t *samples, size_t count, const std::vector<Line> &lines,
             std::vector<Cue> &out, const Progress &progress);

// Where the last Align on the calling thread spent its time, in seconds, and
// whether it aligned by the text (speech synthesis and dynamic time warping)
// or, without the synthesiser's voices, by lengths and pauses alone.
struct AlignTimes {
    double measure = 0;    // speech and pauses of the recording
    double synthesis = 0;  // the lines spoken by the synthesiser, cepstra of both
    double coarse = 0;     // time warping of the recording against them
    double refine = 0;     // boundaries moved onto pauses (or the whole placement without voices)
    bool textDriven = false;
};
AlignTimes LastAlignTimes();

// English speech recognition; words grouped into cues at pauses of 300 ms or
// more, or at 7 s. The pocketsphinx en-us model is read from
// /usr/share/pocketsphinx/model/en-us, or from the folder the environment
// variable ZELVO_SPHINX_MODEL_DIR names (NoModel when its files are
// missing). A recording without speech gives Ok and no cues.
Status Recognize(const int16_t *samples, size_t count, std::vector<Cue> &out,
                 const Progress &progress);

// The number of threads that decoded in the last Recognize on the calling
// thread (0 when it did not get to decoding).
int LastRecognizeThreads();

} // namespace zelvo_engine
