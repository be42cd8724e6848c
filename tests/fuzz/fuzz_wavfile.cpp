// Fuzz target: the program's WAV reader and the test for a service WAV,
// which reads only the header and must give the load's verdict.
#include "audio/wavfile.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file(".wav");
    s_file.Set(pData, iSize);
    WavFile wav;
    const bool bLoaded = wav.LoadFile(s_file.Path());
    if (bLoaded) {
        ZelvoFuzz::Check(wav.DataOffset() >= 44 && wav.DataOffset() + wav.DataSize() <= qint64(iSize),
                         "the samples lie inside the file");
    } else {
        ZelvoFuzz::Check(wav.DataSize() == 0 && wav.Data() == nullptr, "a failed load holds nothing");
    }
    const bool bService = IsServiceWav(s_file.NamedPath());
    const WavHead *pHead = wav.Header();
    const bool bExpected = bLoaded && !WavFile::IsSwap(pHead) && pHead->channels == 1
                        && pHead->sampleRate == 16000 && pHead->bitsPerSample == 16;
    ZelvoFuzz::Check(bService == bExpected, "IsServiceWav gives the verdict of a whole load");
    return 0;
}
