// How the text-driven coarse alignment compares 40 ms frames of cepstra:
// the features normalised per signal, the distance of a recorded frame to a
// synthetic one, the change of the spectrum from one frame to the next, and
// the typical distance of two speech frames that do not belong together,
// against which every cost of a match is set.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zelvo_engine {

class FrameMatch
{
public:
    // How far a recorded frame is from a synthetic one: the first eight
    // cepstra, the k-th weighted by 1/k. The lowest ones (the coarse shape of the
    // spectrum's envelope) tell most of what is said; the ones above add the
    // finer detail that sets neighbouring sounds apart, but tell more of the
    // voice too (a real speaker against the synthesiser matches hardly better
    // in them than two unrelated frames do), so each counts less than the one
    // below it.
    static constexpr int kMatchDims = 8;
    static constexpr float kMatchWeight[kMatchDims] = {1.0f,     1.0f / 2, 1.0f / 3, 1.0f / 4,
                                                       1.0f / 5, 1.0f / 6, 1.0f / 7, 1.0f / 8};

    static inline float distance(const float *a, const float *b)
    {
        float s = 0;
        for (int k = 0; k < kMatchDims; ++k) {
            const float v = a[k] - b[k];
            s += kMatchWeight[k] * v * v;
        }
        return std::sqrt(s);
    }

    // How much the spectrum changes from one recorded frame to the next: the
    // shape of the envelope alone (c1..c5, unweighted).
    static constexpr int kChangeDims = 5;

    static inline float change(const float *a, const float *b)
    {
        float s = 0;
        for (int k = 0; k < kChangeDims; ++k) {
            const float v = a[k] - b[k];
            s += v * v;
        }
        return std::sqrt(s);
    }

    // Mean and spread of each dimension over the frames with sound.
    static void normalize(std::vector<float> &ceps, const std::vector<uint8_t> &sound);

    // The typical distance of frames that do not belong together: the median
    // over seeded pairs of speech frames.
    static float unrelatedLevel(const std::vector<float> &rec, const std::vector<uint8_t> &sound,
                                const std::vector<float> &syn, const std::vector<uint8_t> &synSound);
};

} // namespace zelvo_engine
