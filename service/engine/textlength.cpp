#include "textlength.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvo_engine {
namespace {

// Decodes UTF-8 into code points; malformed sequences are dropped.
std::vector<uint32_t> Decode(const std::string &s)
{
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n) {
                ok = false;
                break;
            }
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

bool IsCjk(uint32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x20000 && c <= 0x2FA1F) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || // kana
           (c >= 0xAC00 && c <= 0xD7A3) || c == 0x3007;                    // hangul, 〇
}

int DigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 0xFF10 && c <= 0xFF19) {
        return static_cast<int>(c - 0xFF10);
    }
    return -1;
}

// Letters of alphabetic scripts, folded to lower case where it matters for
// the vowel test; 0 when c is not a letter.
uint32_t Letter(uint32_t c)
{
    if (c >= 0xFF21 && c <= 0xFF3A) {
        c = c - 0xFF21 + 'a';
    } else if (c >= 0xFF41 && c <= 0xFF5A) {
        c = c - 0xFF41 + 'a';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 'a';
    }
    if (c >= 'a' && c <= 'z') {
        return c;
    }
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
        (c >= 0x400 && c <= 0x4FF) || (c >= 0x1E00 && c <= 0x1EFF)) {
        if (c >= 0x410 && c <= 0x42F) {
            return c + 0x20; // Cyrillic upper to lower
        }
        return c;
    }
    return 0;
}

bool IsVowel(uint32_t c)
{
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
    // Cyrillic
    case 0x430: case 0x435: case 0x451: case 0x438: case 0x43E: case 0x443:
    case 0x44B: case 0x44D: case 0x44E: case 0x44F:
    // Greek
    case 0x3B1: case 0x3B5: case 0x3B7: case 0x3B9: case 0x3BF: case 0x3C5: case 0x3C9:
    case 0x3AC: case 0x3AD: case 0x3AE: case 0x3AF: case 0x3CC: case 0x3CD: case 0x3CE:
        return true;
    default:
        break;
    }
    // Accented Latin vowels: Latin-1, Latin Extended-A and -B (ě ů ę ű ų ą
    // ė į ő œ, pinyin's ǎ ǐ ǒ ǔ, ơ ư), and Vietnamese in Latin Extended
    // Additional.
    if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xC8 && c <= 0xCF) || (c >= 0xD2 && c <= 0xD6) ||
        (c >= 0xD8 && c <= 0xDD) || (c >= 0xE0 && c <= 0xE6) || (c >= 0xE8 && c <= 0xEF) ||
        (c >= 0xF2 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFD) || c == 0xFF) {
        return true;
    }
    static const uint32_t ranges[][2] = {
        {0x100, 0x105}, {0x112, 0x11B}, {0x128, 0x131}, {0x14C, 0x153}, {0x168, 0x173}, {0x176, 0x178},
        {0x1A0, 0x1A1}, {0x1AF, 0x1B0}, {0x1CD, 0x1DC}, {0x1DE, 0x1E3}, {0x1EA, 0x1ED}, {0x1FA, 0x1FF},
        {0x200, 0x20F}, {0x214, 0x217}, {0x1EA0, 0x1EF9},
    };
    for (const auto &r : ranges) {
        if (c >= r[0] && c <= r[1]) {
            return true;
        }
    }
    return false;
}

bool IsCombiningMark(uint32_t c)
{
    return c >= 0x300 && c <= 0x36F;
}

// Upper-case letters of Latin, Greek and Cyrillic (before folding).
bool IsUpper(uint32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9) || (c >= 0x400 && c <= 0x42F)) {
        return true;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c % 2 == 0;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return c % 2 == 1;
    }
    if (c >= 0x1E00 && c <= 0x1EFF) {
        return c % 2 == 0;
    }
    return false;
}

// Latin letters beyond ASCII: a line holding them is not plain English.
bool IsAccentedLatin(uint32_t c)
{
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}

bool IsLiquid(uint32_t c)
{
    return c == 'r' || c == 'l' || c == 0x155 || c == 0x13A; // r l ŕ ĺ
}

// Syllables of one alphabetic word (folded letters). `english`: the line
// reads as English; else a lone consonant is a preposition spoken with the
// next word ("v", "w", "z") and r or l between consonants carries a
// syllable of its own ("vlk", "Brno", "čtvrt").
double WordSyllables(const std::vector<uint32_t> &w, bool english)
{
    int groups = 0;
    bool inVowel = false;
    for (size_t i = 0; i < w.size(); ++i) {
        // A leading y before a vowel is a consonant ("yes").
        const bool v = IsVowel(w[i]) && !(w[i] == 'y' && i == 0 && w.size() > 1 && IsVowel(w[1]));
        if (v && !inVowel) {
            ++groups;
        }
        inVowel = v;
    }
    if (!english) {
        if (w.size() == 1 && groups == 0) {
            return 0;
        }
        for (size_t i = 0; i < w.size(); ++i) {
            if (!IsLiquid(w[i]) || w.size() < 2) {
                continue;
            }
            const bool before = i == 0 || (!IsVowel(w[i - 1]) && w[i - 1] != w[i]);
            const bool after = i + 1 == w.size() || (!IsVowel(w[i + 1]) && w[i + 1] != w[i]);
            if (before && after && !(i == 0 && i + 1 == w.size())) {
                ++groups;
            }
        }
        return groups;
    }
    if (groups == 0) {
        // No vowel: an abbreviation spelled letter by letter ("TV", "HTML").
        double s = 0;
        for (uint32_t c : w) {
            s += (c == 'w') ? 3 : 1;
        }
        return s;
    }
    const size_t n = w.size();
    // A silent e before a suffix: "lovely", "careful", "movement".
    static const char *const suffixes[] = {"ly", "ful", "less", "ness", "ment"};
    for (const char *suffix : suffixes) {
        const size_t len = std::char_traits<char>::length(suffix);
        if (groups > 1 && n > len + 2 && w[n - len - 1] == 'e' && !IsVowel(w[n - len - 2])) {
            bool match = true;
            for (size_t k = 0; k < len; ++k) {
                match = match && w[n - len + k] == static_cast<uint32_t>(suffix[k]);
            }
            if (match) {
                --groups;
                break;
            }
        }
    }
    if (groups > 1 && n > 2) {
        // Silent final e ("make"), but not "-le" ("table") nor "-ee".
        if (w[n - 1] == 'e' && w[n - 2] != 'l' && !IsVowel(w[n - 2])) {
            --groups;
        } else if (n > 3 && w[n - 1] == 'd' && w[n - 2] == 'e' && w[n - 3] != 't' && w[n - 3] != 'd' &&
                   !IsVowel(w[n - 3])) {
            --groups; // "-ed" after most consonants ("played" no, "jumped")
        } else if (n > 3 && w[n - 1] == 's' && w[n - 2] == 'e' && !IsVowel(w[n - 3]) &&
                   w[n - 3] != 's' && w[n - 3] != 'x' && w[n - 3] != 'z' && w[n - 3] != 'c' &&
                   w[n - 3] != 'g' && w[n - 3] != 'h') {
            --groups; // "makes", but not "boxes", "wishes"
        }
    }
    return groups;
}

// Punctuation after which a speaker usually pauses.
bool IsBreak(uint32_t c)
{
    switch (c) {
    case ',': case '.': case '!': case '?': case ';': case ':':
    case 0xFF0C: case 0x3002: case 0xFF01: case 0xFF1F: case 0xFF1B: case 0xFF1A: case 0x2026:
        return true;
    default:
        return false;
    }
}

const int kOnes[] = {2, 1, 1, 1, 1, 1, 1, 2, 1, 1};        // zero..nine
const int kTeens[] = {1, 3, 1, 2, 2, 2, 2, 3, 2, 2};       // ten..nineteen
const int kTens[] = {0, 0, 2, 2, 2, 2, 2, 3, 2, 2};        // -, -, twenty..ninety

int EnglishBelowHundred(int n)
{
    if (n < 10) {
        return kOnes[n];
    }
    if (n < 20) {
        return kTeens[n - 10];
    }
    return kTens[n / 10] + (n % 10 ? kOnes[n % 10] : 0);
}

int EnglishBelowThousand(int n)
{
    const int h = n / 100;
    const int r = n % 100;
    int s = 0;
    if (h) {
        s += kOnes[h] + 2; // "hundred"
        if (r) {
            s += 1; // "and"
        }
    }
    if (r || !h) {
        s += EnglishBelowHundred(r);
    }
    return s;
}

// Syllables of a run of digits read as a number.
double EnglishInteger(const std::vector<int> &d)
{
    if (d.empty()) {
        return 0;
    }
    if (d.size() > 12 || (d.size() > 1 && d[0] == 0)) {
        double s = 0;
        for (int v : d) {
            s += kOnes[v];
        }
        return s;
    }
    long long v = 0;
    for (int x : d) {
        v = v * 10 + x;
    }
    if (v == 0) {
        return 2;
    }
    if (d.size() == 4 && v >= 1100 && v <= 1999 && v % 100 != 0) {
        // Years: "nineteen ninety-nine".
        return EnglishBelowHundred(static_cast<int>(v / 100)) +
               (v % 100 < 10 ? 1 + kOnes[v % 100] : EnglishBelowHundred(static_cast<int>(v % 100)));
    }
    double s = 0;
    static const long long scales[] = {1000000000LL, 1000000LL, 1000LL};
    for (long long sc : scales) {
        const int g = static_cast<int>(v / sc);
        if (g) {
            s += EnglishBelowThousand(g) + 2; // "billion", "million", "thousand"
        }
        v %= sc;
    }
    if (v) {
        s += EnglishBelowThousand(static_cast<int>(v));
    }
    return s;
}

// Numbers in a Latin line that is not English, read in full the way the
// languages of central Europe read them (Czech, Polish, Slovak, Hungarian
// and their neighbours: "tisíc devět set devadesát devět"); syllables
// averaged over them.
const double kEuOnes[] = {2, 2, 1, 1, 2, 1, 1, 2, 2, 2};
const double kEuTeens[] = {2, 3.5, 2.5, 2.5, 2.5, 2.5, 2.5, 3.5, 3.5, 4};
const double kEuTens[] = {0, 0, 2.5, 2.5, 3, 3, 3, 3.5, 3.5, 4};

double EuropeanBelowThousand(int n)
{
    double s = 0;
    const int h = n / 100;
    const int r = n % 100;
    if (h) {
        s += h == 1 ? 1 : kEuOnes[h] + 1; // "sto", "tři sta"
    }
    if (r >= 20) {
        s += kEuTens[r / 10] + (r % 10 ? kEuOnes[r % 10] : 0);
    } else if (r >= 10) {
        s += kEuTeens[r - 10];
    } else if (r || !h) {
        s += kEuOnes[r];
    }
    return s;
}

double EuropeanInteger(const std::vector<int> &d)
{
    if (d.empty()) {
        return 0;
    }
    if (d.size() > 12 || (d.size() > 1 && d[0] == 0)) {
        double s = 0;
        for (int v : d) {
            s += kEuOnes[v];
        }
        return s;
    }
    long long v = 0;
    for (int x : d) {
        v = v * 10 + x;
    }
    if (v == 0) {
        return kEuOnes[0];
    }
    double s = 0;
    static const long long scales[] = {1000000000LL, 1000000LL, 1000LL};
    static const double names[] = {3, 3, 2}; // "miliarda", "milion", "tisíc"
    for (int k = 0; k < 3; ++k) {
        const int g = static_cast<int>(v / scales[k]);
        if (g) {
            s += (g == 1 ? 0 : EuropeanBelowThousand(g)) + names[k] + (g == 1 ? 0 : 0.5);
        }
        v %= scales[k];
    }
    if (v) {
        s += EuropeanBelowThousand(static_cast<int>(v));
    }
    return s;
}

// Chinese reading of up to four digits (千百十个), without leading zeros.
int ChineseGroup(const int *d, int len, bool leading)
{
    int s = 0;
    bool pendingZero = false;
    bool any = false;
    for (int i = 0; i < len; ++i) {
        const int unit = len - 1 - i; // 3 千, 2 百, 1 十, 0 个
        if (d[i] == 0) {
            if (any) {
                pendingZero = true;
            }
            continue;
        }
        if (pendingZero) {
            s += 1; // 零
            pendingZero = false;
        }
        if (unit == 1 && d[i] == 1 && !any && leading) {
            s += 1; // 十 alone for 10-19
        } else {
            s += 1 + (unit > 0 ? 1 : 0);
        }
        any = true;
    }
    return s;
}

double ChineseInteger(const std::vector<int> &d)
{
    if (d.empty()) {
        return 0;
    }
    if (d.size() > 8 || (d.size() > 1 && d[0] == 0)) {
        return static_cast<double>(d.size()); // read digit by digit
    }
    bool allZero = true;
    for (int v : d) {
        allZero = allZero && v == 0;
    }
    if (allZero) {
        return 1;
    }
    const int len = static_cast<int>(d.size());
    if (len <= 4) {
        return ChineseGroup(d.data(), len, true);
    }
    const int hi = len - 4;
    int s = ChineseGroup(d.data(), hi, true) + 1; // 万
    const int lo = ChineseGroup(d.data() + hi, 4, false);
    if (lo && d[hi] == 0) {
        s += 1; // 零 after 万
    }
    return s + lo;
}

} // namespace

_Syllables SpokenSyllablesByScript(const std::string &text)
{
    const std::vector<uint32_t> cps = Decode(text);
    bool chinese = false;
    bool accented = false; // Latin beyond ASCII: not English
    bool lower = false;    // any lower-case letter
    for (uint32_t c : cps) {
        chinese = chinese || IsCjk(c);
        accented = accented || IsAccentedLatin(c);
        lower = lower || (Letter(c) && !IsUpper(c) && !(c >= 0x1E00 && c <= 0x1EFF && c % 2 == 0));
    }
    const bool european = accented && !chinese; // numbers read in a language of Europe, not English
    _Syllables total;
    size_t i = 0;
    const size_t n = cps.size();
    // Phrases: spoken stretches between punctuation that marks a break.
    double seen = 0;
    bool pendingBreak = false;
    auto countPhrase = [&] {
        const double now = total.cjk + total.other;
        if (now > seen) {
            if (total.phrases == 0 || pendingBreak) {
                ++total.phrases;
            }
            pendingBreak = false;
            seen = now;
        }
    };
    while (i < n) {
        countPhrase();
        const uint32_t c = cps[i];
        if (IsCjk(c)) {
            total.cjk += 1;
            ++i;
            continue;
        }
        if (DigitValue(c) >= 0) {
            // A number: digits with thousands separators, then an optional
            // decimal part read digit by digit after "point" / 点.
            std::vector<int> intDigits;
            std::vector<int> fracDigits;
            while (i < n) {
                const int v = DigitValue(cps[i]);
                if (v >= 0) {
                    intDigits.push_back(v);
                    ++i;
                } else if (cps[i] == ',' && i + 1 < n && DigitValue(cps[i + 1]) >= 0 && !chinese &&
                           !european) {
                    ++i; // 1,000
                } else if (european && (cps[i] == '.' || cps[i] == 0xA0) && i + 3 < n &&
                           DigitValue(cps[i + 1]) >= 0 && DigitValue(cps[i + 2]) >= 0 &&
                           DigitValue(cps[i + 3]) >= 0 && (i + 4 >= n || DigitValue(cps[i + 4]) < 0)) {
                    ++i; // 1.000 in most of Europe
                } else {
                    break;
                }
            }
            const uint32_t point = european ? ',' : '.';
            if (i + 1 < n && (cps[i] == point || cps[i] == 0xFF0E) && DigitValue(cps[i + 1]) >= 0) {
                ++i;
                while (i < n && DigitValue(cps[i]) >= 0) {
                    fracDigits.push_back(DigitValue(cps[i]));
                    ++i;
                }
            }
            double spoken = chinese    ? ChineseInteger(intDigits)
                            : european ? EuropeanInteger(intDigits)
                                       : EnglishInteger(intDigits);
            if (!fracDigits.empty()) {
                if (european) {
                    spoken += 2 + EuropeanInteger(fracDigits); // "tři celá čtrnáct"
                } else {
                    spoken += 1; // point / 点
                    for (int v : fracDigits) {
                        spoken += chinese ? 1 : kOnes[v];
                    }
                }
            }
            if (i < n && (cps[i] == '%' || cps[i] == 0xFF05)) {
                spoken += chinese ? 3 : 2; // 百分之 / percent / procent
                ++i;
            }
            (chinese ? total.cjk : total.other) += spoken;
            continue;
        }
        if (Letter(c)) {
            std::vector<uint32_t> word;
            int upper = 0;
            while (i < n && (Letter(cps[i]) || IsCombiningMark(cps[i]) || cps[i] == '\'' || cps[i] == 0x2019)) {
                if (Letter(cps[i])) {
                    word.push_back(Letter(cps[i]));
                    upper += IsUpper(cps[i]) ? 1 : 0;
                }
                ++i;
            }
            const int letters = static_cast<int>(word.size());
            bool vowel = false;
            for (uint32_t l : word) {
                vowel = vowel || IsVowel(l);
            }
            // An abbreviation in capitals is spelled letter by letter
            // ("USA", "EU", "OSN", "HTML"); in a line written all in
            // capitals only one without a vowel.
            const bool capitals = letters >= 2 && upper == letters;
            if (capitals && (!vowel || (lower && letters <= 3))) {
                double spelled = 0;
                for (uint32_t l : word) {
                    spelled += (l == 'w' && !european) ? 3 : 1;
                }
                total.other += spelled;
            } else {
                total.other += WordSyllables(word, !european);
            }
            continue;
        }
        if (c == '&' || c == '+' || c == '@' || c == '=') {
            (chinese ? total.cjk : total.other) += 1;
        } else if (c == '%' || c == 0xFF05) {
            (chinese ? total.cjk : total.other) += chinese ? 3 : 2;
        } else if (IsBreak(c)) {
            pendingBreak = true;
        }
        ++i;
    }
    countPhrase();
    return total;
}

double SpokenSyllables(const std::string &text)
{
    const _Syllables s = SpokenSyllablesByScript(text);
    return s.cjk + s.other;
}

} // namespace zelvo_engine
