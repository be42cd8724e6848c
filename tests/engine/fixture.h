// Recordings for the engine tests and the benchmark, made from espeak-ng
// speech: each line spoken (one or more pieces), trimmed of espeak's own
// silence, joined with pauses of seeded random length, with seeded white noise
// added at a given signal-to-noise ratio. The fixture knows where each line's
// speech is.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct _FixtureSpec {
    QString voice;              // espeak-ng voice: "cmn", "en-us"
    QStringList lineVoices;     // a voice per line, in place of `voice`
    QStringList voicePool;      // ... or one drawn for each line from these
    int pitchMin = 0;           // espeak-ng pitch (0..99) of each line drawn
    int pitchMax = 0;           // between these (0: its default)
    double musicLead = 0;       // seconds of synthetic music before the first line
    double leadSilence = 0.6;   // seconds before the first line (after any music)
    double tailSilence = 0.8;   // seconds after the last line
    QList<QStringList> lines;   // each line as the pieces it is spoken in
    double pauseMin = 0.3;      // seconds between lines
    double pauseMax = 1.5;
    double innerMin = 0.2;      // seconds between the pieces of one line
    double innerMax = 0.4;
    double snrDb = 35;          // speech power over noise power
    bool pinkNoise = false;     // pink noise in place of white
    int speedMin = 0;           // espeak-ng words per minute of each line,
    int speedMax = 0;           // drawn between these (0: its default)
    bool speedDrift = false;    // ... or going from the first to the second line by line
    uint32_t seed = 1;
};

// The q-quantile of `v` (0..1), between neighbouring values; 0 when empty.
double Quantile(std::vector<double> v, double q);

struct _LineTruth {
    int64_t start_ms;
    int64_t end_ms;
};

class SpeechFixture
{
public:
    // Speaks one text and returns it as 16 kHz mono samples, trimmed of its
    // leading and trailing silence. Empty on failure (message in error()).
    bool speak(const QString &voice, const QString &text, std::vector<int16_t> &out, int speed = 0, int pitch = 0);

    // Builds the recording of a spec. Returns false on failure.
    bool build(const _FixtureSpec &spec, std::vector<int16_t> &audio, std::vector<_LineTruth> &truth);

    QString error() const { return m_error; }

    // Reads a 16-bit PCM WAV (any rate; mono expected). False on failure.
    static bool readWav(const QString &path, std::vector<int16_t> &out, int *rate = nullptr);

    // Seeded generator: the same numbers on every system.
    class Random
    {
    public:
        explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
        uint32_t next();
        double uniform(); // [0, 1)
        double gauss();

    private:
        uint64_t m_state;
    };

    // Seeded synthetic music: chords of a few harmonics that change every
    // quarter to half second, with an attack and a decay, at about `level`
    // of full scale.
    static std::vector<int16_t> music(double seconds, uint32_t seed, double level = 0.25);

    // Adds white (or pink) noise to `audio` at `snrDb` below the power of
    // the samples that are speech (the truth spans).
    static void addNoise(std::vector<int16_t> &audio, const std::vector<_LineTruth> &truth, double snrDb,
                         uint32_t seed, bool pink = false);

private:
    QString m_error;
};
