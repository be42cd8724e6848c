// The WAV reader: header checks, the chunk walk, byte order, large sizes,
// and the test for the WAV the service takes.
#include "audio/wavfile.h"
#include "service/wavreader.h"
#include "tests/audio/wavbytes.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <sys/stat.h>

using namespace WavBytes;

// Builds WAV files byte by byte with the WavBytes helpers, writes them to one temporary folder and
// compares what the readers make of them. load() covers the chunk walk of WavFile, serviceWav()
// the stricter check for 16 kHz mono, and bothReadersAgree() holds both against the service's own
// reader. Malformed rows mostly differ from a good file in one field, so that a failure points at
// one rule.
class TestWavFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void load_data();
    void load();
    void rifxHeaderInHostOrder();
    void failedLoadResets();
    void eightBitPathWithChineseName();
    void largeFile_data();
    void largeFile();
    void swaps();
    void serviceWav_data();
    void serviceWav();
    void bothReadersAgree_data();
    void bothReadersAgree();
    void serviceWavReadsOnlyTheHeader();

private:
    // Shared by all tests. Rows of one test overwrite the same file name, so no row may rely on
    // what an earlier one left.
    QTemporaryDir m_dir;
};

void TestWavFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// For a file that is refused the size must be 0; its offset column is only a filler, since load()
// compares offsets for loaded files alone.
void TestWavFile::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");

    // Eight samples of 2 bytes: the 16 in the size column.
    const QByteArray pcm = samples({1, -2, 3, -4, 5, -6, 7, -8});
    const QByteArray data = chunk("data", pcm);
    // The length is passed because the text contains zero bytes and would otherwise end at the
    // first one. The 26 bytes are two 4-byte ids, a 4-byte size of 14 and the 14 bytes of text
    // with its closing zero.
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x0e\0\0\0Lavf59.27.100\0", 26));
    Fmt f;
    // 44 is 12 bytes of RIFF header, 8 + 16 of "fmt " and 8 of the "data" header.
    QTest::newRow("canonical") << file(f, data) << true << qint64(44) << qint64(16);
    QTest::newRow("LIST before data") << file(f, list + data) << true << qint64(44 + 8 + 26) << qint64(16);
    // Chunks start at even offsets, so the 3-byte body is followed by a pad byte that its size
    // does not count: 8 + 3 + 1 moves the samples by 12.
    QTest::newRow("odd chunk with pad byte") << file(f, chunk("junk", "abc") + QByteArray(1, '\0') + data)
                                             << true << qint64(44 + 12) << qint64(16);
    QTest::newRow("fact of size 4") << file(f, chunk("fact", QByteArray("\x08\0\0\0", 4)) + data) << true << qint64(56)
                                    << qint64(16);
    QTest::newRow("fact of size 8") << file(f, chunk("fact", QByteArray(8, '\0')) + data) << false
                                    << qint64(0) << qint64(0);
    // A data chunk without samples is a valid file, not a failure.
    QTest::newRow("empty data") << file(f, chunk("data", "")) << true << qint64(44) << qint64(0);
    {
        Fmt g;
        // Two bytes after the 16 standard ones. The walk has to use the stated fmt size, or it
        // would look for the next chunk 2 bytes too early.
        g.extra = QByteArray(2, '\0');
        QTest::newRow("fmt of 18 bytes") << file(g, data) << true << qint64(46) << qint64(16);
    }
    {
        Fmt g;
        g.bits = 8;
        QTest::newRow("8 bits") << file(g, data) << true << qint64(44) << qint64(16);
    }
    {
        Fmt g;
        g.bits = 32;
        g.channels = 2;
        QTest::newRow("32 bits stereo") << file(g, data) << true << qint64(44) << qint64(16);
    }
    {
        Fmt g;
        g.format = 3;
        g.bits = 32;
        QTest::newRow("format 3 (float)") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        Fmt g;
        // This format code marks the extensible layout, whose real format stands in the extra
        // bytes. The reader takes format 1 alone and refuses the file.
        g.format = 0xFFFE;
        g.extra = QByteArray("\x16\0\x10\0\x04\0\0\0", 8) + QByteArray(16, '\0');
        QTest::newRow("extensible") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        Fmt g;
        g.bits = 24;
        QTest::newRow("24 bits") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        Fmt g;
        g.channels = 0;
        QTest::newRow("no channels") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        Fmt g;
        // 16000 samples of 2 bytes need 32000 bytes a second, so this value contradicts the other
        // fields.
        g.byteRate = 16000;
        QTest::newRow("wrong byte rate") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        Fmt g;
        // One channel of 16 bits makes a block of 2 bytes, not 4.
        g.blockAlign = 4;
        QTest::newRow("wrong block align") << file(g, data) << false << qint64(0) << qint64(0);
    }
    {
        QByteArray b = file(f, data);
        // The patches below rely on the fixed places in the header: the file id at 0, the form
        // type at 8 and the fmt size at 16, low byte first.
        b.replace(0, 4, "RIFZ");
        QTest::newRow("not RIFF") << b << false << qint64(0) << qint64(0);
        b = file(f, data);
        b.replace(8, 4, "AVI ");
        QTest::newRow("not WAVE") << b << false << qint64(0) << qint64(0);
        b = file(f, data);
        b[17] = 0; // fmt size 0x0010 -> 0x0000
        // The size now reads 12, less than the 16 bytes that the format fields take.
        b[16] = 12;
        QTest::newRow("fmt of 12 bytes") << b << false << qint64(0) << qint64(0);
    }
    // One byte less than the smallest header with a data chunk.
    QTest::newRow("shorter than 44") << file(f, data).left(43) << false << qint64(0) << qint64(0);
    QTest::newRow("no data chunk") << file(f, list) << false << qint64(0) << qint64(0);
    QTest::newRow("chunk header cut off") << file(f, list + "da") << false << qint64(0) << qint64(0);
    // The LIST header ends at 44 and its body needs 26 bytes, up to 70, but the file stops at 64.
    // The step over the chunk must not land outside the file.
    QTest::newRow("truncated chunk list") << file(f, list + data).left(44 + 20) << false << qint64(0)
                                          << qint64(0);
    // The data header promises 16 bytes and 10 are there; the file is refused, not shortened to
    // what is left.
    QTest::newRow("data past the end") << file(f, data).left(44 + 10) << false << qint64(0) << qint64(0);
    {
        // A chunk size near 4 GiB must not wrap the walk back into the file.
        QByteArray huge = "LIST";
        // In 32 bits, 8 for the chunk header plus this size is exactly 0. The walk would then
        // arrive at the same chunk again and never end.
        put32(huge, 0xFFFFFFF8u);
        QTest::newRow("chunk size near 4 GiB") << file(f, huge + data) << false << qint64(0) << qint64(0);
    }
}

void TestWavFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    const QString path = m_dir.filePath("load.wav");
    QVERIFY(write(path, bytes));

    WavFile wav;
    QCOMPARE(wav.LoadFile(path), loads);
    // Checked for both outcomes, as the size column is 0 in the rows that must fail.
    QCOMPARE(wav.DataSize(), size);
    if (loads) {
        QCOMPARE(wav.DataOffset(), offset);
        QCOMPARE(wav.FileSize(), qint64(bytes.size()));
        // Compares against the same span of the bytes written, which shows that offset, size and
        // pointer belong together.
        QCOMPARE(QByteArray(wav.Data(), int(size)), bytes.mid(int(offset), int(size)));
        QCOMPARE(wav.Header()->format, quint16(1));
    } else {
        // A refused file must leave nothing behind: no samples, no size and a zeroed header, so
        // that a caller who ignores the result does not use half-read values.
        QVERIFY(wav.Data() == nullptr);
        QCOMPARE(wav.FileSize(), qint64(0));
        QCOMPARE(wav.Header()->channels, quint16(0));
    }
}

void TestWavFile::rifxHeaderInHostOrder()
{
    Fmt f;
    // RIFX is the big-endian form of RIFF. The flag goes to every helper call here, because the
    // chunk sizes and the samples have to follow the same order as the header.
    f.big = true;
    f.channels = 2;
    f.rate = 44100;
    QByteArray pcm;
    put16(pcm, 0x1234, true);
    put16(pcm, 0x5678, true);
    const QByteArray bytes = file(f, chunk("LIST", "abcd", true) + chunk("data", pcm, true));
    const QString path = m_dir.filePath("rifx.wav");
    QVERIFY(write(path, bytes));

    WavFile wav;
    QVERIFY(wav.LoadFile(path));
    // The header still tells that the file was big-endian although its numbers are already in host
    // order.
    QVERIFY(WavFile::IsSwap(wav.Header()));
    const WavHead *h = wav.Header();
    // From here on the fields are compared as plain numbers. Unswapped, the channel count 2 would
    // read as 512 on a little-endian machine.
    QCOMPARE(h->riffSize, quint32(bytes.size() - 8));
    QCOMPARE(h->fmtSize, quint32(16));
    QCOMPARE(h->format, quint16(1));
    QCOMPARE(h->channels, quint16(2));
    QCOMPARE(h->sampleRate, quint32(44100));
    // 2 channels of 2 bytes make 4 bytes a frame, so 176400 bytes a second.
    QCOMPARE(h->byteRate, quint32(44100 * 4));
    QCOMPARE(h->blockAlign, quint16(4));
    QCOMPARE(h->bitsPerSample, quint16(16));
    // The LIST chunk before the data takes 8 + 4 bytes.
    QCOMPARE(wav.DataOffset(), qint64(44 + 12));
    QCOMPARE(wav.DataSize(), qint64(4));
    // Samples are handed out as they are in the file.
    QCOMPARE(QByteArray(wav.Data(), 4), pcm);

    WavFile little;
    QVERIFY(write(path, pcm16({1, 2})));
    QVERIFY(little.LoadFile(path));
    QVERIFY(!WavFile::IsSwap(little.Header()));
    // A null header is allowed and counts as not swapped.
    QVERIFY(!WavFile::IsSwap(nullptr));
}

void TestWavFile::failedLoadResets()
{
    const QString good = m_dir.filePath("good.wav");
    QVERIFY(write(good, pcm16({1, 2, 3})));
    WavFile wav;
    QVERIFY(wav.LoadFile(good));
    QCOMPARE(wav.DataSize(), qint64(6));

    // The object still holds the good file at this point, so the zeros below show that a failed
    // load clears the earlier one.
    QVERIFY(!wav.LoadFile(m_dir.filePath("missing.wav")));
    QCOMPARE(wav.DataSize(), qint64(0));
    QVERIFY(wav.Data() == nullptr);
    QCOMPARE(wav.Header()->sampleRate, quint32(0));
    // The cast picks the overload for 8-bit paths, which has to refuse a null pointer.
    QVERIFY(!wav.LoadFile(static_cast<const char *>(nullptr)));

    // The same object loads again after a failure.
    QVERIFY(wav.LoadFile(good));
    QCOMPARE(wav.DataSize(), qint64(6));
}

void TestWavFile::eightBitPathWithChineseName()
{
    const QString path = m_dir.filePath(QString::fromUtf8("讲座 录音.wav"));
    QVERIFY(write(path, pcm16({7, 8})));
    WavFile wav;
    // encodeName() turns the name into the bytes the file system uses. The temporary lives until
    // the call has returned, so the pointer stays valid for the load.
    QVERIFY(wav.LoadFile(QFile::encodeName(path).constData()));
    QCOMPARE(wav.DataSize(), qint64(4));
}

void TestWavFile::largeFile_data()
{
    QTest::addColumn<quint32>("dataSize");
    QTest::addColumn<bool>("loads");
    // 2 GiB and 16 bytes, just above what a signed 32-bit number can hold; read as one it would be
    // negative.
    QTest::newRow("2 GiB of data") << quint32(0x80000010u) << true;
    // The file on disk is the same size as in the other row, so here the header promises almost 4
    // GiB where little more than 2 GiB exist.
    QTest::newRow("data size past the end") << quint32(0xFFFFFFF0u) << false;
}

// A file over 2 GiB (sparse, so it costs no disk) is read with its full size
// or refused, never misread through a 32-bit size.
void TestWavFile::largeFile()
{
    QFETCH(quint32, dataSize);
    QFETCH(bool, loads);
    // Loading needs the samples in memory. MemAvailable is given in KiB, so the limit below is 6
    // GiB; where this file cannot be opened the test runs without the check.
    QFile meminfo("/proc/meminfo");
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:")
                && line.simplified().split(' ').value(1).toLongLong() < 6LL * 1024 * 1024)
                QSKIP("not enough free memory for a 2 GiB file");
        }
    }
    Fmt f;
    // Without chunks this is the 36 bytes up to the end of "fmt "; the data header added by hand
    // brings it to 44. By hand, because the chunk helper would need the 2 GiB body in memory.
    QByteArray head = file(f, QByteArray());
    head += "data";
    put32(head, dataSize);
    const QString path = m_dir.filePath("large.wav");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(head), qint64(head.size()));
    const qint64 fileSize = 44 + qint64(0x80000010u);
    // Growing the file this way writes nothing, so the gap takes no blocks on file systems that
    // support holes.
    QVERIFY(out.resize(fileSize));
    QVERIFY(out.seek(fileSize - 2));
    // The last two bytes are the only ones in the data that are not zero. Finding 0x12 at the last
    // index shows that the load reached the true end of the file.
    QCOMPARE(out.write("\x34\x12", 2), qint64(2));
    out.close();

    WavFile wav;
    QCOMPARE(wav.LoadFile(path), loads);
    if (loads) {
        QCOMPARE(wav.FileSize(), fileSize);
        QCOMPARE(wav.DataSize(), qint64(0x80000010u));
        QCOMPARE(wav.Data()[wav.DataSize() - 1], char(0x12));
    } else {
        QCOMPARE(wav.DataSize(), qint64(0));
    }
    // Not left for the end of the class, so that the next test does not share the folder with a
    // file of this size.
    QFile::remove(path);
}

void TestWavFile::swaps()
{
    QCOMPARE(WavFile::Swap16(0x1234), quint16(0x3412));
    // Values with the top byte set would show a shift that extends the sign or leaves bits from
    // the other half.
    QCOMPARE(WavFile::Swap16(0xFF00), quint16(0x00FF));
    QCOMPARE(WavFile::Swap32(0x12345678u), quint32(0x78563412u));
    QCOMPARE(WavFile::Swap32(0xFF000001u), quint32(0x010000FFu));
}

void TestWavFile::serviceWav_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("service");

    const QByteArray data = chunk("data", samples({1, 2, 3, 4}));
    Fmt mono;
    Fmt stereo;
    stereo.channels = 2;
    Fmt rate8k;
    rate8k.rate = 8000;
    Fmt bits8;
    bits8.bits = 8;
    Fmt bits32;
    bits32.bits = 32;
    Fmt rifx;
    rifx.big = true;
    QTest::newRow("16 kHz mono") << "a.wav" << file(mono, data) << true;
    QTest::newRow("converter's name") << "talk.mp4.wav" << file(mono, data) << true;
    // The suffix is compared without regard to case, but it must be exactly "wav": the row below
    // with "wave" is refused for its name alone.
    QTest::newRow("suffix WAV") << "b.WAV" << file(mono, data) << true;
    QTest::newRow("suffix wave") << "c.wave" << file(mono, data) << false;
    QTest::newRow("no suffix") << "wav" << file(mono, data) << false;
    // From here to the 32-bit row the files are sound WAVs that load() would accept; they are
    // refused because the service takes only 16 kHz, mono, 16 bits.
    QTest::newRow("16 kHz stereo") << "d.wav" << file(stereo, data) << false;
    QTest::newRow("8 kHz mono") << "e.wav" << file(rate8k, data) << false;
    QTest::newRow("8 bits") << "f.wav" << file(bits8, data) << false;
    QTest::newRow("32 bits") << "g.wav" << file(bits32, data) << false;
    // Big-endian samples: every reader takes little-endian ones.
    QTest::newRow("RIFX 16 kHz mono") << "i.wav" << file(rifx, chunk("data", samples({1, 2}), true)) << false;
    QTest::newRow("broken") << "h.wav" << file(mono, data).left(40) << false;
    // Empty bytes mean that serviceWav() writes no file at all.
    QTest::newRow("missing") << "missing.wav" << QByteArray() << false;
    QTest::newRow("empty path") << "" << QByteArray() << false;
}

void TestWavFile::serviceWav()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, service);
    // Handled apart because filePath() with an empty name gives the folder itself, not an empty
    // path.
    if (name.isEmpty()) {
        QCOMPARE(IsServiceWav(QString()), service);
        return;
    }
    const QString path = m_dir.filePath(name);
    if (!bytes.isEmpty())
        QVERIFY(write(path, bytes));
    QCOMPARE(IsServiceWav(path), service);
}

// One column holds the verdict for all three checks. A row that expects true must carry the
// samples 1, 2, 3, 4, as the test compares them at the end.
void TestWavFile::bothReadersAgree_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("service");
    const QByteArray data = chunk("data", samples({1, 2, 3, 4}));
    Fmt mono;
    QByteArray wrapped = "LIST";
    put32(wrapped, 0xFFFFFFFFu);
    QTest::newRow("16 kHz mono") << file(mono, data) << true;
    QTest::newRow("LIST before data") << file(mono, chunk("LIST", "INFOabcd") + data) << true;
    QTest::newRow("odd chunk with pad byte") << file(mono, chunk("junk", "abc") + QByteArray(1, '\0') + data) << true;
    QTest::newRow("fact of 4") << file(mono, chunk("fact", "abcd") + data) << true;
    // A size of 0xFFFFFFFF plus its pad byte wrapped to 0 in 32 bits, so the
    // walk read the chunk's own body as the next chunk.
    QTest::newRow("chunk size 0xFFFFFFFF") << file(mono, wrapped + data) << false;
    QTest::newRow("fact of 8") << file(mono, chunk("fact", "abcdefgh") + data) << false;
    QByteArray past = "data";
    // States 1000 bytes where 4 follow.
    put32(past, 1000);
    QTest::newRow("data past the end") << file(mono, past + samples({1, 2})) << false;
    Fmt extensible = mono;
    extensible.format = 0xFFFE;
    extensible.extra = QByteArray(24, '\0');
    // The extra bytes start with the length of the extension, 22, which does not count its own 2
    // bytes: 24 in all. The sub-format begins 8 bytes in.
    extensible.extra[0] = 22;
    extensible.extra[8] = 1; // sub-format PCM
    // Refused by both readers even though the sub-format says PCM, because only format 1 counts.
    QTest::newRow("extensible PCM") << file(extensible, data) << false;
    Fmt badRate = mono;
    badRate.byteRate = 16000;
    QTest::newRow("wrong byte rate") << file(badRate, data) << false;
    Fmt badAlign = mono;
    badAlign.blockAlign = 4;
    QTest::newRow("wrong block align") << file(badAlign, data) << false;
    Fmt longFmt = mono;
    longFmt.extra = QByteArray(2, '\0');
    QTest::newRow("fmt of 18") << file(longFmt, data) << true;
    // The fmt body runs from byte 20 to 36, so the cut falls inside the format fields.
    QTest::newRow("cut off in the header") << file(mono, data).left(30) << false;
    // A marker and not file content: the test makes a named pipe instead of writing these bytes.
    QTest::newRow("named pipe") << QByteArray("fifo") << false;
}

// The service's reader and the program's own give one verdict on a 16 kHz
// mono WAV, so that a file used in place is never refused by the service,
// nor one accepted by it that the program's reader would refuse.
void TestWavFile::bothReadersAgree()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, service);
    const QString path = m_dir.filePath("agree.wav");
    // A row that failed early leaves its file behind. mkfifo() fails on an existing name, and a
    // leftover pipe would block a row that writes an ordinary file.
    QFile::remove(path);
    if (bytes == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(write(path, bytes));
    // Opening a pipe for reading normally waits for a writer, and none comes here. Each reader
    // therefore has to recognise the pipe before it opens or reads it in the usual way, or the
    // test hangs.
    QCOMPARE(IsServiceWav(path), service);
    WavFile wav;
    if (bytes != "fifo")
        QCOMPARE(wav.LoadFile(path), service);
    else
        QVERIFY(!wav.LoadFile(path));
    std::vector<int16_t> vecSamples;
    const zelvo_service::WavRead read = zelvo_service::ReadServiceWav(QFile::encodeName(path).toStdString(),
                                                                      vecSamples, nullptr);
    QCOMPARE(read == zelvo_service::WavRead::Ok, service);
    // An equal verdict is not enough: the service's reader must also have found the samples at the
    // right place behind the extra chunks.
    if (service)
        QCOMPARE(vecSamples, (std::vector<int16_t>{1, 2, 3, 4}));
    QFile::remove(path);
}

namespace {
// Bytes this process has read from files so far.
qint64 BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // On Linux rchar counts the bytes returned by read calls, also when they come from the
        // page cache, so the figure does not depend on what was read before. Bytes reached through
        // a memory mapping are not counted.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}
} // namespace

// The answer comes from the header and the chunk headers: a long WAV is not
// read whole (1.9 GB and 9.5 s for a long recording).
void TestWavFile::serviceWavReadsOnlyTheHeader()
{
    const QString path = m_dir.filePath("long.wav");
    Fmt f;
    // A chunk before the data makes the check walk over chunk headers instead of finding the data
    // at 44.
    QByteArray head = file(f, chunk("LIST", QByteArray(26, 'x')));
    head += "data";
    // 1 GiB, so that a whole read would exceed the limit below about 16000 times.
    const qint64 dataSize = qint64(1) << 30;
    put32(head, quint32(dataSize));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(head), qint64(head.size()));
    QVERIFY(out.resize(head.size() + dataSize)); // sparse
    out.close();
    const qint64 before = BytesRead();
    // Without the counter the comparison would mean nothing, so the test fails here instead of
    // passing unnoticed.
    QVERIFY(before >= 0);
    QVERIFY(IsServiceWav(path));
    const qint64 read = BytesRead() - before;
    // The difference also includes reading /proc/self/io itself and whatever QFile buffers ahead,
    // hence 64 KiB and not the exact header size.
    QVERIFY2(read < 65536, qPrintable(QString::number(read)));
    QFile::remove(path);
}

ZELVO_TEST_MAIN(TestWavFile)
#include "test_wavfile.moc"
