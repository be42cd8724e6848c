/*
 * Turns the raw bytes of a transcript into numbered UTF-8 lines. ReadTranscriptFile loads a
 * regular file whole and hands its bytes to ParseTranscript, which settles the encoding, splits
 * the text with SplitLines and then takes one of two routes: each non-empty line on its own, or
 * SRT blocks joined into single cues. Lines are trimmed as they are split, so the later steps can
 * treat an empty string as a blank line.
 */
#include "service/transcript.h"

#include "service/codepage.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo_service {

namespace {

std::string Trim(const std::string &s)
{
    // U+3000, the wide space of Chinese text, takes three bytes in UTF-8 and is matched and cut as
    // a whole, so no character is split.
    static const std::string kIdeographicSpace = "\xe3\x80\x80";
    size_t b = 0, e = s.size();
    for (;;) {
        if (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\f' || s[b] == '\v'))
            ++b;
        else if (e - b >= 3 && s.compare(b, 3, kIdeographicSpace) == 0)
            b += 3;
        else
            break;
    }
    for (;;) {
        if (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\f'
                      || s[e - 1] == '\v'))
            --e;
        else if (e - b >= 3 && s.compare(e - 3, 3, kIdeographicSpace) == 0)
            e -= 3;
        else
            break;
    }
    return s.substr(b, e - b);
}

bool IsNumber(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Lines end at LF, CR LF or a CR alone (as older Mac editors write).
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Blank lines are kept, since a line's index gives its number: "a\r\n\r\nb" yields "a", "" and
    // "b". A line end at the very end of the text adds no further line.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(Trim(text.substr(start)));
            break;
        }
        lines.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

bool LooksLikeSrt(const std::vector<std::string> &lines)
{
    size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    return i + 1 < lines.size() && IsNumber(lines[i])
           && lines[i + 1].find("-->") != std::string::npos;
}

} // namespace

bool ParseTranscript(const std::string &bytes, std::vector<zelvo_engine::Line> &out)
{
    out.clear();
    std::string text;
    // Text stops at the first zero byte; without one, find gives npos and substr takes everything.
    std::string body = bytes.substr(0, bytes.find('\0'));
    if (body.compare(0, 3, "\xef\xbb\xbf") == 0) {
        text = body.substr(3);
        if (!IsValidUtf8(text))
            return false;
    } else if (!Gb18030ToUtf8(body, text)) {
        return false;
    }
    std::vector<std::string> lines = SplitLines(text);
    if (!LooksLikeSrt(lines)) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty())
                out.push_back({static_cast<int>(i + 1), lines[i]});
        return true;
    }
    // SRT: a number line, a time line, text lines up to an empty line.
    size_t i = 0;
    while (i < lines.size()) {
        while (i < lines.size() && lines[i].empty())
            ++i;
        if (i >= lines.size())
            break;
        // A number counts as a block's header only when a time line follows, so a cue that starts
        // with "42" keeps it as text. The lines "1", a time line, "Hello", "world" give one cue
        // "Hello world" with number 3, the line its text starts on.
        if (IsNumber(lines[i]) && i + 1 < lines.size()
            && lines[i + 1].find("-->") != std::string::npos)
            i += 2;
        else if (lines[i].find("-->") != std::string::npos)
            ++i;
        zelvo_engine::Line line;
        while (i < lines.size() && !lines[i].empty()) {
            if (line.text.empty())
                line.number = static_cast<int>(i + 1);
            else
                line.text += ' ';
            line.text += lines[i];
            ++i;
        }
        if (!line.text.empty())
            out.push_back(line);
    }
    return true;
}

bool ReadTranscriptFile(const std::string &path, std::vector<zelvo_engine::Line> &lines)
{
    lines.clear();
    // Opened without blocking and asked whether it is a regular file, so a
    // named pipe never holds the job; no larger than a transcript can be.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTranscriptBytes) {
        ::close(fd);
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here the stream owns fd and fclose closes it; if fdopen fails, fd must still be closed
    // by hand.
    FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A text of blank lines parses without error, so emptiness needs its own test.
    return !failed && ParseTranscript(bytes, lines) && !lines.empty();
}

} // namespace zelvo_service
