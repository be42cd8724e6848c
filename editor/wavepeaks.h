// The waveform's data: the smallest and largest sample of every block of 160
// samples (10 ms of the 16 kHz WAV) of one file, computed once. The zoom never
// changes the table; it only picks which block a column of the strip reads.
// The last two blocks also keep their samples, since the columns at the very
// end of a file read only the first few samples of a block.
//
// Tables are immutable once built and shared (std::shared_ptr); the last one
// loaded from a file stays cached, keyed by path, size and modification time,
// so the strip, rebuilt on every edit start, reads each WAV only once.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class WavePeaks
{
public:
    static const int kBlock = 160; // samples per block: one pixel at zoom 1

    // Collects the samples of a file in pieces of any size.
    class Builder
    {
    public:
        explicit Builder(qint64 iExpected = 0);
        void Append(const qint16 *pSamples, qint64 n);
        std::shared_ptr<const WavePeaks> Finish();

    private:
        std::shared_ptr<WavePeaks> m_pPeaks;
        qint64 m_iCount = 0;
        int m_iBlockMin = 0;
        int m_iBlockMax = 0;
        std::vector<qint16> m_vecRecent; // the samples of the last two blocks seen
    };

    static std::shared_ptr<const WavePeaks> FromSamples(const qint16 *pSamples, qint64 n);

    // The table of a 16 kHz mono 16-bit little-endian WAV ("RIFF"); null when
    // the file cannot be read as such a WAV. Thread-safe; a file that did not
    // change since the last call is not read again.
    static std::shared_ptr<const WavePeaks> Load(const QString &strPath);
    // The cached table of the file when it is still current, else null; never
    // reads the file.
    static std::shared_ptr<const WavePeaks> Cached(const QString &strPath);
    // Forgets the cached table (tests).
    static void ClearCache();
    // How many times Load has read a file since the program started.
    static int FileReadCount();

    qint64 SampleCount() const { return m_iCount; }
    // max(largest sample, -smallest sample); 0 for silence or no samples.
    int Peak() const { return m_iPeak; }
    // Smallest and largest of the k samples from iBase on (iBase a multiple
    // of 160, 0 < k <= 160, iBase + k <= SampleCount()). False when k is 0.
    bool Extremes(qint64 iBase, int k, int *piMin, int *piMax) const;

private:
    WavePeaks() = default;

    qint64 m_iCount = 0;
    int m_iPeak = 0;
    std::vector<qint16> m_vecMin;  // per block
    std::vector<qint16> m_vecMax;  // per block
    qint64 m_iTailStart = 0;       // index of the first sample kept in m_vecTail
    std::vector<qint16> m_vecTail; // the samples of the last two blocks
};
