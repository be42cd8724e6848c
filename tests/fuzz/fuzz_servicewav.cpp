// Fuzz target: the service's WAV reader, which must give the verdict of the
// program's own reader on every file (a WAV used in place is never refused
// by the service, nor one taken that the program would refuse).
#include "audio/wavfile.h"
#include "service/wavreader.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t iSize)
{
    static ZelvoFuzz::InputFile s_file(".wav");
    s_file.Set(pData, iSize);
    std::vector<int16_t> samples;
    const zelvo_service::WavRead read =
        zelvo_service::ReadServiceWav(QFile::encodeName(s_file.Path()).toStdString(), samples, nullptr);
    WavFile wav;
    const bool bService = IsServiceWav(s_file.NamedPath()) && wav.LoadFile(s_file.Path());
    const bool bHasSamples = bService && wav.DataSize() >= 2;
    ZelvoFuzz::Check((read == zelvo_service::WavRead::Ok) == bHasSamples,
                     "the service's WAV reader agrees with the program's");
    if (bHasSamples) {
        ZelvoFuzz::Check(qint64(samples.size()) == wav.DataSize() / 2, "both read the same samples");
        ZelvoFuzz::Check(std::memcmp(samples.data(), wav.Data(), samples.size() * 2) == 0,
                         "both read the same sample values");
    }
    return 0;
}
