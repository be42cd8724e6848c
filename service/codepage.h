// Conversions between the local code page of the library's texts (GB18030)
// and UTF-8, the engine's encoding.
#pragma once

#include <string>

namespace zelvo_service {

// Strict conversions: false (and an empty result) on a byte sequence that is
// not valid in the source encoding.
bool Gb18030ToUtf8(const std::string &in, std::string &out);
bool Utf8ToGb18030(const std::string &in, std::string &out);

// True when the bytes are valid UTF-8 (ASCII included).
bool IsValidUtf8(const std::string &in);

} // namespace zelvo_service
