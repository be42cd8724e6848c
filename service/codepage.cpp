/*
 * Converts strings between encodings through iconv, with one shared routine that either converts
 * the whole input or returns false with an empty result. The validity check runs the same routine
 * towards UTF-16LE and discards the output.
 */
#include "service/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace zelvo_service {

namespace {

bool Convert(const char *to, const char *from, const std::string &in, std::string &out)
{
    // Cleared before the input is read, so in and out must be different strings.
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        // E2BIG only means the buffer is full: 5000 ASCII bytes to UTF-8 take one pass of 4096 and
        // one of 904.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false; // EILSEQ or EINVAL: invalid or cut-off sequence
            break;
        }
    }
    if (ok) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        // A null input makes iconv write out any pending shift sequence.
        if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
            ok = false;
        out.append(buffer, sizeof buffer - dstLeft);
    }
    iconv_close(cd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

bool Gb18030ToUtf8(const std::string &in, std::string &out)
{
    return Convert("UTF-8", "GB18030", in, out);
}

bool Utf8ToGb18030(const std::string &in, std::string &out)
{
    return Convert("GB18030", "UTF-8", in, out);
}

bool IsValidUtf8(const std::string &in)
{
    std::string ignored;
    return Convert("UTF-16LE", "UTF-8", in, ignored);
}

} // namespace zelvo_service
