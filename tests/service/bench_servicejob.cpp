// Speed of the local service's subtitle job: one hour of speech with 600
// transcript lines through subtitle_audio (reading the WAV, the charge, the
// alignment engine, the result text), and the cost of a login. Prints the
// figures; not a CTest test. Usage: bench_servicejob [minutes] [lines]
#include "service/zelvoclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Each sentence serves twice, as the spoken audio and as the transcript line at the same place.
// Both loops in main() pick it by the line number modulo the array size, so text and sound stay in
// step.
const char *const kSentences[] = {
    "Today we look at how the river carries sand down from the mountains to the sea.",
    "The first thing to notice is that the water moves fastest in the middle of the channel.",
    "When the current slows down near the banks, the heavier grains settle to the bottom.",
    "Over many years these small deposits build the wide flat plains that farmers use.",
    "Engineers measure the flow at several points and write the numbers in a long table.",
    "A sudden storm can move more material in one night than a quiet season moves in months.",
    "That is why the bridges along the valley are built on deep and heavy foundations.",
    "In the next part of the lecture we compare two rivers with very different climates.",
    "Please keep your notes from last week, because we will use the same diagrams again.",
    "Finally, remember that every model is only as good as the measurements behind it.",
};

// True only for a program that started, ended within two minutes by itself and returned 0.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Appends the lowest byte first, as WAV files need it: 16000 is 0x3E80 and becomes 80 3E 00 00
// with four bytes. Four is the limit, since v has 32 bits.
void appendLe(QByteArray &out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// CPU time of this process only; work done in child processes does not count.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// Builds the audio and its transcript, adds an account with the service tool, then times a login
// and one job through the client library. Only those two calls lie inside the measured spans.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is no number, which the check below turns into an exit.
    const int minutes = argc > 1 ? atoi(argv[1]) : 60;
    const int lineCount = argc > 2 ? atoi(argv[2]) : 600;
    QTemporaryDir dir;
    if (!dir.isValid() || minutes <= 0 || lineCount <= 0)
        return 1;
    const QString db = dir.path() + "/service.db";
    // Has to be set before the tool and the client library run, so that both work on the same
    // temporary database; the tool inherits it as a child process.
    qputenv("ZELVO_SERVICE_DB", QFile::encodeName(db));

    // Speech of each sentence, 16 kHz mono, from espeak-ng.
    std::vector<QByteArray> speech;
    const int sentences = int(sizeof kSentences / sizeof kSentences[0]);
    for (int i = 0; i < sentences; ++i) {
        const QString wav = QString("%1/s%2.wav").arg(dir.path()).arg(i);
        const QString raw = QString("%1/s%2.raw").arg(dir.path()).arg(i);
        // sox turns the WAV into bare 16-bit samples without a header, so the pieces can simply be
        // joined.
        if (!run("espeak-ng", {"-v", "en", "-w", wav, kSentences[i]})
            || !run("sox", {wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", raw})) {
            std::fprintf(stderr, "espeak-ng or sox failed\n");
            return 1;
        }
        QFile f(raw);
        f.open(QIODevice::ReadOnly);
        speech.push_back(f.readAll());
    }
    // Lines in turn, with pauses that fill the wanted length, and light noise.
    qint64 speechBytes = 0;
    for (int i = 0; i < lineCount; ++i)
        speechBytes += speech[size_t(i % sentences)].size();
    const double target = minutes * 60.0;
    // One second is 16000 samples of 2 bytes, so 32000 bytes. With 600 lines, 3600 s wanted and
    // 3000 s of speech, the pause is 1 s. When the speech leaves too little room, 0.3 s remains
    // and the audio gets longer than asked.
    const double pause = qMax(0.3, (target - speechBytes / 32000.0) / lineCount);
    // The fixed seed gives the same gaps and noise in every run, which keeps the figures
    // comparable.
    QRandomGenerator random(7);
    QByteArray samples;
    samples.reserve(int(target * 32000 * 1.1));
    QByteArray text;
    for (int i = 0; i < lineCount; ++i) {
        // Varies each gap between half and one and a half times the pause, so the average stays at
        // the pause: for 1 s that is 8000 to just under 24000 samples.
        const int gap = int(16000 * pause * (0.5 + random.generateDouble()));
        for (int s = 0; s < gap; ++s)
            appendLe(samples, quint16(qint16(random.bounded(-60, 61))), 2);
        samples += speech[size_t(i % sentences)];
        text += kSentences[i % sentences];
        text += '\n';
    }
    QByteArray head("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 are 36, plus the
    // samples.
    appendLe(head, quint32(36 + samples.size()), 4);
    head += "WAVEfmt ";
    appendLe(head, 16, 4);
    appendLe(head, 1, 2);
    appendLe(head, 1, 2);
    appendLe(head, 16000, 4);
    appendLe(head, 32000, 4);
    appendLe(head, 2, 2);
    appendLe(head, 16, 2);
    head += "data";
    appendLe(head, quint32(samples.size()), 4);
    const QString wavPath = dir.path() + "/hour.wav", textPath = dir.path() + "/hour.txt";
    QFile wav(wavPath), txt(textPath);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(head + samples) < 0 || !txt.open(QIODevice::WriteOnly)
        || txt.write(text) < 0)
        return 1;
    // Closing writes out what is still buffered, so the job reads complete files.
    wav.close();
    txt.close();
    // Taken before the samples are cleared, since the length comes from their size.
    const double audioSeconds = samples.size() / 32000.0;
    samples.clear();

    const QString tool = QCoreApplication::applicationDirPath() + "/../bin/zelvo-service";
    QProcess add;
    add.start(tool, {"user", "add", "bench", "--seconds", "1000000"});
    add.write("bench_pw\n");
    // Ends the tool's standard input after the password line, so it cannot wait for more.
    add.closeWriteChannel();
    if (!add.waitForFinished(60000) || add.exitCode() != 0) {
        std::fprintf(stderr, "zelvo-service failed: %s\n", add.readAllStandardError().constData());
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    char *signin = nullptr;
    if (subtitle_login(subtitle_start("local", 30000), "bench", "bench_pw", &signin) != 0)
        return 1;
    const double loginSeconds = clock.nsecsElapsed() / 1e9;

    char *result = nullptr;
    _UploadInfo info = {};
    // The encoded paths are kept in variables, because the pointers passed below must stay valid
    // during the call.
    const QByteArray w = QFile::encodeName(wavPath), t = QFile::encodeName(textPath);
    clock.restart();
    const double cpu0 = cpuSeconds();
    const int r = subtitle_audio(subtitle_start("local", 30000), "bench", signin, w.constData(),
                                 t.constData(), &info, &result);
    // Both clocks are read before anything is freed or printed, so they cover the job alone.
    const double wall = clock.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpu0;
    free(signin);
    if (r != 0) {
        std::fprintf(stderr, "subtitle_audio failed with error %d\n", errnum);
        return 1;
    }
    // Counts the blank lines that separate the cues in the result text.
    const int cues = QByteArray(result).count("\n\n");
    std::printf("audio %.1f s, %d lines, %d cues\n", audioSeconds, lineCount, cues);
    // The ratio makes runs of different length comparable: 36 s for an hour of audio prints
    // 0.0100.
    std::printf("alignment job: %.2f s wall (%.4f of the audio's length), %.2f s CPU\n", wall,
                wall / audioSeconds, cpu);
    std::printf("login (argon2id check): %.3f s\n", loginSeconds);
    return 0;
}
