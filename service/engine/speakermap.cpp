/*
 * Sums normal equations over the matched frame pairs, solves them and rewrites the recording's
 * cepstra in place. Both cepstra arrays hold 12 floats per frame, and path gives each recording
 * frame its synthetic frame, or a negative number for none. The recording is written only after
 * the solve has succeeded, so a false return leaves it as it was.
 */
#include "speakermap.h"

#include <cmath>

namespace zelvo_engine {
namespace {

// The map is drawn towards leaving the cepstra as they are, by this share
// of the matched frames.
const double kAdaptPrior = 0.1;

} // namespace

bool SpeakerMap::adapt(std::vector<float> &rec, const std::vector<uint8_t> &sound, const std::vector<float> &syn,
                       const std::vector<uint8_t> &synSound, const std::vector<int> &path)
{
    const int d = 12, e = d + 1;
    const int T = static_cast<int>(sound.size());
    std::vector<double> xx(e * e, 0.0), xy(e * d, 0.0);
    int64_t m = 0;
    for (int t = 0; t < T; ++t) {
        const int f = path[t];
        // A negative f has to be turned away before it indexes synSound.
        if (!sound[t] || f < 0 || !synSound[f]) {
            continue;
        }
        double x[13];
        for (int k = 0; k < d; ++k) {
            x[k] = rec[static_cast<size_t>(t) * d + k];
        }
        // The constant thirteenth input gives the map its offset, the last row of w.
        x[d] = 1.0;
        const float *y = &syn[static_cast<size_t>(f) * d];
        for (int a = 0; a < e; ++a) {
            for (int b = 0; b < e; ++b) {
                xx[a * e + b] += x[a] * x[b];
            }
            for (int b = 0; b < d; ++b) {
                xy[a * d + b] += x[a] * y[b];
            }
        }
        ++m;
    }
    if (m < 200) {
        return false;
    }
    // Grows with m so that the pull keeps its share: 200 matched frames give 20, 2000 give 200.
    const double lam = kAdaptPrior * static_cast<double>(m);
    std::vector<double> w(e * d, 0.0); // w[a * d + b]: input a to output b
    for (int a = 0; a < e; ++a) {
        // The offset gets this weight but no term in xy, so it is drawn to zero, the rest to the
        // identity.
        xx[a * e + a] += lam;
        if (a < d) {
            xy[a * d + a] += lam;
        }
    }
    // (xx + lam I) w = xy + lam [I; 0], by Cholesky: xx = L L^T in
    // place in the lower half.
    for (int j = 0; j < e; ++j) {
        double v = xx[j * e + j];
        for (int k = 0; k < j; ++k) {
            v -= xx[j * e + k] * xx[j * e + k];
        }
        if (v <= 0) {
            return false;
        }
        xx[j * e + j] = std::sqrt(v);
        for (int i = j + 1; i < e; ++i) {
            double u = xx[i * e + j];
            for (int k = 0; k < j; ++k) {
                u -= xx[i * e + k] * xx[j * e + k];
            }
            xx[i * e + j] = u / xx[j * e + j];
        }
    }
    for (int b = 0; b < d; ++b) {
        double z[13];
        for (int i = 0; i < e; ++i) {
            double u = xy[i * d + b];
            for (int k = 0; k < i; ++k) {
                u -= xx[i * e + k] * z[k];
            }
            z[i] = u / xx[i * e + i];
        }
        // Back substitution reads L transposed from the lower half; the upper half still holds the
        // old sums.
        for (int i = e - 1; i >= 0; --i) {
            double u = z[i];
            for (int k = i + 1; k < e; ++k) {
                u -= xx[k * e + i] * w[k * d + b];
            }
            w[i * d + b] = u / xx[i * e + i];
        }
    }
    for (int t = 0; t < T; ++t) {
        float *x = &rec[static_cast<size_t>(t) * d];
        // Every output needs all 12 old inputs, so x is overwritten only once the frame is
        // complete.
        double out[12];
        for (int b = 0; b < d; ++b) {
            double v = w[d * d + b];
            for (int a = 0; a < d; ++a) {
                v += w[a * d + b] * x[a];
            }
            out[b] = v;
        }
        for (int b = 0; b < d; ++b) {
            x[b] = static_cast<float>(out[b]);
        }
    }
    return true;
}

} // namespace zelvo_engine
