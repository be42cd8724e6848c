// Reader of canonical PCM WAV files: loads a whole file, checks its header,
// walks its chunks to the sample data and hands out a pointer to it.
#pragma once

#include <QString>
#include <QtGlobal>

// The first 36 bytes of a WAV file, fields in file order.
struct WavHead
{
    char riffId[4];          // "RIFF" (little-endian file) or "RIFX" (big-endian file)
    quint32 riffSize;
    char waveId[4];          // "WAVE"
    char fmtId[4];           // "fmt "
    quint32 fmtSize;         // at least 16
    quint16 format;          // 1 (PCM)
    quint16 channels;
    quint32 sampleRate;
    quint32 byteRate;        // sampleRate * bits / 8 * channels
    quint16 blockAlign;      // channels * bits / 8
    quint16 bitsPerSample;   // 8, 16 or 32
};
static_assert(sizeof(WavHead) == 36, "WavHead must match the file layout");

class WavFile
{
public:
    WavFile();
    ~WavFile();
    WavFile(const WavFile &) = delete;
    WavFile &operator=(const WavFile &) = delete;

    // Loads and checks a file (a regular file only: a named pipe is refused
    // without waiting). On false the object holds no buffer and zero sizes. The 8-bit form takes the path in the file-system encoding.
    bool LoadFile(const char *pszPath);
    bool LoadFile(const QString &strPath);

    // Header copy, in host byte order after a load.
    const WavHead *Header() const { return &m_stHeader; }
    // First sample byte (nullptr without a loaded file). Samples are raw:
    // those of a "RIFX" file are not byte-swapped.
    const char *Data() const { return m_pBuffer ? m_pBuffer + m_iDataOffset : nullptr; }
    // Bytes of sample data, 0 after a failed load.
    qint64 DataSize() const { return m_iDataSize; }
    qint64 FileSize() const { return m_iFileSize; }
    qint64 DataOffset() const { return m_iDataOffset; }

    // False for a "RIFF" header, true for "RIFX".
    static bool IsSwap(const WavHead *pHead);
    static quint16 Swap16(quint16 v);
    static quint32 Swap32(quint32 v);

private:
    void Reset();

    bool m_bOwnsBuffer;
    WavHead m_stHeader;
    qint64 m_iFileSize;
    qint64 m_iDataSize;
    qint64 m_iDataOffset;
    char *m_pBuffer;
};

// The layout of a WAV file that LoadFile would load, read from the header
// and the chunk headers only: the header (in host byte order) and where the
// sample data lies. False when LoadFile would refuse the file.
bool ReadWavLayout(const QString &strPath, WavHead *pHead, qint64 *piDataOffset, qint64 *piDataSize);

// True when the file is already the WAV the service takes: suffix "wav" (in
// any case), 1 channel, 16000 samples per second, 16 bits per sample, a
// little-endian ("RIFF") file that LoadFile would load. Reads only the header
// and the chunk headers, not the samples.
bool IsServiceWav(const QString &strPath);
