// One pocketsphinx decoder with the en-us model: loads the model from a
// folder and turns utterances into timed words. Each run of the engine has
// its own decoders, one per thread that decodes, so no two threads share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace zelvo_engine {

// A recognised word; times in milliseconds from the start of the recording.
struct _RecognizedWord {
    int64_t start_ms;
    int64_t end_ms;
    std::string text;
};

class SphinxDecoder
{
public:
    SphinxDecoder() = default;
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder &) = delete;
    SphinxDecoder &operator=(const SphinxDecoder &) = delete;

    // Loads the model of `dir`: the acoustic model folder en-us, the
    // language model en-us.lm.bin and the dictionary cmudict-en-us.dict.
    // False when a file is missing or the model does not load.
    bool open(const std::string &dir);

    // Decodes one utterance of 16 kHz samples that starts at `offset_ms`
    // and appends its words (no silences, noises or fillers).
    bool decode(const int16_t *samples, size_t count, int64_t offset_ms, std::vector<_RecognizedWord> &words);

    // The decoder's front end follows the noise level of what it hears from
    // one utterance to the next. restart() takes it back to where it was
    // when the model was loaded; listen() runs the front end over audio
    // without decoding it, which moves the estimate as decoding that audio
    // would.
    void restart();
    void listen(const int16_t *samples, size_t count);

private:
    ps_decoder_s *m_ps = nullptr;
};

} // namespace zelvo_engine
