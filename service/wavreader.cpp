#include "service/wavreader.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace zelvo_service {

namespace {

uint32_t Le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

WavRead ReadServiceWav(const std::string &path, std::vector<int16_t> &samples,
                       const std::function<bool(int64_t, int64_t)> &progress)
{
    samples.clear();
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return WavRead::Unreadable;
    FILE *f = file.get();
    if (std::fseek(f, 0, SEEK_END) != 0)
        return WavRead::Unreadable;
    long long fileSize = std::ftell(f);
    std::rewind(f);

    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return WavRead::Unreadable;

    bool haveFormat = false;
    long long pos = 12;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, 8, f) != 8)
            return WavRead::Unreadable;
        pos += 8;
        uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {};
            if (size < 16 || std::fread(fmt, 1, size < 40 ? size : 40, f) != (size < 40 ? size : 40))
                return WavRead::Unreadable;
            uint16_t tag = Le16(fmt);
            if (tag == 0xFFFE && size >= 40)
                tag = Le16(fmt + 24); // the sub-format of an extensible header
            if (tag != 1 || Le16(fmt + 2) != 1 || Le32(fmt + 4) != 16000 || Le16(fmt + 14) != 16)
                return WavRead::Unreadable;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat)
                return WavRead::Unreadable;
            // Streamed files may carry a size larger than the file.
            long long bytes = size;
            if (bytes > fileSize - pos)
                bytes = fileSize - pos;
            bytes &= ~1LL;
            if (bytes <= 0)
                return WavRead::Unreadable;
            if (std::fseek(f, pos, SEEK_SET) != 0)
                return WavRead::Unreadable;
            samples.resize(static_cast<size_t>(bytes / 2));
            const long long piece = 1 << 20;
            long long done = 0;
            unsigned char *out = reinterpret_cast<unsigned char *>(samples.data());
            while (done < bytes) {
                long long n = bytes - done < piece ? bytes - done : piece;
                if (std::fread(out + done, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
                    samples.clear();
                    return WavRead::Unreadable;
                }
                done += n;
                if (progress && !progress(done, bytes)) {
                    samples.clear();
                    return WavRead::Cancelled;
                }
            }
            // The file holds little-endian samples.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            for (int16_t &s : samples)
                s = static_cast<int16_t>(Le16(reinterpret_cast<unsigned char *>(&s)));
#endif
            return WavRead::Ok;
        }
        long long skip = size + (size & 1);
        pos += skip;
        if (pos > fileSize || std::fseek(f, pos, SEEK_SET) != 0)
            return WavRead::Unreadable;
    }
}

} // namespace zelvo_service
