/*
 * Scales 12-value cepstral frames to zero mean and unit variance, and estimates how far apart
 * randomly paired sound frames lie, the level LineWeigher divides its distances by.
 */
#include "framematch.h"

#include <algorithm>

namespace zelvo_engine {

// Expects 12 floats in ceps for each entry of sound.
void FrameMatch::normalize(std::vector<float> &ceps, const std::vector<uint8_t> &sound)
{
    const int d = 12;
    const size_t n = sound.size();
    double sum[12] = {0}, sq[12] = {0};
    size_t m = 0;
    for (size_t f = 0; f < n; ++f) {
        if (!sound[f]) {
            continue;
        }
        ++m;
        for (int k = 0; k < d; ++k) {
            const double v = ceps[f * d + k];
            sum[k] += v;
            sq[k] += v * v;
        }
    }
    // One frame has no spread, so ceps stays unscaled.
    if (m < 2) {
        return;
    }
    float mean[12], inv[12];
    for (int k = 0; k < d; ++k) {
        mean[k] = static_cast<float>(sum[k] / m);
        // Values 1 and 3 give 10/2 - 4 = 1; the floor keeps a constant dimension from dividing by
        // zero.
        const double var = std::max(1e-6, sq[k] / m - (sum[k] / m) * (sum[k] / m));
        inv[k] = static_cast<float>(1.0 / std::sqrt(var));
    }
    // Silent frames are shifted and scaled too, though they did not count towards the statistics.
    for (size_t f = 0; f < n; ++f) {
        for (int k = 0; k < d; ++k) {
            ceps[f * d + k] = (ceps[f * d + k] - mean[k]) * inv[k];
        }
    }
}

float FrameMatch::unrelatedLevel(const std::vector<float> &rec, const std::vector<uint8_t> &sound,
                                  const std::vector<float> &syn, const std::vector<uint8_t> &synSound)
{
    const int T = static_cast<int>(sound.size());
    std::vector<int> recSpeech, synSpeech;
    for (int t = 0; t < T; ++t) {
        if (sound[t]) {
            recSpeech.push_back(t);
        }
    }
    for (size_t f = 0; f < synSound.size(); ++f) {
        if (synSound[f]) {
            synSpeech.push_back(static_cast<int>(f));
        }
    }
    // Stays 1 when either signal has no sound frames.
    float scale = 1;
    if (!recSpeech.empty() && !synSpeech.empty()) {
        std::vector<float> d;
        // The fixed seed makes the result repeatable; xorshift needs a nonzero state.
        uint64_t x = 88172645463325252ull;
        for (int i = 0; i < 4000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const int a = recSpeech[x % recSpeech.size()];
            // The high bits pick the synthetic frame, so the two picks do not share their low
            // bits.
            const int b = synSpeech[(x >> 32) % synSpeech.size()];
            d.push_back(distance(&rec[a * 12], &syn[b * 12]));
        }
        std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
        // The floor keeps the caller's reciprocal finite, at most about 1000.
        scale = std::max(1e-3f, d[d.size() / 2]);
    }
    return scale;
}

} // namespace zelvo_engine
