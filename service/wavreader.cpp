#include "service/wavreader.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
    // Opened without blocking, so that a named pipe with no writer does not
    // hold the job; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return WavRead::Unreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return WavRead::Unreadable;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::unique_ptr<FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return WavRead::Unreadable;
    }
    FILE *f = file.get();
    const int64_t fileSize = st.st_size;

    // The checks of the program's own WAV reader, so that both give one
    // verdict: a "RIFF" file whose "fmt " chunk comes first and says PCM,
    // 1 channel, 16000 Hz, 16 bits with the matching byte rate and block
    // align; chunks that lie inside the file, a "fact" chunk of 4 bytes, and
    // a "data" chunk wholly inside the file. Sizes are 64-bit.
    unsigned char head[36];
    if (fileSize < 44 || std::fread(head, 1, sizeof head, f) != sizeof head
        || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVEfmt ", 8) != 0)
        return WavRead::Unreadable;
    const int64_t fmtSize = Le32(head + 16);
    if (fmtSize < 16 || Le16(head + 20) != 1 || Le16(head + 22) != 1 || Le32(head + 24) != 16000
        || Le32(head + 28) != 32000 || Le16(head + 32) != 2 || Le16(head + 34) != 16)
        return WavRead::Unreadable;

    int64_t pos = 20 + fmtSize + (fmtSize & 1);
    for (;;) {
        unsigned char chunk[8];
        if (pos + 8 > fileSize || ::fseeko(f, pos, SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
            return WavRead::Unreadable;
        const int64_t size = Le32(chunk + 4);
        if (pos + 8 + size > fileSize)
            return WavRead::Unreadable;
        if (std::memcmp(chunk, "data", 4) == 0) {
            pos += 8;
            const int64_t bytes = size & ~int64_t(1);
            if (bytes <= 0)
                return WavRead::Unreadable; // no samples
            samples.resize(static_cast<size_t>(bytes / 2));
            const int64_t piece = 1 << 20;
            int64_t done = 0;
            unsigned char *out = reinterpret_cast<unsigned char *>(samples.data());
            while (done < bytes) {
                int64_t n = bytes - done < piece ? bytes - done : piece;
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
        if (std::memcmp(chunk, "fact", 4) == 0 && size != 4)
            return WavRead::Unreadable;
        pos += 8 + size + (size & 1);
    }
}

} // namespace zelvo_service
