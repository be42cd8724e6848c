// The map of a real voice onto the synthesiser's for the text-driven
// coarse alignment: a real voice differs from the synthesiser's in every
// cepstrum, much more than the synthesiser differs from itself, so after a
// warping the recording's cepstra are mapped, by one affine map over the
// whole recording, onto the synthetic frames that warping matched them to.
#pragma once

#include <cstdint>
#include <vector>

namespace zelvo_engine {

class SpeakerMap
{
public:
    // Fits an affine map of the recording's cepstra onto the synthesiser's by
    // least squares over the frames a pass matched where both hold speech, and
    // applies it to every frame of the recording. False (nothing changed) when
    // too few frames were matched to tell.
    static bool adapt(std::vector<float> &rec, const std::vector<uint8_t> &sound, const std::vector<float> &syn,
                      const std::vector<uint8_t> &synSound, const std::vector<int> &path);
};

} // namespace zelvo_engine
