#include "audio/wavfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <new>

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

// Checks the header of a buffer of n bytes and finds its "data" chunk.
// All positions are 64-bit, so chunk sizes near 4 GiB cannot wrap around.
bool FindData(const char *pBuf, qint64 n, qint64 *piOffset, qint64 *piSize)
{
    if (n < 44) {
        qDebug() << "WavFile: file too short" << n;
        return false;
    }
    bool bSwap;
    if (memcmp(pBuf, "RIFF", 4) == 0)
        bSwap = false;
    else if (memcmp(pBuf, "RIFX", 4) == 0)
        bSwap = true;
    else {
        qDebug() << "WavFile: no RIFF or RIFX id";
        return false;
    }
    if (memcmp(pBuf + 8, "WAVEfmt ", 8) != 0) {
        qDebug() << "WavFile: no WAVEfmt id";
        return false;
    }
    WavHead head;
    memcpy(&head, pBuf, sizeof head);
    if (bSwap)
        SwapHeader(&head);
    const quint32 bits = head.bitsPerSample;
    if (head.format != 1 || head.fmtSize < 16 || head.channels == 0
        || (bits != 8 && bits != 16 && bits != 32)) {
        qDebug() << "WavFile: unsupported format" << head.format << head.fmtSize
                 << head.channels << bits;
        return false;
    }
    // In 64 bits: sample rate * bits * channels can pass 2^32.
    if (quint64(head.byteRate) != quint64(head.sampleRate) * bits / 8 * head.channels
        || quint32(head.blockAlign) != quint32(head.channels) * bits / 8) {
        qDebug() << "WavFile: byte rate or block align do not match";
        return false;
    }

    // Chunk bodies of odd size are followed by one pad byte.
    qint64 iPos = 20 + qint64(head.fmtSize) + (head.fmtSize & 1);
    for (;;) {
        if (iPos + 8 > n) {
            qDebug() << "WavFile: no data chunk";
            return false;
        }
        const char *pId = pBuf + iPos;
        const qint64 iSize = ReadU32(pId + 4, bSwap);
        if (memcmp(pId, "data", 4) == 0) {
            if (iPos + 8 + iSize > n) {
                qDebug() << "WavFile: data chunk runs past the end" << iSize << n;
                return false;
            }
            *piOffset = iPos + 8;
            *piSize = iSize;
            return true;
        }
        if (memcmp(pId, "fact", 4) == 0 && iSize != 4) {
            qDebug() << "WavFile: fact chunk of size" << iSize;
            return false;
        }
        if (iPos + 8 + iSize > n) {
            qDebug() << "WavFile: chunk runs past the end";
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
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "WavFile: cannot open" << strPath;
        return false;
    }
    const qint64 n = file.size();
    if (n < 44) {
        qDebug() << "WavFile: file too short" << n;
        return false;
    }
    char *pBuf = new (std::nothrow) char[size_t(n)];
    if (!pBuf) {
        qDebug() << "WavFile: no memory for" << n << "bytes";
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
        qDebug() << "WavFile: short read" << iRead << n;
        delete[] pBuf;
        return false;
    }
    m_pBuffer = pBuf;
    m_iFileSize = n;

    qint64 iOffset = 0, iSize = 0;
    if (!FindData(m_pBuffer, n, &iOffset, &iSize)) {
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
    qDebug() << (pHead ? "not null" : "null");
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

bool IsServiceWav(const QString &strPath)
{
    if (strPath.isEmpty())
        return false;
    if (QFileInfo(strPath).suffix().toLower() != QLatin1String("wav"))
        return false;
    WavFile wav;
    wav.LoadFile(strPath);
    const WavHead *pHead = wav.Header();
    // Every reader of the service WAV takes 16-bit little-endian samples.
    return pHead->channels == 1 && pHead->sampleRate == 16000 && pHead->bitsPerSample == 16
        && !WavFile::IsSwap(pHead);
}
