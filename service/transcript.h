// Reads a transcript for alignment: a plain text (one cue per non-empty line)
// or an SRT file (one cue per block, its text lines joined).
#pragma once

#include "service/engine/engine.h"

#include <string>
#include <vector>

namespace zelvo_service {

// Splits transcript bytes (GB18030; a UTF-8 byte-order mark selects UTF-8)
// into lines for the engine, in UTF-8, numbered by the line of the text they
// start on. False when the bytes are in neither encoding.
bool ParseTranscript(const std::string &bytes, std::vector<zelvo_engine::Line> &lines);

// Reads and parses a transcript file; false when it cannot be read, is not
// text, or holds no line.
bool ReadTranscriptFile(const std::string &path, std::vector<zelvo_engine::Line> &lines);

} // namespace zelvo_service
