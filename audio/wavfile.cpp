#include "audio/wavfile.h"

#include "files/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstring>
#include <new>

// Why a file was refused, for whoever turns the category on
// (QT_LOGGING_RULES="zelvo.wav.debug=true"); quiet otherwise.
Q_LOGGING_CATEGORY(lcWav, "zelvo.wav", QtWarningMsg)

namespace {

// Reads a 32-bit value stored at p in the byte order of the file.
quint32 ReadU32(const char *p, bool bSwap)
{
    quint32 v;
    memcpy(&v, p, 4);
    return bSwap ? WavFile::Swap32(v) : v;
}

void SwapHeader(WavHead *pHead)
{
    pHead->riffSize = WavFile::Swap32(pHead->riffSize);
    pHead->fmtSize = WavFile::Swap32(pHead->fmtSize);
    pHead->sampleRate = WavFile::Swap32(pHead->sampleRate);
    pHead->byteRate = WavFile::Swap32(pHead->byteRate);
    pHead->format = WavFile::Swap16(pHead->format);
    pHead->channels = WavFile::Swap16(pHead->channels);
    pHead->blockAlign = WavFile::Swap16(pHead->blockAlign);
    pHead->bitsPerSample = WavFile::Swap16(pHead->bitsPerSample);
}

// Where FindData gets its bytes: a whole file in memory, or an open file
// read piece by piece (only the header and the chunk headers).
class WavBytes
{
public:
    WavBytes(const char *pBuf, qint64 n) : m_pBuf(pBuf), m_pFile(nullptr), m_iSize(n) {}
    explicit WavBytes(QFile *pFile) : m_pBuf(nullptr), m_pFile(pFile), m_iSize(pFile->size()) {}

    qint64 Size() const { return m_iSize; }

    // Copies iLength bytes from iPos, which the caller keeps inside Size().
    bool Read(qint64 iPos, char *pOut, qint64 iLength) const
    {
        if (m_pBuf) {
            memcpy(pOut, m_pBuf + iPos, size_t(iLength));
            return true;
        }
        return m_pFile->seek(iPos) && m_pFile->read(pOut, iLength) == iLength;
    }

private:
    const char *m_pBuf;
    QFile *m_pFile;
    qint64 m_iSize;
};

// Checks the header of the bytes and finds their "data" chunk; the header
// (in host byte order) goes to *pHead. All positions are 64-bit, so chunk sizes
// near 4 GiB cannot wrap around.
bool FindData(const WavBytes &bytes, WavHead *pHead, qint64 *piOffset, qint64 *piSize)
{
    const qint64 n = bytes.Size();
    if (n < 44) {
        qCDebug(lcWav) << "WavFile: file too short" << n;
        return false;
    }
    char pBuf[sizeof(WavHead)];
    if (!bytes.Read(0, pBuf, sizeof pBuf))
        return false;
    bool bSwap;
    if (memcmp(pBuf, "RIFF", 4) == 0)
        bSwap = false;
    else if (memcmp(pBuf, "RIFX", 4) == 0)
        bSwap = true;
    else {
        qCDebug(lcWav) << "WavFile: no RIFF or RIFX id";
        return false;
    }
    if (memcmp(pBuf + 8, "WAVEfmt ", 8) != 0) {
        qCDebug(lcWav) << "WavFile: no WAVEfmt id";
        return false;
    }
    WavHead head;
    memcpy(&head, pBuf, sizeof head);
    if (bSwap)
        SwapHeader(&head);
    *pHead = head;
    const quint32 bits = head.bitsPerSample;
    if (head.format != 1 || head.fmtSize < 16 || head.channels == 0
        || (bits != 8 && bits != 16 && bits != 32)) {
        qCDebug(lcWav) << "WavFile: unsupported format" << head.format << head.fmtSize
                 << head.channels << bits;
        return false;
    }
    // In 64 bits: sample rate * bits * channels can pass 2^32.
    if (quint64(head.byteRate) != quint64(head.sampleRate) * bits / 8 * head.channels
        || quint32(head.blockAlign) != quint32(head.channels) * bits / 8) {
        qCDebug(lcWav) << "WavFile: byte rate or block align do not match";
        return false;
    }

    // Chunk bodies of odd size are followed by one pad byte.
    qint64 iPos = 20 + qint64(head.fmtSize) + (head.fmtSize & 1);
    for (;;) {
        if (iPos + 8 > n) {
            qCDebug(lcWav) << "WavFile: no data chunk";
            return false;
        }
        char pId[8];
        if (!bytes.Read(iPos, pId, 8))
            return false;
        const qint64 iSize = ReadU32(pId + 4, bSwap);
        if (memcmp(pId, "data", 4) == 0) {
            if (iPos + 8 + iSize > n) {
                qCDebug(lcWav) << "WavFile: data chunk runs past the end" << iSize << n;
                return false;
            }
            *piOffset = iPos + 8;
            *piSize = iSize;
            return true;
        }
        if (memcmp(pId, "fact", 4) == 0 && iSize != 4) {
            qCDebug(lcWav) << "WavFile: fact chunk of size" << iSize;
            return false;
        }
        if (iPos + 8 + iSize > n) {
            qCDebug(lcWav) << "WavFile: chunk runs past the end";
            return false;
        }
        iPos += 8 + iSize + (iSize & 1);
    }
}

} // namespace

WavFile::WavFile()
    : m_bOwnsBuffer(true), m_iFileSize(0), m_iDataSize(0), m_iDataOffset(0), m_pBuffer(nullptr)
{
    memset(&m_stHeader, 0, sizeof m_stHeader);
}

WavFile::~WavFile()
{
    if (m_bOwnsBuffer)
        delete[] m_pBuffer;
}

void WavFile::Reset()
{
    if (m_bOwnsBuffer)
        delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_bOwnsBuffer = true;
    m_iFileSize = 0;
    m_iDataSize = 0;
    m_iDataOffset = 0;
    memset(&m_stHeader, 0, sizeof m_stHeader);
}

bool WavFile::LoadFile(const char *pszPath)
{
    if (!pszPath) {
        Reset();
        return false;
    }
    return LoadFile(QFile::decodeName(pszPath));
}

bool WavFile::LoadFile(const QString &strPath)
{
    Reset();
    QFile file;
    if (!OpenRegularFile(file, strPath)) {
        qCDebug(lcWav) << "WavFile: cannot open" << strPath;
        return false;
    }
    const qint64 n = file.size();
    if (n < 44) {
        qCDebug(lcWav) << "WavFile: file too short" << n;
        return false;
    }
    char *pBuf = new (std::nothrow) char[size_t(n)];
    if (!pBuf) {
        qCDebug(lcWav) << "WavFile: no memory for" << n << "bytes";
        return false;
    }
    qint64 iRead = 0;
    while (iRead < n) {
        const qint64 r = file.read(pBuf + iRead, n - iRead);
        if (r <= 0)
            break;
        iRead += r;
    }
    if (iRead != n) {
        qCDebug(lcWav) << "WavFile: short read" << iRead << n;
        delete[] pBuf;
        return false;
    }
    m_pBuffer = pBuf;
    m_iFileSize = n;

    qint64 iOffset = 0, iSize = 0;
    WavHead head;
    if (!FindData(WavBytes(m_pBuffer, n), &head, &iOffset, &iSize)) {
        Reset();
        return false;
    }
    m_iDataOffset = iOffset;
    m_iDataSize = iSize;
    memcpy(&m_stHeader, m_pBuffer, sizeof m_stHeader);
    if (IsSwap(&m_stHeader))
        SwapHeader(&m_stHeader);
    return true;
}

bool WavFile::IsSwap(const WavHead *pHead)
{
    if (!pHead)
        return false;
    return memcmp(pHead->riffId, "RIFX", 4) == 0;
}

quint16 WavFile::Swap16(quint16 v)
{
    return quint16((v >> 8) | (v << 8));
}

quint32 WavFile::Swap32(quint32 v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

bool ReadWavLayout(const QString &strPath, WavHead *pHead, qint64 *piDataOffset, qint64 *piDataSize)
{
    // The same checks as a load, made on the header and the chunk headers
    // alone: the samples are not read.
    QFile file;
    if (strPath.isEmpty() || !OpenRegularFile(file, strPath))
        return false;
    return FindData(WavBytes(&file), pHead, piDataOffset, piDataSize);
}

bool IsServiceWav(const QString &strPath)
{
    if (strPath.isEmpty())
        return false;
    if (QFileInfo(strPath).suffix().toLower() != QLatin1String("wav"))
        return false;
    WavHead head;
    qint64 iOffset = 0, iSize = 0;
    if (!ReadWavLayout(strPath, &head, &iOffset, &iSize))
        return false;
    // Every reader of the service WAV takes 16-bit little-endian samples.
    return !WavFile::IsSwap(&head) && head.channels == 1 && head.sampleRate == 16000
        && head.bitsPerSample == 16;
}
