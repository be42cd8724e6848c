// Benchmark (not a test): the time ConvertMediaToWav takes for a 10-minute
// video, next to one plain ffmpeg run that writes a 16 kHz mono WAV from the
// same video, both measured in this run.
//
//   bench_convert [video] [rounds]
//
// Without a video one is made with ffmpeg's lavfi sources (10 minutes,
// 320x240 at 25 frames per second, AAC stereo sound at 44.1 kHz).
#include "audio/wavfile.h"
#include "core/mediatowav.h"
#include "tests/audio/wavbytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    // The reader's trace lines would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QString video = args.value(1);
    const int rounds = qMax(1, args.value(2, "5").toInt());
    if (video.isEmpty()) {
        video = dir.filePath("lecture.mp4");
        printf("making a 10-minute video ...\n");
        fflush(stdout);
        QElapsedTimer t;
        t.start();
        // Pink noise at 0.3 of full scale: quiet enough for the gain run.
        if (!WavBytes::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=600", "-f",
                               "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=600",
                               "-ac", "2", "-c:v", "mpeg4", "-q:v", "8", "-c:a", "aac", "-b:a", "128k", video},
                              600000)) {
            fprintf(stderr, "cannot make the video\n");
            return 1;
        }
        printf("made in %.1f s (%.1f MB)\n", t.elapsed() / 1000.0, QFileInfo(video).size() / 1e6);
    }

    const QString target = dir.filePath("converted.wav");
    const QString plain = dir.filePath("plain.wav");
    QVector<double> convert, direct;
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(target);
        QFile::remove(plain);
        QElapsedTimer t;
        t.start();
        ConvertMediaToWav(video, target);
        convert.append(t.nsecsElapsed() / 1e9);

        t.restart();
        const bool ok = WavBytes::ffmpeg({"-i", video, "-vn", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", plain},
                                         600000);
        direct.append(t.nsecsElapsed() / 1e9);
        if (!ok || !IsServiceWav(target)) {
            fprintf(stderr, "a conversion failed\n");
            return 1;
        }
        printf("round %d: ConvertMediaToWav %.2f s, plain ffmpeg %.2f s\n", i + 1, convert.last(), direct.last());
        fflush(stdout);
    }
    WavFile a, b;
    a.LoadFile(target);
    b.LoadFile(plain);
    printf("WAV lengths: %.3f s converted, %.3f s plain\n", a.DataSize() / 32000.0, b.DataSize() / 32000.0);
    QString gain;
    MeasureWavGain(plain, &gain);
    printf("gain applied: %s\n", gain.isEmpty() ? "none" : qPrintable(gain));
    const double c = median(convert), d = median(direct);
    printf("median of %d: ConvertMediaToWav %.2f s, plain ffmpeg %.2f s, ratio %.2f\n", rounds, c, d, d > 0 ? c / d : 0.0);
    return 0;
}
