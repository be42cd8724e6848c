// Fuzz target: the service's transcript reader (plain text and SRT, GB18030
// and UTF-8).
#include "service/transcript.h"
#include "tests/fuzz/fuzzinput.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file;
    const std::string bytes(reinterpret_cast<const char *>(pData), iSize);
    std::vector<zelvo_engine::Line> lines;
    if (zelvo_service::ParseTranscript(bytes, lines)) {
        // Starting from 0 means the first line must carry a number of at least 1. The strict
        // comparison also rules out two lines sharing a number, while gaps are allowed.
        int last = 0;
        for (const zelvo_engine::Line &line : lines) {
            ZelvoFuzz::Check(!line.text.empty(), "a transcript line has a text");
            ZelvoFuzz::Check(line.number > last, "transcript lines come in the order of the text");
            last = line.number;
        }
    }
    s_file.Set(pData, iSize);
    std::vector<zelvo_engine::Line> fromFile;
    const bool bRead = zelvo_service::ReadTranscriptFile(QFile::encodeName(s_file.Path()).toStdString(), fromFile);
    // A refused file passes whatever it left in the vector. The lines are not compared with those
    // ParseTranscript gave above.
    ZelvoFuzz::Check(!bRead || !fromFile.empty(), "a transcript read with success has lines");
    return 0;
}
