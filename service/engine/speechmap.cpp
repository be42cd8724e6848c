#include "speechmap.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace zelvo_engine {
namespace {

const float kOnAbove = 10.0f;   // dB above the floor that starts speech
const float kOffAbove = 5.0f;   // dB above the floor that keeps it going
const int kFloorWindow = 300;   // frames on each side for the floor minimum
const int kMinCore = 2;         // frames above the start threshold in a run
const int kMinRun = 4;          // frames of the shortest run kept
const int kBridge = 3;          // gaps shorter than this (frames) are closed
const int kDipWindow = 3;       // frames each side a quiet point is lowest in
const int kPeakWindow = 15;     // frames each side searched for the speech around it
const float kMinDip = 3.0f;     // dB a quiet point lies below the speech on both sides
const int kPauseHalf = 10;      // frames each side of the middle of a pause (about 200 ms)
const float kPauseSpread = 8.0f;  // dB the energy of a pause stays within
const float kPauseBelowLoud = 15.0f; // dB a pause lies below the loud part at least
const float kFloorClimb = 3.0f; // dB a floor without a pause may lie above the nearest pause's

float Percentile(std::vector<float> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Minimum (or maximum) of v over [i - w, i + w] for every i, in linear time.
std::vector<float> SlidingExtreme(const std::vector<float> &v, int w, bool max)
{
    const int n = static_cast<int>(v.size());
    std::vector<float> out(v.size());
    std::deque<int> q;
    int next = 0;
    auto worse = [&](int kept, int added) { return max ? v[kept] <= v[added] : v[kept] >= v[added]; };
    for (int i = 0; i < n; ++i) {
        while (next < n && next <= i + w) {
            while (!q.empty() && worse(q.back(), next)) {
                q.pop_back();
            }
            q.push_back(next++);
        }
        while (q.front() < i - w) {
            q.pop_front();
        }
        out[i] = v[q.front()];
    }
    return out;
}

std::vector<float> SlidingMin(const std::vector<float> &v, int w)
{
    return SlidingExtreme(v, w, false);
}

// For every frame, the nearest frame (either side) that is the middle of a
// real pause: about 200 ms whose energy stays within a few dB and well
// below the speech. -1 where the recording has none.
std::vector<int> NearestPause(const std::vector<float> &energy, float loud)
{
    const int n = static_cast<int>(energy.size());
    std::vector<uint8_t> pause(energy.size(), 0);
    {
        const std::vector<float> lo = SlidingExtreme(energy, kPauseHalf, false);
        const std::vector<float> hi = SlidingExtreme(energy, kPauseHalf, true);
        for (int i = 0; i < n; ++i) {
            pause[i] = hi[i] - lo[i] <= kPauseSpread && hi[i] < loud - kPauseBelowLoud ? 1 : 0;
        }
    }
    std::vector<int> nearest(energy.size(), -1);
    int last = -1;
    for (int i = 0; i < n; ++i) {
        if (pause[i]) {
            last = i;
        }
        nearest[i] = last;
    }
    last = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (pause[i]) {
            last = i;
        }
        if (last >= 0 && (nearest[i] < 0 || last - i < i - nearest[i])) {
            nearest[i] = last;
        }
    }
    return nearest;
}

// Moving average of power (given in dB) over [i - w, i + w], back in dB.
std::vector<float> SmoothDb(const std::vector<double> &power, int w)
{
    const int n = static_cast<int>(power.size());
    std::vector<double> pre(power.size() + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        pre[i + 1] = pre[i] + power[i];
    }
    std::vector<float> out(power.size());
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - w);
        const int b = std::min(n, i + w + 1);
        out[i] = static_cast<float>(10.0 * std::log10((pre[b] - pre[a]) / (b - a) + 1.0));
    }
    return out;
}

} // namespace

bool SpeechMap::analyse(const int16_t *samples, size_t count, const std::function<bool(double)> &tick)
{
    m_energy.clear();
    m_floor.clear();
    m_runs.clear();
    const size_t nframes = (count + kFrameSamples - 1) / kFrameSamples;
    if (nframes == 0) {
        return true;
    }
    std::vector<double> power(nframes);
    const size_t tickEvery = 30000; // frames (5 minutes)
    for (size_t f = 0; f < nframes; ++f) {
        const size_t a = f * kFrameSamples;
        const size_t b = std::min(count, a + kFrameSamples);
        double s = 0;
        for (size_t i = a; i < b; ++i) {
            const double x = samples[i];
            s += x * x;
        }
        power[f] = s / static_cast<double>(b - a);
        if (tick && f % tickEvery == tickEvery - 1 && !tick(0.8 * static_cast<double>(f) / nframes)) {
            return false;
        }
    }
    m_energy = SmoothDb(power, 1);

    // Noise floor: the lowest energy within a few seconds (or the floor of
    // the nearest real pause, see below), kept under the quiet part of the
    // whole recording plus a margin (for recordings without any pause) and
    // above the loud part minus a wide range (so that digital silence does
    // not turn faint hiss into speech).
    const float low = Percentile(m_energy, 0.05);
    const float loud = Percentile(m_energy, 0.97);
    m_floor = SlidingMin(m_energy, kFloorWindow);
    {
        // Where speech runs on without a real pause for longer than the
        // window, and the lowest energy in it lies clearly above the floor
        // of the nearest real pause, that lowest energy is the quietest
        // speech, not the noise: the stretch takes the pause's floor, so
        // that the quiet ends of its lines stay speech. (Short gaps at the
        // noise, as between words, keep the window's own floor.)
        // (A pause frame keeps its own floor, so the floors read here are
        // never ones already replaced.)
        const std::vector<int> nearest = NearestPause(m_energy, loud);
        for (size_t i = 0; i < m_floor.size(); ++i) {
            const int p = nearest[i];
            if (p >= 0 && std::abs(p - static_cast<int>(i)) > kFloorWindow && m_floor[i] > m_floor[p] + kFloorClimb) {
                m_floor[i] = m_floor[p];
            }
        }
    }
    {
        // Smooth the floor over about a second so that it does not jump.
        std::vector<double> pre(m_floor.size() + 1, 0.0);
        for (size_t i = 0; i < m_floor.size(); ++i) {
            pre[i + 1] = pre[i] + m_floor[i];
        }
        const int n = static_cast<int>(m_floor.size());
        const int w = 50;
        for (int i = 0; i < n; ++i) {
            const int a = std::max(0, i - w);
            const int b = std::min(n, i + w + 1);
            float f = static_cast<float>((pre[b] - pre[a]) / (b - a));
            f = std::min(f, low + 10.0f);
            f = std::max(f, std::max(loud - 55.0f, 10.0f));
            m_floor[i] = f;
        }
    }
    if (tick && !tick(0.9)) {
        return false;
    }

    // Runs: stretches above the keep threshold that reach the start
    // threshold for a few frames.
    const int n = static_cast<int>(nframes);
    int i = 0;
    while (i < n) {
        if (m_energy[i] <= m_floor[i] + kOffAbove) {
            ++i;
            continue;
        }
        const int a = i;
        int core = 0;
        while (i < n && m_energy[i] > m_floor[i] + kOffAbove) {
            if (m_energy[i] > m_floor[i] + kOnAbove) {
                ++core;
            }
            ++i;
        }
        if (core < kMinCore) {
            continue;
        }
        if (!m_runs.empty() && a - m_runs.back().end < kBridge) {
            m_runs.back().end = i;
        } else {
            m_runs.push_back({a, i});
        }
    }
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                [](const _SpeechRun &r) { return r.end - r.first < kMinRun; }),
                 m_runs.end());
    return !tick || tick(1.0);
}

std::vector<_SpeechPiece> SpeechMap::pieces(int spacing) const
{
    const int n = frames();
    std::vector<_SpeechPiece> out;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        const _SpeechRun &run = m_runs[r];
        int first = run.first;
        float cut = 0;
        // Quiet points: dips of the 30 ms energy, each the lowest within a
        // few frames and clearly below the speech on both sides. Their cost
        // as a line boundary grows with how loud they still are and with how
        // shallow the dip is.
        for (int k = run.first + spacing; k <= run.end - spacing; ++k) {
            const float v = m_energy[k];
            bool lowest = true;
            for (int d = 1; d <= kDipWindow && lowest; ++d) {
                if (m_energy[k - d] <= v || m_energy[k + d] < v) {
                    lowest = false;
                }
            }
            if (!lowest || k - first < spacing) {
                continue;
            }
            float left = v;
            float right = v;
            for (int d = 1; d <= kPeakWindow; ++d) {
                if (k - d >= 0) {
                    left = std::max(left, m_energy[k - d]);
                }
                if (k + d < n) {
                    right = std::max(right, m_energy[k + d]);
                }
            }
            const float depth = std::min(left, right) - v;
            if (depth < kMinDip) {
                continue;
            }
            out.push_back({first, k, static_cast<int>(r), cut});
            const float loud = std::min(1.0f, std::max(0.0f, (v - m_floor[k] - kOffAbove) / 20.0f));
            const float shallow = 1.0f - std::min(1.0f, depth / 20.0f);
            cut = 0.5f * loud + 0.5f * shallow;
            first = k;
        }
        out.push_back({first, run.end, static_cast<int>(r), cut});
    }
    return out;
}

} // namespace zelvo_engine
