// The spoken length of a transcript line, in syllables, estimated from its
// text alone: a CJK character is one syllable, a Latin word counts its vowel
// groups (accented ones included, and r or l between consonants in lines
// that are not English), an abbreviation in capitals its letters, and
// numbers count the syllables they are read with (in Chinese, in English, or
// in a Latin line with accents the way the languages of Europe read them).
#pragma once

#include <string>

namespace zelvo_engine {

// Syllables of a line by how they are spoken: those of CJK characters (and
// of numbers read in a CJK line), and all others. The two are spoken at
// different rates.
// `phrases` counts the stretches between punctuation that marks a pause
// (commas, full stops and the like); 1 for a line without any.
struct _Syllables {
    double cjk = 0;
    double other = 0;
    int phrases = 0;
};

_Syllables SpokenSyllablesByScript(const std::string &text);

// Syllables of one line of UTF-8 text; 0 when it holds nothing spoken
// (punctuation, symbols). Invalid UTF-8 bytes are skipped.
double SpokenSyllables(const std::string &text);

} // namespace zelvo_engine
