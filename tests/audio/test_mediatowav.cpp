// Media to WAV through the real ffmpeg program, over media made here with
// ffmpeg's lavfi sources and WAV files written by the test.
#include "audio/wavfile.h"
#include "core/mediatowav.h"
#include "tests/audio/wavbytes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

using namespace WavBytes;

namespace {

// Samples of a 16-bit WAV, or empty when it does not load.
QVector<qint16> readSamples(const QString &path, WavFile *pWav = nullptr)
{
    // Used when the caller passes no object; the samples are copied out below, so the result
    // outlives it. A caller that passes its own can go on to look at the header and the data
    // offset of the same load.
    WavFile local;
    WavFile &wav = pWav ? *pWav : local;
    QVector<qint16> v;
    if (!wav.LoadFile(path))
        return v;
    const uchar *p = reinterpret_cast<const uchar *>(wav.Data());
    // Half the byte count, so an odd last byte is left out instead of being read past the end.
    for (qint64 i = 0; i < wav.DataSize() / 2; ++i)
        v.append(qFromLittleEndian<qint16>(p + 2 * i));
    return v;
}

// The largest magnitude, 0 for an empty list. Each sample is widened to int first, because the
// magnitude of -32768 does not fit in 16 bits.
int peakOf(const QVector<qint16> &v)
{
    int peak = 0;
    for (qint16 s : v)
        peak = qMax(peak, qAbs(int(s)));
    return peak;
}

// One second at 16 kHz repeating the steps -peak .. +peak in `step`s.
QVector<qint16> ramp(int peak, int step)
{
    QVector<qint16> v;
    // The number of distinct steps, both ends included: a peak of 10000 in steps of 1000 gives 21
    // values, so sample 0 is -10000, sample 20 is 10000 and sample 21 starts again. The peak must
    // be a multiple of the step for both ends to be hit exactly.
    const int n = 2 * peak / step + 1;
    for (int i = 0; i < 16000; ++i)
        v.append(qint16((i % n) * step - peak));
    return v;
}

// Restores PATH when it goes out of scope.
class PathGuard
{
public:
    // The old value is taken in the initialiser, before the body overwrites it. PATH belongs to
    // the whole process, so no conversion may run in another thread while a guard is alive.
    explicit PathGuard(const QByteArray &value) : m_old(qgetenv("PATH")) { qputenv("PATH", value); }
    // Runs as well when a failed QVERIFY returns from the middle of a test, so the next test does
    // not inherit a folder with a fake converter.
    ~PathGuard() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

// Sources and fake converters are made once in m_media, while every test writes its targets to
// m_work, which is emptied after each data row. ConvertMediaToWav returns true even when the media
// could not be converted, so the tests judge success by whether the target exists and what it
// holds. The current folder, PATH and the stall limit are shared by the whole process: a test that
// needs one of them sets it itself.
class TestMediaToWav : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before any data function, so the tables can use the folder members
    // set here. A QSKIP inside it skips the whole class.
    void initTestCase();
    // Qt Test calls this after every data row, not just after every test function.
    void cleanup();
    void convert_data();
    void convert();
    void quietRecordingGetsGain();
    void loudRecordingMovedUnchanged();
    void silenceGetsNoGain();
    void measureGain_data();
    void measureGain();
    void failureLeavesNoTarget_data();
    void failureLeavesNoTarget();
    void emptyPaths();
    void sameBytesAsThreeRuns_data();
    void sameBytesAsThreeRuns();
    void twoConversionsAtOnce();
    void stuckConverterIsEnded_data();
    void stuckConverterIsEnded();

private:
    // The checks inside return only from this helper. After a failure the calling test goes on,
    // though it is already marked as failed.
    void checkServiceWav(const QString &path, double seconds);
    QString work(const QString &name) const { return m_work.filePath(name); }

    QTemporaryDir m_media;
    QTemporaryDir m_work;
    QString m_fakeDir;    // a converter that fails at the gain step
    QString m_noneDir;    // no converter at all
    QString m_stuckDir;   // a converter that writes a little and never ends
    QString m_slowDir;    // a converter whose output grows slowly, then the real one
    QString m_chinese;
};

void TestMediaToWav::initTestCase()
{
    QVERIFY(m_media.isValid() && m_work.isValid());
    // Looked up while PATH is still the user's own; the slow script needs the full path later.
    const QString realFfmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (realFfmpeg.isEmpty())
        QSKIP("the ffmpeg program is not installed");
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ffmpeg"))
        QSKIP("an ffmpeg beside the test program would hide the PATH cases");

    // The bare file names below, for ffmpeg and for write() alike, are resolved against this
    // folder.
    QDir::setCurrent(m_media.path());
    const QString video = "testsrc=size=160x120:rate=10:duration=3";
    // Stereo at 44.1 kHz, so a conversion to 16 kHz mono has to both resample and mix down.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:v", "mpeg4",
                    "-c:a", "aac", "video.mp4"}));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=2.5", "-c:a",
                    "libmp3lame", "tone.mp3"}));
    // Pictures only: ffmpeg finds no sound track to map, which makes this a source that exists and
    // still cannot be converted.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v", "mpeg4",
                    "mute.mp4"}));
    // The tracks differ in length, so the length of the result tells which one was taken: 1.5 s
    // for the first, 3 s for the second.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:duration=1.5", "-f", "lavfi", "-i",
                    "sine=frequency=700:duration=3", "-map", "0:a", "-map", "1:a", "-c:a", "aac",
                    "two tracks.mp4"}));
    QVERIFY(QDir().mkpath(QString::fromUtf8("我的 视频")));
    m_chinese = m_media.filePath(QString::fromUtf8("我的 视频/第一 课 (1).mp4"));
    QVERIFY(QFile::copy("video.mp4", m_chinese));

    // Already 16 kHz mono with 16 bits, so its samples pass through unresampled and a test can
    // work out each expected value. Its peak of 10000 is low enough to get a gain.
    QVERIFY(write("quiet.wav", pcm16(ramp(10000, 1000))));

    m_noneDir = m_media.filePath("none");
    m_fakeDir = m_media.filePath("fake");
    QVERIFY(QDir().mkpath(m_noneDir) && QDir().mkpath(m_fakeDir));
    // Writes half a file and fails, as an interrupted converter would.
    const QString script = m_fakeDir + "/ffmpeg";
    // Each run appends its arguments as one line to args.log, which lets a test count the runs.
    // The empty loop leaves the last argument, the output file, in $last; the script then puts
    // four bytes there and exits with 1.
    QVERIFY(write(script, QString("#!/bin/sh\n"
                                  "echo \"$*\" >> '%1/args.log'\n"
                                  "for last; do :; done\n"
                                  "printf RIFF > \"$last\"; exit 1\n")
                              .arg(m_fakeDir)
                              .toUtf8()));
    // Without the execute permission the script would not be found as a program on PATH.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    m_stuckDir = m_media.filePath("stuck");
    m_slowDir = m_media.filePath("slow");
    QVERIFY(QDir().mkpath(m_stuckDir) && QDir().mkpath(m_slowDir));
    const QString stuck = m_stuckDir + "/ffmpeg";
    QVERIFY(write(stuck, QByteArray("#!/bin/sh\n"
                                    "for last; do :; done\n"
                                    "printf RIFF > \"$last\"\n"
                                    "exec sleep 600\n")));
    const QString slow = m_slowDir + "/ffmpeg";
    // The installed program is called by its full path: PATH will name only this script's folder,
    // where a plain "ffmpeg" would find the script itself again.
    QVERIFY(write(slow, QString("#!/bin/sh\n"
                                "for last; do :; done\n"
                                "for i in 1 2 3 4 5 6 7 8; do printf x >> \"$last\"; sleep 0.4; done\n"
                                "exec '%1' \"$@\"\n")
                            .arg(realFfmpeg)
                            .toUtf8()));
    for (const QString &path : {stuck, slow})
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestMediaToWav::cleanup()
{
    // Every conversion cleans up its own folder.
    QCOMPARE(QDir(m_work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                 .filter(".convert-"),
             QStringList());
    // Targets are removed so that a file left by one row cannot pass for the result of the next.
    for (const QString &name : QDir(m_work.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(work(name));
}

void TestMediaToWav::checkServiceWav(const QString &path, double seconds)
{
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(IsServiceWav(path));
    WavFile wav;
    QVERIFY(wav.LoadFile(path));
    QCOMPARE(wav.Header()->format, quint16(1));
    QCOMPARE(wav.Header()->channels, quint16(1));
    QCOMPARE(wav.Header()->sampleRate, quint32(16000));
    QCOMPARE(wav.Header()->bitsPerSample, quint16(16));
    // 16000 samples of 2 bytes make 32000 bytes a second, so a 3 s result holds about 96000 bytes.
    // The tolerance of 0.05 s is 800 samples, room for the padding that AAC and MP3 encoders add.
    const double got = double(wav.DataSize()) / 32000.0;
    QVERIFY2(qAbs(got - seconds) < 0.05, qPrintable(QString("%1 s, expected %2 s").arg(got).arg(seconds)));
}

void TestMediaToWav::convert_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("seconds");
    QTest::newRow("video with AAC sound") << "video.mp4" << "video.mp4.wav" << 3.0;
    QTest::newRow("MP3") << "tone.mp3" << "tone.mp3.wav" << 2.5;
    // The only absolute source in this table; the others are relative to the folder that convert()
    // makes current.
    QTest::newRow("spaces and Chinese") << m_chinese << QString::fromUtf8("第一 课 (1).mp4.wav") << 3.0;
    QTest::newRow("two sound tracks: the first") << "two tracks.mp4" << "two tracks.mp4.wav" << 1.5;
}

void TestMediaToWav::convert()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(double, seconds);
    QDir::setCurrent(m_media.path()); // relative sources are taken from here
    QVERIFY(ConvertMediaToWav(source, work(target)));
    checkServiceWav(work(target), seconds);

    // Written by the converter: a LIST chunk comes before "data".
    WavFile wav;
    // The object is passed in because the checks below need the offset and the bytes in front of
    // the samples, not just the samples.
    const QVector<qint16> v = readSamples(work(target), &wav);
    QVERIFY(wav.DataOffset() > 44);
    // A chunk header is four bytes of id and four of size, so the id starts 8 bytes before the
    // samples. Reading there relies on Data() pointing into the loaded file rather than at a
    // separate copy of the samples.
    QCOMPARE(QByteArray(wav.Data() - 8, 4), QByteArray("data"));
    // lavfi's tone is at 1/8 of full scale; the gain brings it near the top.
    QVERIFY2(peakOf(v) > 30000, qPrintable(QString::number(peakOf(v))));
}

void TestMediaToWav::quietRecordingGetsGain()
{
    const QVector<qint16> in = ramp(10000, 1000);
    const QString source = m_media.filePath("quiet.wav");
    QVERIFY(ConvertMediaToWav(source, work("quiet.wav.wav")));
    checkServiceWav(work("quiet.wav.wav"), 1.0);

    const QVector<qint16> out = readSamples(work("quiet.wav.wav"));
    // The source has the target's rate and channel count, so no sample is added or lost and the
    // two lists can be compared index by index.
    QCOMPARE(out.size(), in.size());
    for (int i = 0; i < in.size(); ++i) {
        // The gain is 3.28 (32767 / 10000 written with two decimals), not 3.2767.
        const int expected = qBound(-32768, qRound(in[i] * 3.28), 32767);
        // One step of difference is allowed, as the converter may round a product the other way.
        QVERIFY2(qAbs(out[i] - expected) <= 1,
                 qPrintable(QString("sample %1: %2 -> %3").arg(i).arg(in[i]).arg(out[i])));
    }
    QVERIFY(peakOf(out) >= 32700);
}

void TestMediaToWav::loudRecordingMovedUnchanged()
{
    // A peak of 25000 is at or above 20000, the level from which measureGain_data() expects no
    // gain.
    const QVector<qint16> in = ramp(25000, 1000);
    const QString source = m_media.filePath("loud.wav");
    QVERIFY(write(source, pcm16(in)));
    // The target already exists, so the conversion has to replace it; a plain rename with QFile
    // would refuse to.
    QVERIFY(write(work("loud.wav.wav"), "an older target"));
    QVERIFY(ConvertMediaToWav(source, work("loud.wav.wav")));
    checkServiceWav(work("loud.wav.wav"), 1.0);
    QCOMPARE(readSamples(work("loud.wav.wav")), in);
}

void TestMediaToWav::silenceGetsNoGain()
{
    // With a peak of 0 the quotient 32767 / peak does not exist, so silence must come out as it
    // went in.
    const QVector<qint16> in(16000, 0);
    const QString source = m_media.filePath("silence.wav");
    QVERIFY(write(source, pcm16(in)));
    QVERIFY(ConvertMediaToWav(source, work("silence.wav.wav")));
    checkServiceWav(work("silence.wav.wav"), 1.0);
    QCOMPARE(readSamples(work("silence.wav.wav")), in);
}

// The gain is 32767 divided by the peak, written with two decimals, and an empty string when none
// is applied. The limit lies at 20000: 32767 / 19999 is 1.638 and gives "1.64", while a peak of
// 20000 gives no gain.
void TestMediaToWav::measureGain_data()
{
    QTest::addColumn<QVector<qint16>>("samples");
    QTest::addColumn<QString>("gain");
    QTest::newRow("peak 10000") << QVector<qint16>{0, 10000, -5} << "3.28";
    // The loudest sample is the negative one; looking at positive samples alone would find 9000
    // and give 3.64.
    QTest::newRow("negative peak 10000") << QVector<qint16>{5, -10000, 9000} << "3.28";
    QTest::newRow("peak 19999") << QVector<qint16>{19999} << "1.64";
    QTest::newRow("peak 20000") << QVector<qint16>{-20000} << "";
    QTest::newRow("peak 25000") << QVector<qint16>{100, 25000} << "";
    // The magnitude 32768 does not fit in 16 bits. Taken in that width it would stay negative and
    // the loudest possible sample would count as quiet.
    QTest::newRow("-32768") << QVector<qint16>{-32768, 10} << "";
    QTest::newRow("peak 1") << QVector<qint16>{1, -1} << "32767.00";
    QTest::newRow("silence") << QVector<qint16>{0, 0, 0} << "";
    // A WAV without samples is measured without an error: the return value is still 0 and the gain
    // is empty.
    QTest::newRow("no samples") << QVector<qint16>{} << "";
}

void TestMediaToWav::measureGain()
{
    QFETCH(QVector<qint16>, samples);
    QFETCH(QString, gain);
    const QString path = work("measure.wav");
    QVERIFY(write(path, pcm16(samples)));
    // A value no gain can have, so the rows that expect an empty string show that the function
    // really writes its result.
    QString got = "unset";
    QCOMPARE(MeasureWavGain(path, &got), 0);
    QCOMPARE(got, gain);

    // Four bytes do not load as a WAV. The measurement then returns -1 and also clears the string,
    // which may still hold the gain from the call above.
    QVERIFY(write(path, "RIFF"));
    QCOMPARE(MeasureWavGain(path, &got), -1);
    QCOMPARE(got, QString());
}

void TestMediaToWav::failureLeavesNoTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("converterDir"); // empty: the installed converter
    QTest::newRow("source without sound") << "mute.mp4" << "";
    QTest::newRow("missing source") << "nothing here.mp4" << "";
    QTest::newRow("no converter") << "video.mp4" << m_noneDir;
    QTest::newRow("converter fails writing") << "quiet.wav" << m_fakeDir;
}

void TestMediaToWav::failureLeavesNoTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, converterDir);
    QDir::setCurrent(m_media.path());
    // An older WAV under the target name would be taken for this media's.
    QVERIFY(write(work("failed.wav"), pcm16({1, 2, 3})));
    {
        // For an empty converterDir this sets PATH to the value it already has, so that the guard
        // can be used in every row.
        PathGuard path(converterDir.isEmpty() ? qgetenv("PATH") : QFile::encodeName(converterDir));
        // The converter is looked up under the PATH in force now, so a result remembered from an
        // earlier row would fail here.
        if (converterDir == m_noneDir)
            QCOMPARE(ConverterProgram(), QString());
        if (converterDir == m_fakeDir)
            QCOMPARE(ConverterProgram(), m_fakeDir + "/ffmpeg");
        // True although nothing is converted in any of these rows; false is what emptyPaths()
        // expects for an empty path. The missing target is what shows the failure.
        QVERIFY(ConvertMediaToWav(source, work("failed.wav")));
    }
    QVERIFY(!QFileInfo::exists(work("failed.wav")));
    if (converterDir == m_fakeDir) {
        QFile log(m_fakeDir + "/args.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> runs = log.readAll().trimmed().split('\n');
        // One line means one run: after the failure the converter is started neither for a second
        // step nor for another try.
        QCOMPARE(runs.size(), 1);
        // Only the end of the line is compared, so options in front of "-y" may change freely. The
        // source was given as a relative name but arrives as a full path, because the output
        // "raw1.wav" is relative to the converter's own folder. The "file:" prefix keeps ffmpeg
        // from reading a colon in a name as a protocol.
        QVERIFY2(runs[0].endsWith("-y -i file:" + QFile::encodeName(m_media.filePath(source))
                                  + " -map 0:a:0 -af aformat=sample_fmts=s16,aresample,"
                                    "aformat=sample_fmts=s16:sample_rates=16000:channel_layouts=mono raw1.wav"),
                 runs[0].constData());
        // cleanup() empties only m_work, so this log in m_media has to be removed here.
        QFile::remove(m_fakeDir + "/args.log");
    }
}

void TestMediaToWav::sameBytesAsThreeRuns_data()
{
    QTest::addColumn<QStringList>("make"); // ffmpeg arguments that make "source.<ext>"
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("gain");
    // The sine source peaks at 1/8 of full scale and the volume factors below put it on one side
    // of the gain limit or the other. A factor of 6 gives 0.75 of full scale, about 24600 and so
    // no gain; 0.08 gives 0.01, about 330 and so a large gain.
    const QString tone = "sine=frequency=%1:sample_rate=%2:duration=4";
    QTest::newRow("AAC stereo 44.1 kHz") << QStringList{"-f", "lavfi", "-i", tone.arg(440).arg(44100), "-f", "lavfi", "-i",
                                                         tone.arg(523).arg(44100), "-filter_complex", "amerge,volume=0.4",
                                                         "-c:a", "aac"} << "m4a" << true;
    QTest::newRow("MP3 mono 22 kHz") << QStringList{"-f", "lavfi", "-i", tone.arg(300).arg(22050), "-af", "volume=6",
                                                     "-c:a", "libmp3lame"} << "mp3" << false;
    QTest::newRow("48 kHz 5.1") << QStringList{"-f", "lavfi", "-i", tone.arg(350).arg(48000), "-af",
                                                "pan=5.1|FL=c0|FR=0.5*c0|FC=0.3*c0|LFE=0.1*c0|BL=0.2*c0|BR=0.6*c0",
                                                "-c:a", "aac"} << "mp4" << true;
    QTest::newRow("8 kHz WAV") << QStringList{"-f", "lavfi", "-i", tone.arg(700).arg(8000), "-af", "volume=6",
                                               "-c:a", "pcm_s16le"} << "wav" << false;
    QTest::newRow("quiet, gets a gain") << QStringList{"-f", "lavfi", "-i", tone.arg(440).arg(44100), "-af", "volume=0.08",
                                                        "-c:a", "aac"} << "m4a" << true;
    QTest::newRow("loud, no gain") << QStringList{"-f", "lavfi", "-i", tone.arg(440).arg(44100), "-af", "volume=7",
                                                   "-c:a", "libmp3lame"} << "mp3" << false;
    // Peak 10000: the gain 32767 / 10000 rounds up to "3.28", so the loudest
    // samples clip (the ramp WAV written by the test).
    QTest::newRow("gain that clips") << QStringList() << "wav" << true;
}

// The one converter run and the gain applied here give the bytes of the
// three converter runs the program made before (source as it was, then
// 16 kHz mono, then the volume filter).
void TestMediaToWav::sameBytesAsThreeRuns()
{
    QFETCH(QStringList, make);
    QFETCH(QString, ext);
    QFETCH(bool, gain);
    // The reference runs use fixed names such as raw.wav, so each row gets a folder of its own.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString source = dir.filePath("source." + ext);
    if (make.isEmpty())
        QVERIFY(QFile::copy(m_media.filePath("quiet.wav"), source));
    else
        QVERIFY(ffmpeg(make + QStringList{source}));
    QVERIFY(ffmpeg({"-i", "file:" + source, "-map", "0:a:0", "raw.wav"}));
    QVERIFY(ffmpeg({"-i", "raw.wav", "-filter_complex",
                    "aformat=sample_fmts=s16:sample_rates=16000:channel_layouts=mono", "raw1.wav"}));
    QString strGain;
    QCOMPARE(MeasureWavGain("raw1.wav", &strGain), 0);
    // Guards the table itself: a row meant to test the gain must really have one, or the
    // comparison would cover less than its name says.
    QCOMPARE(!strGain.isEmpty(), gain);
    QString reference = "raw1.wav";
    if (gain) {
        // Uses the rounded text, not the exact quotient, since the volume filter is to get the
        // same number that the conversion applies.
        QVERIFY(ffmpeg({"-i", "raw1.wav", "-filter_complex", "volume=volume=" + strGain, "out.wav"}));
        reference = "out.wav";
        if (QString(QTest::currentDataTag()) == "gain that clips")
            QVERIFY(peakOf(readSamples(reference)) >= 32767);
    }
    QVERIFY(ConvertMediaToWav(source, dir.filePath("new.wav")));
    QFile a(reference), b(dir.filePath("new.wav"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray want = a.readAll(), got = b.readAll();
    // Sizes come first because a difference there is reported with both numbers, while the byte
    // comparison can only say that something differs.
    QCOMPARE(got.size(), want.size());
    // Whole files are compared, so the header and the chunks before "data" must match as well as
    // the samples.
    QVERIFY2(got == want, qPrintable(QString("gain %1").arg(strGain)));
    // Leaves the temporary folder before its destructor deletes it.
    QDir::setCurrent(m_media.path());
}

void TestMediaToWav::emptyPaths()
{
    // An empty source or target is refused with false before anything is written, unlike the
    // failures above, which return true.
    QVERIFY(!ConvertMediaToWav(QString(), work("x.wav")));
    QVERIFY(!ConvertMediaToWav(m_media.filePath("video.mp4"), QString()));
    QVERIFY(!QFileInfo::exists(work("x.wav")));
}

void TestMediaToWav::twoConversionsAtOnce()
{
    // Same temporary names in one conversion, so both run side by side in
    // the same work folder.
    bool ok1 = false, ok2 = false;
    const QString video = m_media.filePath("video.mp4"), mp3 = m_media.filePath("tone.mp3");
    // Each thread writes its own flag, and the flags are read only after both joins. The sources
    // are full paths, so neither thread depends on the current folder.
    std::thread t1([&] { ok1 = ConvertMediaToWav(video, work("one.wav")); });
    std::thread t2([&] { ok2 = ConvertMediaToWav(mp3, work("two.wav")); });
    t1.join();
    t2.join();
    QVERIFY(ok1 && ok2);
    // Both flags would be true for failed conversions too. The different lengths, 3 s and 2.5 s,
    // also show that neither conversion picked up the other's temporary file.
    checkServiceWav(work("one.wav"), 3.0);
    checkServiceWav(work("two.wav"), 2.5);
}

void TestMediaToWav::stuckConverterIsEnded_data()
{
    QTest::addColumn<QString>("converterDir");
    QTest::addColumn<bool>("converted");
    QTest::newRow("output stops growing") << m_stuckDir << false;
    QTest::newRow("output grows slowly") << m_slowDir << true;
}

// A converter that never ends no longer blocks the conversion for ever: once
// its output has not grown for the stall limit it is ended and the
// conversion fails cleanly. A slow one whose output grows is left alone.
void TestMediaToWav::stuckConverterIsEnded()
{
    QFETCH(QString, converterDir);
    QFETCH(bool, converted);
    SetConverterStallLimit(1000);
    QElapsedTimer timer;
    timer.start();
    {
        PathGuard path(QFile::encodeName(converterDir));
        QVERIFY(ConvertMediaToWav(m_media.filePath("tone.mp3"), work("stuck.wav")));
    }
    // Put back ahead of the checks below, since a failed check returns at once and would leave the
    // short limit in force for later conversions.
    SetConverterStallLimit(0);
    QCOMPARE(QFileInfo::exists(work("stuck.wav")), converted);
    if (converted)
        checkServiceWav(work("stuck.wav"), 2.5);
    else
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here, after the
// class.
ZELVO_TEST_MAIN(TestMediaToWav)
#include "test_mediatowav.moc"
