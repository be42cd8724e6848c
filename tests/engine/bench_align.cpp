// Benchmark of alignment: one hour of speech with 600 transcript lines, built
// by repeating espeak-ng lines (two sentences each) with seeded pauses and
// noise. Prints the time of Align in seconds and as a fraction of the audio's
// length, and the accuracy of the result; then the time of recognising ten
// minutes of its English speech, as a fraction of the length, with the
// number of decoding threads. With a number of hours other than one (and
// 600 lines an hour) it prints the peak memory of the process during the
// alignment, the recording included, and leaves recognition out. With
// "one" after the hours it also recognises the ten minutes with a single
// decoder and prints how many words differ. With "short" after the hours
// the lines are a film's subtitles: one to three words each (two to four
// Mandarin syllables), 1,600 an hour or LINES an hour with "short:LINES",
// and recognition is left out. Not a test: run it by hand,
//   build/tests/bench_align [repeats] [hours] [one | short[:LINES]]
#include "fixture.h"
#include "sentences.h"
#include "service/engine/engine.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Resident memory of the process in MB: now, or its peak since the last
// resetPeak().
double ResidentMb(bool peak)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray key = peak ? "VmHWM:" : "VmRSS:";
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Processor time of the process so far, in seconds: on a machine shared
// with other work it tells the alignment's own cost better than the clock.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

// Short lines from the sentences: each English sentence cut into runs of
// one to three words, each Mandarin one into runs of two to four syllables.
QStringList ShortLines(const QStringList &sentences, bool cjk, SpeechFixture::Random &rnd)
{
    QStringList out;
    for (const QString &s : sentences) {
        const QStringList units = cjk ? s.split(QString(), Qt::SkipEmptyParts) : s.split(' ', Qt::SkipEmptyParts);
        const int least = cjk ? 2 : 1;
        for (int i = 0; i < units.size();) {
            const int take = std::min<int>(units.size() - i, least + static_cast<int>(rnd.next() % 3));
            out << units.mid(i, take).join(cjk ? QString() : QString(" "));
            i += take;
        }
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int hours = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    const QByteArray mode = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const bool shortLines = mode.startsWith("short");
    const int perHour = shortLines ? (mode.startsWith("short:") ? std::max(1, mode.mid(6).toInt()) : 1600) : 600;
    const int kLines = perHour * hours;
    const double kSeconds = 3600.0 * hours;

    struct _Piece {
        std::vector<int16_t> samples;
        std::string text;
    };
    std::vector<_Piece> pieces;
    SpeechFixture maker;
    const QStringList sets[2] = {Sentences::mandarin(), Sentences::english()};
    const QString voices[2] = {"cmn", "en-us"};
    SpeechFixture::Random cut(7);
    for (int v = 0; v < 2; ++v) {
        const QStringList s = shortLines ? ShortLines(sets[v], v == 0, cut) : sets[v];
        for (int i = 0; i < s.size(); ++i) {
            const QString text =
                shortLines ? s[i] : s[i] + (v == 0 ? QString::fromUtf8("。") : QString(". ")) + s[(i + 7) % s.size()];
            _Piece p;
            if (!maker.speak(voices[v], text, p.samples)) {
                fprintf(stderr, "%s\n", qPrintable(maker.error()));
                return 1;
            }
            p.text = text.toStdString();
            pieces.push_back(std::move(p));
        }
    }
    // Lines in a fixed shuffled order; pauses sized to fill the hour.
    SpeechFixture::Random rnd(2024);
    std::vector<int> order;
    double speech = 0;
    for (int i = 0; i < kLines; ++i) {
        order.push_back(static_cast<int>(rnd.next() % pieces.size()));
        speech += pieces[order.back()].samples.size() / 16000.0;
    }
    const double meanPause = (kSeconds - 1.0 - speech) / (kLines - 1);
    if (meanPause < 0.3) {
        fprintf(stderr, "the lines are too long for an hour\n");
        return 1;
    }
    std::vector<int16_t> audio(8000, 0);
    audio.reserve(static_cast<size_t>(kSeconds * 16000));
    std::vector<_LineTruth> truth;
    std::vector<zelvo_engine::Line> lines;
    for (int i = 0; i < kLines; ++i) {
        if (i > 0) {
            const double pause = meanPause * (0.4 + 1.2 * rnd.uniform());
            audio.insert(audio.end(), static_cast<size_t>(pause * 16000), 0);
        }
        const _Piece &p = pieces[order[i]];
        const int64_t start = static_cast<int64_t>(audio.size() / 16);
        audio.insert(audio.end(), p.samples.begin(), p.samples.end());
        truth.push_back({start, static_cast<int64_t>(audio.size() / 16)});
        lines.push_back({i + 1, p.text});
    }
    audio.resize(static_cast<size_t>(kSeconds * 16000), 0);
    SpeechFixture::addNoise(audio, truth, 25, 99);
    const double length = audio.size() / 16000.0;

    double best = 1e9, bestCpu = 1e9;
    std::vector<zelvo_engine::Cue> cues;
    const double before = ResidentMb(false);
    ResetPeak();
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        const zelvo_engine::Status s = zelvo_engine::Align(audio.data(), audio.size(), lines, cues, nullptr);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s != zelvo_engine::Status::Ok || cues.size() != lines.size()) {
            fprintf(stderr, "alignment failed\n");
            return 1;
        }
        best = std::min(best, t);
        bestCpu = std::min(bestCpu, CpuSeconds() - c0);
    }
    const double peak = ResidentMb(true);
    std::vector<double> err;
    int missed = 0;
    for (size_t i = 0; i < cues.size(); ++i) {
        err.push_back(std::abs(static_cast<double>(cues[i].start_ms - truth[i].start_ms)));
        err.push_back(std::abs(static_cast<double>(cues[i].end_ms - truth[i].end_ms)));
        if (!(cues[i].start_ms < truth[i].end_ms && cues[i].end_ms > truth[i].start_ms)) {
            ++missed;
        }
    }
    if (getenv("ZELVO_BENCH_DUMP")) {
        for (size_t i = 0; i < cues.size(); ++i) {
            printf("%3zu cue %8lld-%8lld speech %8lld-%8lld\n", i + 1, (long long)cues[i].start_ms,
                   (long long)cues[i].end_ms, (long long)truth[i].start_ms, (long long)truth[i].end_ms);
        }
    }
    std::sort(err.begin(), err.end());
    printf("audio %.0f s, %d %slines, %.0f s of speech\n", length, kLines, shortLines ? "short " : "", speech);
    printf("alignment: %.3f s (best of %d), %.5f of the audio's length; processor time %.3f s\n", best, repeats,
           best / length, bestCpu);
    const zelvo_engine::AlignTimes times = zelvo_engine::LastAlignTimes();
    printf("stages of the last run: measuring %.2f s, synthesis and cepstra %.2f s, coarse pass %.2f s, refinement "
           "%.2f s%s\n",
           times.measure, times.synthesis, times.coarse, times.refine,
           times.textDriven ? "" : " (without the synthesiser's voices)");
    printf("accuracy: median error %.0f ms, 95th percentile %.0f ms, cues missing their speech %d\n",
           err[err.size() / 2], err[err.size() * 95 / 100], missed);
    printf("memory: %.0f MB resident before the alignment (the recording: %.0f MB), peak %.0f MB during it\n", before,
           audio.size() * 2 / 1048576.0, peak);
    if (hours != 1 || shortLines) {
        return 0;
    }

    // Recognition: the English lines of the first part, ten minutes of
    // recording.
    std::vector<int16_t> english;
    for (int i = 0; english.size() < 600 * 16000; i = (i + 1) % kLines) {
        if (order[i] >= static_cast<int>(pieces.size() / 2)) {
            english.insert(english.end(), 8000, 0);
            english.insert(english.end(), pieces[order[i]].samples.begin(), pieces[order[i]].samples.end());
        }
    }
    SpeechFixture::addNoise(english, {{0, static_cast<int64_t>(english.size() / 16)}}, 25, 5);
    english.resize(600 * 16000, 0);
    const double rlength = english.size() / 16000.0;
    const auto r0 = std::chrono::steady_clock::now();
    std::vector<zelvo_engine::Cue> heard;
    ResetPeak();
    const zelvo_engine::Status rs = zelvo_engine::Recognize(english.data(), english.size(), heard, nullptr);
    const double rt = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
    if (rs != zelvo_engine::Status::Ok) {
        printf("recognition: not run (status %d)\n", static_cast<int>(rs));
        return 0;
    }
    printf("recognition: %.1f s for %.0f s of English speech, %.3f of its length (goal 0.2), %d threads, %zu cues, "
           "peak %.0f MB\n",
           rt, rlength, rt / rlength, zelvo_engine::LastRecognizeThreads(), heard.size(), ResidentMb(true));
    if (mode == "one") {
        qputenv("ZELVO_RECOGNIZE_THREADS", "1");
        std::vector<zelvo_engine::Cue> alone;
        const auto o0 = std::chrono::steady_clock::now();
        zelvo_engine::Recognize(english.data(), english.size(), alone, nullptr);
        const double ot = std::chrono::duration<double>(std::chrono::steady_clock::now() - o0).count();
        auto words = [](const std::vector<zelvo_engine::Cue> &cues) {
            QStringList w;
            for (const zelvo_engine::Cue &c : cues) {
                w += QString::fromStdString(c.text).split(' ', Qt::SkipEmptyParts);
            }
            return w;
        };
        const QStringList a = words(alone);
        const QStringList b = words(heard);
        std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
        for (int j = 0; j <= b.size(); ++j) {
            prev[j] = j;
        }
        for (int i = 1; i <= a.size(); ++i) {
            cur[0] = i;
            for (int j = 1; j <= b.size(); ++j) {
                cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            }
            prev.swap(cur);
        }
        printf("one decoder: %.1f s (%.3f of the length); %d of its %d words differ (%.2f %%, goal 2 %%)\n", ot,
               ot / rlength, prev[b.size()], static_cast<int>(a.size()), 100.0 * prev[b.size()] / std::max(1, int(a.size())));
    }
    return 0;
}
