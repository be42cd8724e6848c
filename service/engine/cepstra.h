// Spectral features for the text-driven alignment: mel-frequency cepstra of
// 40 ms frames (from sphinxbase's feature extraction, which pocketsphinx
// brings), the same for a recording at 16 kHz and for synthetic speech at
// its own rate, and whether each frame holds sound at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvo_engine {

class Cepstra
{
public:
    static constexpr int kDims = 12;       // c1..c12
    static constexpr int kFrameMs = 40;

    // Features of `count` samples at `rate`: kDims values per frame in
    // `ceps`, and the frame's energy in dB in `level`. False when the
    // feature extraction cannot be set up for that rate.
    static bool compute(const int16_t *samples, size_t count, int rate, std::vector<float> &ceps,
                        std::vector<float> &level);
};

} // namespace zelvo_engine
