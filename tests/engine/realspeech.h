// Recordings for the engine tests made of real recorded speech: the voice
// prompts that Debian ships in asterisk-core-sounds-XX-g722 (16 kHz G.722,
// read with ffmpeg), with their texts from the package's documentation. The
// prompts are placed at known offsets in the layouts that trouble an aligner
// (long lines with pauses inside, speech without text, lines never spoken,
// long noise at the edges, lines that run on, music at the start) over a noise
// bed. The truth of each line is the speech measured in its prompts. The texts
// do not always match the recordings word for word, as with a real transcript.
// ZELVO_TEST_VOICE (e.g. "pitch:-300", "tempo:0.85" or "pitch:300,tempo:1.2")
// turns every prompt into another voice with sox before its speech is
// measured, to see how the engine does on speakers unlike these four.
#pragma once

#include "fixture.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One recording with its transcript.
struct _RealCase {
    QString name;                    // "<kind>-<language>"
    std::vector<int16_t> audio;      // 16 kHz mono
    QStringList lines;               // the transcript
    std::vector<_LineTruth> truth;   // per transcript line; start -1 where never spoken
    std::vector<_LineTruth> asides;  // speech without text
};

class RealSpeech
{
public:
    // The languages with prompts: "en", "es", "fr", "it".
    static QStringList languages();
    // The layouts: "long", "aside", "intro", "unspoken", "noise", "run-on", "music".
    static QStringList kinds();

    // Builds one case of `kind` in `language` ("mixed" with kind "long20"
    // for twenty minutes of all four languages). The seed varies which
    // prompts are picked, the pauses and the noise. False with error() set
    // when the prompts are not installed or cannot be read.
    bool build(const QString &kind, const QString &language, uint32_t seed, _RealCase &out);

    QString error() const { return m_error; }

private:
    struct _Prompt {
        QString file;
        QString text;
    };
    struct _Piece {
        std::vector<int16_t> samples; // the speech with a little of its silence on each side
        size_t speechFirst = 0;       // where the measured speech lies in it
        size_t speechEnd = 0;
    };

    bool prompts(const QString &language, std::vector<_Prompt> &out);
    bool piece(const _Prompt &p, _Piece &out);

    QString m_error;
};
