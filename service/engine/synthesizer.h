// Speech synthesis of transcript lines with libespeak-ng, in process: a
// Mandarin voice for CJK text, for Latin text a voice of the language its
// letters point to (English when they point to none), a line of mixed
// scripts spoken run by run. The library keeps one state for the whole
// process, so every use takes one lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvo_engine {

class Synthesizer
{
public:
    // Whether the library and its English and Mandarin voices are there.
    // The voice data are looked for in the folder that the environment
    // variable ZELVO_ESPEAK_DATA_DIR names, else where the library looks;
    // decided at the first call, for the life of the process.
    static bool available();

    // Sample rate of what speak() gives (0 when not available).
    static int sampleRate();

    // Speaks one line; its leading and trailing silence cut away. False when
    // the library is not available or gives no speech.
    static bool speak(const std::string &text, std::vector<int16_t> &out);
};

} // namespace zelvo_engine
