#include "editor/wavepeaks.h"

#include "audio/wavfile.h"
#include "files/regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Samples kept at the end of a stream while it is built: enough to cover the
// last two blocks however the stream ends.
const int kRecent = 3 * WavePeaks::kBlock;

// Identifies one state of a file: a change of size or modification time makes the cached table
// miss. An iSize of -1 means no such file, and CachedFor never matches it.
struct CacheKey
{
    QString strPath; // absolute
    qint64 iSize = -1;
    qint64 iModified = 0; // ms since the epoch

    bool operator==(const CacheKey &o) const
    {
        return strPath == o.strPath && iSize == o.iSize && iModified == o.iModified;
    }
};

CacheKey KeyOf(const QString &strPath)
{
    const QFileInfo info(strPath);
    CacheKey key;
    if (!info.isFile())
        return key;
    key.strPath = info.absoluteFilePath();
    key.iSize = info.size();
    key.iModified = info.lastModified().toMSecsSinceEpoch();
    return key;
}

// s_cacheMutex guards the cached entry and the read count; s_loadMutex makes
// loads run one at a time, so two callers never read the same file twice.
QMutex s_cacheMutex;
QMutex s_loadMutex;
CacheKey s_cacheKey;
// Shared ownership lets a caller go on using its table after the cache has been replaced or
// cleared.
std::shared_ptr<const WavePeaks> s_pCached;
int s_iReadCount = 0;

std::shared_ptr<const WavePeaks> CachedFor(const CacheKey &key)
{
    QMutexLocker lock(&s_cacheMutex);
    if (key.iSize >= 0 && s_pCached && key == s_cacheKey)
        return s_pCached;
    return nullptr;
}

// Builds the table of a 16 kHz mono 16-bit little-endian WAV by reading its
// samples a piece at a time: a two-hour recording (230 MB) never sits in
// memory, only the table and one piece do.
std::shared_ptr<const WavePeaks> ReadFile(const QString &strPath)
{
    WavHead head;
    qint64 iOffset = 0, iSize = 0;
    if (!ReadWavLayout(strPath, &head, &iOffset, &iSize))
        return nullptr;
    // Samples of any other layout would be drawn as noise.
    if (head.channels != 1 || head.sampleRate != 16000 || head.bitsPerSample != 16
        || WavFile::IsSwap(&head))
        return nullptr;
    QFile file;
    if (!OpenRegularFile(file, strPath) || !file.seek(iOffset))
        return nullptr;
    const qint64 n = iSize / 2;
    WavePeaks::Builder builder(n);
    const qint64 kPiece = 1 << 16; // samples
    std::vector<qint16> vecPiece(size_t(std::min(n, kPiece)));
    for (qint64 i = 0; i < n; i += kPiece) {
        const qint64 m = std::min(kPiece, n - i);
        char *pDest = reinterpret_cast<char *>(vecPiece.data());
        qint64 iGot = 0;
        while (iGot < 2 * m) {
            const qint64 r = file.read(pDest + iGot, 2 * m - iGot);
            if (r <= 0)
                return nullptr; // the file shrank or cannot be read on
            iGot += r;
        }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        for (qint64 j = 0; j < m; ++j)
            vecPiece[size_t(j)] = qFromLittleEndian(vecPiece[size_t(j)]);
#endif
        builder.Append(vecPiece.data(), m);
    }
    return builder.Finish();
}

} // namespace

WavePeaks::Builder::Builder(qint64 iExpected) : m_pPeaks(new WavePeaks)
{
    if (iExpected > 0) {
        m_pPeaks->m_vecMin.reserve(size_t(iExpected / kBlock + 1));
        m_pPeaks->m_vecMax.reserve(size_t(iExpected / kBlock + 1));
    }
}

// Blocks may straddle calls. With a block of 160, appending 100 samples and then 100 more opens
// one entry, updates it with the next 60 and puts the last 40 into a second entry.
void WavePeaks::Builder::Append(const qint16 *pSamples, qint64 n)
{
    if (!m_pPeaks || n <= 0)
        return;
    std::vector<qint16> &vecMin = m_pPeaks->m_vecMin;
    std::vector<qint16> &vecMax = m_pPeaks->m_vecMax;
    const qint16 *p = pSamples;
    qint64 iLeft = n;
    while (iLeft > 0) {
        const int iInBlock = int(m_iCount % kBlock);
        const int iTake = int(std::min<qint64>(kBlock - iInBlock, iLeft));
        // A part-filled block goes on from its stored extremes; a new one starts from the opposite
        // ends of int, so its first sample sets both.
        int lo = iInBlock ? m_iBlockMin : INT_MAX;
        int hi = iInBlock ? m_iBlockMax : INT_MIN;
        for (int i = 0; i < iTake; ++i) {
            const int v = p[i];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (iInBlock == 0) {
            vecMin.push_back(qint16(lo));
            vecMax.push_back(qint16(hi));
        } else {
            vecMin.back() = qint16(lo);
            vecMax.back() = qint16(hi);
        }
        m_iBlockMin = lo;
        m_iBlockMax = hi;
        m_iCount += iTake;
        p += iTake;
        iLeft -= iTake;
    }
    // Either way m_vecRecent ends up with the last kRecent samples of the whole stream, or all of
    // them when there are fewer.
    if (n >= kRecent) {
        m_vecRecent.assign(pSamples + n - kRecent, pSamples + n);
    } else {
        m_vecRecent.insert(m_vecRecent.end(), pSamples, pSamples + n);
        if (m_vecRecent.size() > size_t(kRecent))
            m_vecRecent.erase(m_vecRecent.begin(), m_vecRecent.end() - kRecent);
    }
}

// Moving the table out leaves the builder empty: later Append calls do nothing and a second Finish
// returns null.
std::shared_ptr<const WavePeaks> WavePeaks::Builder::Finish()
{
    std::shared_ptr<WavePeaks> pPeaks = std::move(m_pPeaks);
    if (!pPeaks)
        return nullptr;
    pPeaks->m_iCount = m_iCount;
    int lo = 0, hi = 0;
    for (size_t i = 0; i < pPeaks->m_vecMin.size(); ++i) {
        lo = std::min<int>(lo, pPeaks->m_vecMin[i]);
        hi = std::max<int>(hi, pPeaks->m_vecMax[i]);
    }
    // Worked out in int, since -(-32768) does not fit a qint16. No samples or pure silence gives
    // 0.
    pPeaks->m_iPeak = std::max(hi, -lo);
    if (m_iCount > 0) {
        const qint64 iLastBlock = (m_iCount - 1) / kBlock;
        // With 400 samples the last block is 2, so the tail starts at 160 and keeps 240. It spans
        // at most two blocks, fewer than the three m_vecRecent can hold.
        pPeaks->m_iTailStart = std::max<qint64>(0, (iLastBlock - 1) * kBlock);
        const qint64 iKeep = m_iCount - pPeaks->m_iTailStart;
        pPeaks->m_vecTail.assign(m_vecRecent.end() - iKeep, m_vecRecent.end());
    }
    return pPeaks;
}

std::shared_ptr<const WavePeaks> WavePeaks::FromSamples(const qint16 *pSamples, qint64 n)
{
    Builder builder(n);
    builder.Append(pSamples, n);
    return builder.Finish();
}

bool WavePeaks::Extremes(qint64 iBase, int k, int *piMin, int *piMax) const
{
    if (k <= 0 || iBase < 0 || iBase + k > m_iCount)
        return false;
    // iBase has to be a multiple of kBlock here; otherwise the answer is that of the whole block
    // iBase falls in.
    if (k == kBlock) {
        const size_t b = size_t(iBase / kBlock);
        *piMin = m_vecMin[b];
        *piMax = m_vecMax[b];
        return true;
    }
    // Only the last two blocks can be read in part (the strip's columns stop
    // at the last sample); their samples are kept.
    const qint64 iFrom = iBase - m_iTailStart;
    if (iFrom < 0)
        return false;
    const auto first = m_vecTail.begin() + iFrom;
    const auto range = std::minmax_element(first, first + k);
    *piMin = *range.first;
    *piMax = *range.second;
    return true;
}

std::shared_ptr<const WavePeaks> WavePeaks::Load(const QString &strPath)
{
    QMutexLocker loadLock(&s_loadMutex);
    const CacheKey key = KeyOf(strPath);
    if (key.iSize < 0)
        return nullptr;
    if (std::shared_ptr<const WavePeaks> pHit = CachedFor(key))
        return pHit;

    {
        QMutexLocker lock(&s_cacheMutex);
        ++s_iReadCount;
    }
    std::shared_ptr<const WavePeaks> pPeaks = ReadFile(strPath);
    if (!pPeaks)
        return nullptr;

    QMutexLocker lock(&s_cacheMutex);
    s_cacheKey = key;
    s_pCached = pPeaks;
    return pPeaks;
}

// Takes only s_cacheMutex, so it does not wait for a load in progress; null means no table is
// cached for the file's present state.
std::shared_ptr<const WavePeaks> WavePeaks::Cached(const QString &strPath)
{
    return CachedFor(KeyOf(strPath));
}

void WavePeaks::ClearCache()
{
    QMutexLocker lock(&s_cacheMutex);
    s_cacheKey = CacheKey();
    s_pCached.reset();
}

int WavePeaks::FileReadCount()
{
    QMutexLocker lock(&s_cacheMutex);
    return s_iReadCount;
}
