#include "synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <cstdlib>
#include <mutex>

namespace zelvo_engine {
namespace {

std::mutex g_lock; // the library's state is the process's
bool g_tried = false;
bool g_ready = false;
int g_rate = 0;

const int kTrimLevel = 200; // |sample| that counts as speech at the ends

int Collect(short *wav, int count, espeak_EVENT *events)
{
    if (wav && count > 0 && events) {
        auto *out = static_cast<std::vector<int16_t> *>(events->user_data);
        if (out) {
            out->insert(out->end(), wav, wav + count);
        }
    }
    return 0;
}

bool ReadyLocked()
{
    if (g_tried) {
        return g_ready;
    }
    g_tried = true;
    const char *dir = std::getenv("ZELVO_ESPEAK_DATA_DIR");
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dir && *dir ? dir : nullptr,
                                       espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        return false;
    }
    espeak_SetSynthCallback(Collect);
    if (espeak_SetVoiceByName("cmn") != EE_OK || espeak_SetVoiceByName("en-us") != EE_OK) {
        return false;
    }
    g_rate = rate;
    g_ready = true;
    return true;
}

// Decodes one UTF-8 code point at s[i], advancing i; 0xFFFD for a bad byte.
uint32_t Next(const std::string &s, size_t &i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp;
}

bool IsCjk(uint32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FA1F) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           c == 0x3007;
}

bool IsLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F) ||
           (c >= 0x370 && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1EFF);
}

// Lower case of Latin-1 and Latin Extended-A letters.
uint32_t Fold(uint32_t c)
{
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c | 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return c % 2 == 1 ? c + 1 : c;
    }
    return c;
}

// Short words that are frequent in one language and rare in the others:
// Spanish, Italian and French lines are often written without their accents
// (numero, esta, citta), and an English voice reads them far from how they
// sound.
struct _WordVote {
    const char *word;
    int en, es, it, fr, de;
};
// Votes for English, Spanish, Italian, French and German.
const _WordVote kWordVotes[] = {
    {"el", 0, 2, 0, 0, 0}, {"los", 0, 2, 0, 0, 0}, {"las", 0, 2, 0, 0, 0}, {"del", 0, 2, 1, 0, 0},
    {"que", 0, 1, 0, 1, 0}, {"y", 0, 2, 0, 0, 0}, {"por", 0, 2, 0, 0, 0}, {"para", 0, 2, 0, 0, 0},
    {"con", 0, 1, 1, 0, 0}, {"su", 0, 1, 1, 0, 0}, {"sus", 0, 2, 0, 0, 0}, {"una", 0, 1, 1, 0, 0},
    {"es", 0, 1, 0, 0, 0}, {"esta", 0, 2, 0, 0, 0}, {"este", 0, 2, 0, 0, 0}, {"usted", 0, 3, 0, 0, 0},
    {"favor", 0, 2, 0, 0, 0}, {"ha", 0, 1, 1, 0, 0}, {"se", 0, 1, 1, 1, 0}, {"lo", 0, 1, 1, 0, 0},
    {"il", 0, 0, 2, 1, 0}, {"di", 0, 0, 2, 0, 0}, {"della", 0, 0, 3, 0, 0}, {"per", 0, 0, 2, 0, 0},
    {"non", 0, 0, 2, 0, 0}, {"sono", 0, 0, 3, 0, 0}, {"questo", 0, 0, 3, 0, 0}, {"questa", 0, 0, 3, 0, 0},
    {"gli", 0, 0, 3, 0, 0}, {"alla", 0, 0, 2, 0, 0}, {"al", 0, 1, 1, 0, 0}, {"e", 0, 0, 1, 0, 0},
    {"le", 0, 0, 1, 2, 0}, {"les", 0, 0, 0, 3, 0}, {"des", 0, 0, 0, 2, 0}, {"du", 0, 0, 0, 2, 0},
    {"et", 0, 0, 0, 2, 0}, {"vous", 0, 0, 0, 3, 0}, {"votre", 0, 0, 0, 3, 0}, {"pour", 0, 0, 0, 3, 0},
    {"est", 0, 0, 0, 2, 0}, {"pas", 0, 0, 0, 2, 0}, {"une", 0, 0, 0, 2, 0}, {"au", 0, 0, 0, 2, 0},
    {"der", 0, 0, 0, 0, 3}, {"die", 0, 0, 0, 0, 2}, {"das", 0, 0, 0, 0, 2}, {"und", 0, 0, 0, 0, 3},
    {"ist", 0, 0, 0, 0, 3}, {"the", 3, 0, 0, 0, 0}, {"and", 3, 0, 0, 0, 0}, {"you", 3, 0, 0, 0, 0},
    {"your", 3, 0, 0, 0, 0}, {"is", 2, 0, 0, 0, 0}, {"to", 2, 0, 0, 0, 0}, {"of", 2, 0, 0, 0, 0},
    {"for", 2, 0, 0, 0, 0}, {"this", 2, 0, 0, 0, 0}, {"that", 2, 0, 0, 0, 0}, {"with", 2, 0, 0, 0, 0},
    {"please", 3, 0, 0, 0, 0}, {"nicht", 0, 0, 0, 0, 3}, {"ich", 0, 0, 0, 0, 3}, {"sie", 0, 0, 0, 0, 2},
};

// The voice for Latin (or Cyrillic, Greek) text by the letters it holds,
// and by its frequent short words.
std::string LatinVoice(const std::string &text)
{
    int cs = 0, pl = 0, hu = 0, sk = 0, lt = 0, de = 0, es = 0, fr = 0, ru = 0, el = 0, it = 0, en = 0;
    {
        std::string word;
        for (size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                word += static_cast<char>(c | 0x20);
                continue;
            }
            if (!word.empty() && (static_cast<unsigned char>(c) < 0x80)) {
                for (const _WordVote &v : kWordVotes) {
                    if (word == v.word) {
                        en += v.en;
                        es += v.es;
                        it += v.it;
                        fr += v.fr;
                        de += v.de;
                    }
                }
            }
            word.clear();
        }
    }
    for (size_t i = 0; i < text.size();) {
        const uint32_t l = Fold(Next(text, i));
        switch (l) {
        case 0x159: case 0x11B: case 0x16F: case 0x10F: case 0x165: case 0x148: // ř ě ů ď ť ň
            cs += 2;
            break;
        case 0x105: case 0x119: case 0x142: case 0x15B: case 0x17A: case 0x17C: case 0x144: // ą ę ł ś ź ż ń
            pl += 2;
            break;
        case 0x151: case 0x171: // ő ű
            hu += 2;
            break;
        case 0x13E: case 0x13A: case 0x155: case 0xF4: // ľ ĺ ŕ ô
            sk += 2;
            break;
        case 0x173: case 0x12F: case 0x117: case 0x16B: // ų į ė ū
            lt += 2;
            break;
        case 0xDF: case 0xE4: case 0xFC: // ß ä ü
            de += 1;
            break;
        case 0xF1: case 0xA1: case 0xBF: // ñ ¡ ¿
            es += 2;
            break;
        case 0xEC: case 0xF2: // ì ò
            it += 2;
            break;
        case 0xE0: case 0xE8: case 0xF9: // à è ù
            it += 1;
            fr += 1;
            break;
        case 0xE7: case 0x153: case 0xEA: case 0xEB: case 0xEE: case 0xE2: case 0xFB:
            fr += 1;
            break;
        case 0x10D: case 0x161: case 0x17E: case 0xE1: case 0xED: case 0xFD: case 0xE9: case 0xFA: // č š ž á í ý é ú
            cs += 1;
            sk += 1;
            break;
        case 0xF3: // ó
            pl += 1;
            cs += 1;
            hu += 1;
            es += 1;
            break;
        case 0xF6: // ö
            de += 1;
            hu += 1;
            break;
        default:
            if (l >= 0x400 && l <= 0x4FF) {
                ++ru;
            } else if (l >= 0x370 && l <= 0x3FF) {
                ++el;
            }
            break;
        }
    }
    struct {
        int score;
        const char *voice;
    } const votes[] = {{cs, "cs"}, {pl, "pl"}, {hu, "hu"}, {sk, "sk"}, {lt, "lt"}, {de, "de"},
                       {es, "es"}, {fr, "fr"}, {it, "it"}, {ru, "ru"}, {el, "el"}};
    int best = en; // another voice only on more evidence than for English
    const char *voice = "en-us";
    for (const auto &v : votes) {
        if (v.score > best) {
            best = v.score;
            voice = v.voice;
        }
    }
    return voice;
}

// Speaks one run of text with a voice, appending to `out`.
void SpeakLocked(const std::string &voice, const std::string &text, std::vector<int16_t> &out)
{
    // The voice is set anew for every run, so that what was spoken before
    // leaves nothing behind.
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
        espeak_SetVoiceByName("en-us");
    }
    // The library draws the noise of some sounds from rand(): seeded the
    // same for every run, a line sounds the same whatever came before.
    std::srand(1);
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &out);
}

} // namespace

bool Synthesizer::available()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return ReadyLocked();
}

int Synthesizer::sampleRate()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return ReadyLocked() ? g_rate : 0;
}

bool Synthesizer::speak(const std::string &text, std::vector<int16_t> &out)
{
    out.clear();
    // Runs of one script: CJK (with the digits and marks between its
    // characters) and the rest.
    std::vector<std::pair<bool, std::string>> runs;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const uint32_t c = Next(text, i);
        const bool letter = IsLetter(c);
        const bool cjk = IsCjk(c);
        bool kind = runs.empty() ? cjk : runs.back().first;
        if (cjk) {
            kind = true;
        } else if (letter) {
            kind = false;
        }
        if (runs.empty() || runs.back().first != kind) {
            runs.push_back({kind, std::string()});
        }
        runs.back().second.append(text, at, i - at);
    }
    const std::string latin = LatinVoice(text);
    std::lock_guard<std::mutex> lock(g_lock);
    if (!ReadyLocked()) {
        return false;
    }
    for (const auto &r : runs) {
        SpeakLocked(r.first ? "cmn" : latin, r.second, out);
    }
    size_t a = 0;
    while (a < out.size() && std::abs(out[a]) <= kTrimLevel) {
        ++a;
    }
    size_t b = out.size();
    while (b > a && std::abs(out[b - 1]) <= kTrimLevel) {
        --b;
    }
    if (a >= b) {
        out.clear();
        return false;
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(b), out.end());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(a));
    return true;
}

} // namespace zelvo_engine
