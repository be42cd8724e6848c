// Fuzz target: the subtitle readers (SRT text from the service and from
// files, plain-text transcripts, the encoding helpers they use).
#include "core/srtfile.h"
#include "core/textcodec.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file;
    const QByteArray baText(reinterpret_cast<const char *>(pData), int(iSize));

    SrtList list;
    ParseSrtText(baText, list, true);
    ParseSrtText(baText, list, false);
    for (const _SrtItem &item : list)
        ZelvoFuzz::Check(!item.strText.isEmpty(), "a parsed cue has a text");
    DetectUtf8(baText);
    QString str;
    DecodeUnicodeWithMark(baText, str);

    s_file.Set(pData, iSize);
    SrtList fromFile;
    QString strError;
    const bool bRead = ReadSrtFile(s_file.Path(), fromFile, &strError);
    ZelvoFuzz::Check(bRead || !strError.isEmpty(), "a refused file says why");
    SrtList lines;
    LoadTextLines(s_file.Path(), lines);
    return 0;
}
