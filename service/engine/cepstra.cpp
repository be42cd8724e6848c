#include "cepstra.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace zelvo_engine {
namespace {

const arg_t kFeArgs[] = {waveform_to_cepstral_command_line_macro(), {nullptr, 0, nullptr, nullptr}};

} // namespace

bool Cepstra::compute(const int16_t *samples, size_t count, int rate, std::vector<float> &ceps,
                      std::vector<float> &level)
{
    ceps.clear();
    level.clear();
    const int hop = rate * kFrameMs / 1000;
    if (hop <= 0) {
        return false;
    }
    int nfft = 512;
    while (nfft < rate / 20 + 1) {
        nfft *= 2; // a 50 ms window
    }
    const std::string srate = std::to_string(rate);
    const std::string sfft = std::to_string(nfft);
    fe_t *fe = nullptr;
    {
        // Setting up touches the library's logging and argument tables.
        static std::mutex setup;
        std::lock_guard<std::mutex> lock(setup);
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
        cmd_ln_t *config = cmd_ln_init(nullptr, kFeArgs, TRUE, "-samprate", srate.c_str(), "-frate", "25", "-wlen",
                                       "0.05", "-nfft", sfft.c_str(), "-nfilt", "40", "-lowerf", "133.33",
                                       "-upperf", "6855.5", "-ncep", "13", "-dither", "no",
                                       "-remove_dc", "yes", "-remove_noise", "no", "-remove_silence", "no",
                                       "-transform", "dct", "-lifter", "22", static_cast<char *>(nullptr));
        if (!config) {
            return false;
        }
        fe = fe_init_auto_r(config);
        cmd_ln_free_r(config);
    }
    if (!fe) {
        return false;
    }
    const int dims = fe_get_output_size(fe);
    if (dims < kDims + 1 || fe_start_utt(fe) < 0) {
        fe_free(fe);
        return false;
    }
    const size_t frames = count / static_cast<size_t>(hop) + 1;
    // Room for the frames of the silence below too: a long recording's
    // features are not moved to a table twice their size.
    ceps.reserve((frames + static_cast<size_t>(rate / hop) + 2) * kDims);
    level.reserve(frames);
    const int chunk = 256;
    mfcc_t **buf = static_cast<mfcc_t **>(ckd_calloc_2d(chunk, dims, sizeof(mfcc_t)));
    // The library holds back the first frames of an utterance until it has
    // seen enough of them (about 0.4 s), and loses them when it ends sooner:
    // silence after the samples, up to a second in all, lets every frame
    // out, and the frames of the silence are dropped.
    const size_t second = static_cast<size_t>(rate);
    const std::vector<int16> silence(std::max(second / 10, second - std::min(count, second)), 0);
    bool ok = true;
    for (int part = 0; part < 2 && ok; ++part) {
        const int16 *at = part == 0 ? samples : silence.data();
        size_t left = part == 0 ? count : silence.size();
        while (ok) {
            int32 got = chunk;
            if (fe_process_frames(fe, &at, &left, buf, &got, nullptr) < 0) {
                ok = false;
                break;
            }
            for (int f = 0; f < got; ++f) {
                for (int d = 1; d <= kDims; ++d) {
                    ceps.push_back(static_cast<float>(buf[f][d]));
                }
            }
            if (got == 0) {
                break;
            }
        }
    }
    if (ok) {
        int32 got = 0;
        if (fe_end_utt(fe, buf[0], &got) >= 0 && got > 0) {
            for (int d = 1; d <= kDims; ++d) {
                ceps.push_back(static_cast<float>(buf[0][d]));
            }
        }
    }
    ckd_free_2d(buf);
    fe_free(fe);
    ceps.resize(std::min(ceps.size(), (count / static_cast<size_t>(hop) + 1) * kDims));
    // The level of each frame over its window, from the samples.
    const size_t n = ceps.size() / kDims;
    const size_t window = static_cast<size_t>(rate) / 20;
    level.resize(n);
    for (size_t f = 0; f < n; ++f) {
        const size_t a = std::min(count, f * static_cast<size_t>(hop));
        const size_t b = std::min(count, a + window);
        double p = 0;
        for (size_t i = a; i < b; ++i) {
            p += static_cast<double>(samples[i]) * samples[i];
        }
        level[f] = static_cast<float>(10.0 * std::log10(p / std::max<size_t>(1, b - a) + 1.0));
    }
    return ok;
}

} // namespace zelvo_engine
