// Reads the samples of a 16 kHz mono 16-bit PCM WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvo_service {

enum class WavRead { Ok, Unreadable, Cancelled };

// Reads the file in pieces, calling `progress` (bytes of sample data read, all
// bytes of sample data) after each; returning false from it stops the read.
// Unreadable: missing or no regular file, not RIFF/WAVE PCM, not 16 kHz mono
// 16-bit, a chunk list that the program's own WAV reader refuses too, or no
// samples.
WavRead ReadServiceWav(const std::string &path, std::vector<int16_t> &samples,
                       const std::function<bool(int64_t, int64_t)> &progress);

} // namespace zelvo_service
