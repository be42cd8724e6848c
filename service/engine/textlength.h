// The spoken length of a transcript line, in syllables, estimated from its
// text alone: a CJK character is one syllable, a Latin word counts its vowel
// groups, and numbers count the syllables they are read with.
#pragma once

#include <string>

namespace zelvo_engine {

// Syllables of one line of UTF-8 text; 0 when it holds nothing spoken
// (punctuation, symbols). Invalid UTF-8 bytes are skipped.
double SpokenSyllables(const std::string &text);

} // namespace zelvo_engine
