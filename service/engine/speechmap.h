// Where the speech of a recording is: frame energies of 10 ms, a noise floor
// that follows the recording, speech runs found with two thresholds above it
// (hysteresis), and the quiet points inside a run where it may be split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelvo_engine {

// Frames [first, end) of one stretch of speech.
struct _SpeechRun {
    int first;
    int end;
};

// A piece of speech: a run, or part of a run between two quiet points.
// `run` is the index of its run; `cut` is how loud the quiet point before it
// is (0 almost silent .. 1 as loud as speech), for a piece that does not
// start its run.
struct _SpeechPiece {
    int first;
    int end;
    int run;
    float cut;
};

class SpeechMap
{
public:
    static constexpr int kFrameSamples = 160; // 10 ms at 16 kHz

    // Measures the recording. `tick` gets the fraction done (0..1) now and
    // then; returning false stops the work and analyse returns false.
    bool analyse(const int16_t *samples, size_t count, const std::function<bool(double)> &tick);

    int frames() const { return static_cast<int>(m_energy.size()); }
    const std::vector<float> &energy() const { return m_energy; }
    const std::vector<float> &noiseFloor() const { return m_floor; }
    const std::vector<_SpeechRun> &runs() const { return m_runs; }

    // The runs split at their quiet points, at least `spacing` frames apart
    // and from the ends of the run.
    std::vector<_SpeechPiece> pieces(int spacing) const;

private:
    std::vector<float> m_energy; // dB, over 30 ms around each frame
    std::vector<float> m_floor;  // dB
    std::vector<_SpeechRun> m_runs;
};

} // namespace zelvo_engine
