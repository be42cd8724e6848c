// Benchmark (not a test): the time ConvertMediaToWav takes for a 10-minute
// video, next to one plain ffmpeg run that writes a 16 kHz mono WAV from the
// same video, both measured in this run.
//
//   bench_convert [video | minutes] [rounds]
//
// Without a video one is made with ffmpeg's lavfi sources (10 minutes, or
// the minutes given, 320x240 at 25 frames per second, AAC stereo sound at
// 44.1 kHz). Rounds alternate between the two. The peak memory printed is
// this process's own (the converter is a process of its own).
#include "audio/wavfile.h"
#include "core/mediatowav.h"
#include "tests/audio/wavbytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v[v.size() / 2];
}

long PeakKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
    bool bMinutes = false;
    const int minutes = video.toInt(&bMinutes);
    if (video.isEmpty() || bMinutes) {
        const int seconds = 60 * (bMinutes && minutes > 0 ? minutes : 10);
        video = dir.filePath("lecture.mp4");
        printf("making a %d-minute video ...\n", seconds / 60);
        fflush(stdout);
        QElapsedTimer t;
        t.start();
        // Pink noise at 0.3 of full scale: quiet enough for the gain run.
        if (!WavBytes::ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds), "-f",
                               "lavfi", "-i", QString("anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=%1").arg(seconds),
                               "-ac", "2", "-c:v", "mpeg4", "-q:v", "8", "-c:a", "aac", "-b:a", "128k", video},
                              3600000)) {
            fprintf(stderr, "cannot make the video\n");
            return 1;
        }
        printf("made in %.1f s (%.1f MB)\n", t.elapsed() / 1000.0, QFileInfo(video).size() / 1e6);
    }

    const long iPeakBefore = PeakKiB();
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
    printf("peak memory of this process: %.1f MiB before the rounds, %.1f MiB after them\n", iPeakBefore / 1024.0,
           PeakKiB() / 1024.0);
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
