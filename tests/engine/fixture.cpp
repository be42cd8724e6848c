/*
 * Builds a synthetic recording with known line times by running espeak-ng and sox as child
 * processes. build() lays music, silence and spoken pieces end to end in one sample vector and
 * notes where each line starts and ends. Those spans then tell addNoise() which samples set the
 * speech power, so noise goes in last. Random choices come from generators seeded by the spec,
 * which makes the order of draws part of the result. A failed child process or unreadable WAV
 * stops the build and leaves its message in m_error.
 */
#include "fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The millisecond conversions by 16 and the rate passed to sox rely on this value, so they have to
// change together with it.
const int kRate = 16000;
const int kTrimLevel = 300; // |sample| that counts as espeak's speech

// A timeout, a crash and a non-zero exit all count as failure; the message carries whatever the
// program wrote to stderr.
bool Run(const QString &program, const QStringList &args, QString &error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = program + ": " + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

// Sorts its own copy, so the caller's order is kept.
double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    // Must come before the position is computed, since size() - 1 would wrap for an empty vector.
    if (v.empty()) {
        return 0;
    }
    // With four values and q = 0.5, pos is 1.5, so the result is halfway between v[1] and v[2]. At
    // q = 1 there is no upper neighbour and the last value is returned alone.
    const double pos = q * (v.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    const double f = pos - i;
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

uint32_t SpeechFixture::Random::next()
{
    // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

double SpeechFixture::Random::uniform()
{
    return next() / 4294967296.0;
}

double SpeechFixture::Random::gauss()
{
    // The offset keeps u1 above 0, where the logarithm would be infinite. Each call takes exactly
    // two draws.
    const double u1 = (next() + 1.0) / 4294967297.0;
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

bool SpeechFixture::readWav(const QString &path, std::vector<int16_t> &out, int *rate)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray d = f.readAll();
    if (d.size() < 12 || !d.startsWith("RIFF") || d.mid(8, 4) != "WAVE") {
        return false;
    }
    auto u32 = [&](int at) {
        uint32_t v;
        std::memcpy(&v, d.constData() + at, 4);
        return v;
    };
    // Chunks follow the 12-byte RIFF header, each with a 4-byte id and a 4-byte length.
    int at = 12;
    while (at + 8 <= d.size()) {
        const QByteArray id = d.mid(at, 4);
        const uint32_t len = u32(at + 4);
        // The rate sits 4 bytes into the chunk body, after format tag and channel count. It is set
        // only if this chunk precedes "data", where reading ends.
        if (id == "fmt " && rate) {
            *rate = static_cast<int>(u32(at + 12));
        }
        if (id == "data") {
            // A length larger than the file is cut to the bytes present.
            const uint32_t avail = std::min<uint32_t>(len, static_cast<uint32_t>(d.size() - at - 8));
            out.resize(avail / 2);
            std::memcpy(out.data(), d.constData() + at + 8, out.size() * 2);
            return true;
        }
        // Chunks are padded to even length: a body of 5 bytes advances 8 + 6 = 14.
        at += 8 + static_cast<int>(len + (len & 1));
    }
    return false;
}

bool SpeechFixture::speak(const QString &voice, const QString &text, std::vector<int16_t> &out, int speed, int pitch)
{
    out.clear();
    QTemporaryDir dir;
    const QString raw = dir.filePath("raw.wav");
    const QString wav = dir.filePath("16k.wav");
    QStringList args{"-v", voice, "-w", raw};
    if (speed > 0) {
        args << "-s" << QString::number(speed);
    }
    if (pitch > 0) {
        args << "-p" << QString::number(pitch);
    }
    if (!Run("espeak-ng", args << text, m_error)) {
        return false;
    }
    // -R: repeatable; -D: no dither, so the samples are the same each run.
    if (!Run("sox", {"-R", "-D", raw, "-r", "16000", "-c", "1", "-b", "16", wav}, m_error)) {
        return false;
    }
    std::vector<int16_t> s;
    if (!readWav(wav, s)) {
        m_error = "unreadable " + wav;
        return false;
    }
    // Trims to the half-open range [a, b). For samples 0, 100, 500, -20, 400, 0 that gives a = 2
    // and b = 5; the quiet sample inside stays.
    size_t a = 0;
    while (a < s.size() && std::abs(s[a]) <= kTrimLevel) {
        ++a;
    }
    size_t b = s.size();
    while (b > a && std::abs(s[b - 1]) <= kTrimLevel) {
        --b;
    }
    if (a >= b) {
        m_error = "no speech from espeak-ng for " + text;
        return false;
    }
    out.assign(s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b));
    return true;
}

std::vector<int16_t> SpeechFixture::music(double seconds, uint32_t seed, double level)
{
    // The xor gives music a different stream from build(), which uses the same seed.
    Random rnd(seed ^ 0x3E51C);
    const size_t n = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> out(n, 0);
    size_t at = 0;
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    while (at < n) {
        const size_t len = static_cast<size_t>((0.25 + 0.25 * rnd.uniform()) * kRate);
        // A triad on a note of the scale around A3, three harmonics each.
        const int root = kScale[rnd.next() % 8] - 12;
        const int chord[3] = {root, root + 4, root + 7};
        for (size_t i = 0; i < len && at + i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // A 20 ms linear attack avoids a click at each chord change.
            const double env = std::min(1.0, t / 0.02) * std::exp(-2.5 * t);
            double v = 0;
            for (int note : chord) {
                const double f = 220.0 * std::pow(2.0, note / 12.0);
                for (int h = 1; h <= 3; ++h) {
                    v += std::sin(2 * M_PI * f * h * t) / (h * 3.0);
                }
            }
            // The nine partials sum to at most 1.83, so the peak stays below about 1.15 times
            // `level`.
            out[at + i] = static_cast<int16_t>(std::round(32767.0 * level * env * v / 1.6));
        }
        at += len;
    }
    return out;
}

void SpeechFixture::addNoise(std::vector<int16_t> &audio, const std::vector<_LineTruth> &truth, double snrDb,
                             uint32_t seed, bool pink)
{
    double power = 0;
    size_t n = 0;
    for (const _LineTruth &t : truth) {
        for (size_t i = static_cast<size_t>(t.start_ms * 16); i < static_cast<size_t>(t.end_ms * 16) && i < audio.size();
             ++i) {
            power += static_cast<double>(audio[i]) * audio[i];
            ++n;
        }
    }
    if (n == 0 || audio.empty()) {
        return;
    }
    Random rnd(seed ^ 0x5EED);
    // The noise is generated whole first, because its measured power sets the gain, whichever
    // colour it has.
    std::vector<double> noise(audio.size());
    double b[7] = {0, 0, 0, 0, 0, 0, 0};
    double noisePower = 0;
    for (double &v : noise) {
        const double w = rnd.gauss();
        if (pink) {
            // Paul Kellet's filter: about -3 dB per octave.
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            // b[6] still holds the previous sample's term here, so it is updated afterwards.
            v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
            b[6] = w * 0.115926;
        } else {
            v = w;
        }
        noisePower += v * v;
    }
    noisePower /= static_cast<double>(noise.size());
    // Speech power 1000000, noise power 1 and 20 dB give sqrt(1000000 / 100) = 100.
    const double scale = std::sqrt(power / n / std::pow(10.0, snrDb / 10.0) / noisePower);
    for (size_t i = 0; i < audio.size(); ++i) {
        const double v = audio[i] + scale * noise[i];
        audio[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(v))));
    }
}

bool SpeechFixture::build(const _FixtureSpec &spec, std::vector<int16_t> &audio, std::vector<_LineTruth> &truth)
{
    audio.clear();
    truth.clear();
    Random rnd(spec.seed);
    auto silence = [&](double seconds) { audio.insert(audio.end(), static_cast<size_t>(seconds * kRate), 0); };
    if (spec.musicLead > 0) {
        const std::vector<int16_t> m = music(spec.musicLead, spec.seed);
        audio.insert(audio.end(), m.begin(), m.end());
    }
    silence(spec.leadSilence);
    for (int i = 0; i < spec.lines.size(); ++i) {
        if (i > 0) {
            silence(spec.pauseMin + (spec.pauseMax - spec.pauseMin) * rnd.uniform());
        }
        _LineTruth t;
        t.start_ms = static_cast<int64_t>(audio.size() / 16);
        const QStringList &pieces = spec.lines[i];
        int speed = 0;
        if (spec.speedMax > 0 && spec.speedDrift) {
            // From 100 to 200 over five lines, the third gets 100 + 100 * 2 / 4 = 150. The max()
            // avoids dividing by zero for a single line.
            speed = spec.speedMin + (spec.speedMax - spec.speedMin) * i / std::max(1, int(spec.lines.size()) - 1);
        } else if (spec.speedMax > 0) {
            // The + 1 makes speedMax itself reachable.
            speed = spec.speedMin + static_cast<int>((spec.speedMax - spec.speedMin + 1) * rnd.uniform());
        }
        QString voice = i < spec.lineVoices.size() ? spec.lineVoices[i] : spec.voice;
        // A pool overrides lineVoices, and its draw shifts all later random values.
        if (!spec.voicePool.isEmpty()) {
            voice = spec.voicePool[static_cast<int>(rnd.next() % spec.voicePool.size())];
        }
        int pitch = 0;
        if (spec.pitchMax > 0) {
            pitch = spec.pitchMin + static_cast<int>((spec.pitchMax - spec.pitchMin + 1) * rnd.uniform());
        }
        for (int k = 0; k < pieces.size(); ++k) {
            if (k > 0) {
                silence(spec.innerMin + (spec.innerMax - spec.innerMin) * rnd.uniform());
            }
            std::vector<int16_t> s;
            if (!speak(voice, pieces[k], s, speed, pitch)) {
                return false;
            }
            audio.insert(audio.end(), s.begin(), s.end());
        }
        // Pauses between pieces fall inside the line's span, so they also count towards its speech
        // power.
        t.end_ms = static_cast<int64_t>(audio.size() / 16);
        truth.push_back(t);
    }
    silence(spec.tailSilence);
    addNoise(audio, truth, spec.snrDb, spec.seed, spec.pinkNoise);
    return true;
}
