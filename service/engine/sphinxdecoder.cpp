/*
 * Loads a pocketsphinx model and turns samples into words timed from the start of the recording.
 * open() has to succeed first, since the other calls use the decoder it creates. decode() then
 * takes one whole utterance per call, while restart() and listen() only affect the noise estimate
 * carried between utterances.
 */
#include "sphinxdecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>

#include <mutex>
#include <vector>
#include <sys/stat.h>

namespace zelvo_engine {
namespace {

bool IsFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The model's log output would go to standard error; the program has no use
// for it.
void QuietSphinx()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

} // namespace

SphinxDecoder::~SphinxDecoder()
{
    if (m_ps) {
        ps_free(m_ps);
    }
}

bool SphinxDecoder::open(const std::string &dir)
{
    const std::string hmm = dir + "/en-us";
    const std::string lm = dir + "/en-us.lm.bin";
    const std::string dict = dir + "/cmudict-en-us.dict";
    // Of the acoustic model folder only mdef is looked for; trouble with its other files is left
    // to ps_init.
    if (!IsFile(hmm + "/mdef") || !IsFile(lm) || !IsFile(dict)) {
        return false;
    }
    QuietSphinx();
    // Model loading touches shared state of the library; one at a time.
    static std::mutex loading;
    std::lock_guard<std::mutex> lock(loading);
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                   "-dict", dict.c_str(), static_cast<char *>(nullptr));
    if (!config) {
        return false;
    }
    m_ps = ps_init(config);
    // ps_init holds its own reference to the config, so this gives up only ours, whether or not
    // loading worked.
    cmd_ln_free_r(config);
    return m_ps != nullptr;
}

void SphinxDecoder::restart()
{
    ps_start_stream(m_ps);
}

void SphinxDecoder::listen(const int16_t *samples, size_t count)
{
    fe_t *fe = ps_get_fe(m_ps);
    const int width = fe_get_output_size(fe);
    const int kFrames = 256;
    std::vector<mfcc_t> store(static_cast<size_t>(kFrames) * static_cast<size_t>(width));
    std::vector<mfcc_t *> rows(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        rows[i] = store.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
    }
    if (fe_start_utt(fe) < 0) {
        return;
    }
    const int16 *at = samples;
    size_t left = count;
    while (left > 0) {
        // In: the rows available; out: the rows filled. It must be reset before each call.
        int32 frames = kFrames;
        const size_t before = left;
        // A call that neither yields a frame nor consumes a sample would repeat forever, so it
        // ends the loop. The features themselves are overwritten unread.
        if (fe_process_frames(fe, &at, &left, rows.data(), &frames, nullptr) < 0 || (frames == 0 && left == before)) {
            break;
        }
    }
    int32 last = 0;
    fe_end_utt(fe, rows[0], &last);
}

bool SphinxDecoder::decode(const int16_t *samples, size_t count, int64_t offset_ms,
                           std::vector<_RecognizedWord> &words)
{
    if (ps_start_utt(m_ps) < 0) {
        return false;
    }
    // FALSE keeps the search on; TRUE says the buffer holds the whole utterance.
    if (ps_process_raw(m_ps, samples, count, FALSE, TRUE) < 0) {
        ps_end_utt(m_ps);
        return false;
    }
    if (ps_end_utt(m_ps) < 0) {
        return false;
    }
    for (ps_seg_t *seg = ps_seg_iter(m_ps); seg; seg = ps_seg_next(seg)) {
        const char *w = ps_seg_word(seg);
        if (!w || !*w || *w == '<' || *w == '[' || *w == '+') {
            continue; // <s>, </s>, <sil>, [NOISE], ++fillers++
        }
        std::string text(w);
        const size_t paren = text.find('(');
        if (paren != std::string::npos && paren > 0) {
            text.erase(paren); // alternative pronunciation "read(2)"
        }
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        // Frames last 10 ms and ef is inclusive: with offset 2000, sf 5 and ef 9 give 2050 to
        // 2100.
        words.push_back({offset_ms + sf * 10LL, offset_ms + (ef + 1) * 10LL, text});
    }
    return true;
}

} // namespace zelvo_engine
