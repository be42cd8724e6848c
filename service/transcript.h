// Reads a transcript for alignment: a plain text (one cue per non-empty line)
// or an SRT file (one cue per block, its text lines joined).
#pragma once

#include "service/engine/engine.h"

#include <string>
#include <vector>

namespace zelvo_service {

// The largest transcript read: 256 MiB.
const long long kMaxTranscriptBytes = 256LL << 20;

// Splits transcript bytes (GB18030; a UTF-8 byte-order mark selects UTF-8)
// into lines for the engine, in UTF-8, numbered by the line of the text they
// start on; LF, CR LF and CR alone end lines. False when the bytes are in
// neither encoding.
bool ParseTranscript(const std::string &bytes, std::vector<zelvo_engine::Line> &lines);

// Reads and parses a transcript file; false when it cannot be read, is no
// regular file (a named pipe is not waited for), is larger than
// kMaxTranscriptBytes, is not text, or holds no line.
bool ReadTranscriptFile(const std::string &path, std::vector<zelvo_engine::Line> &lines);

} // namespace zelvo_service
