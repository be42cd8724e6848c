// Benchmark of the batch's own cost per job: 100 short jobs queued and run
// back to back through the window, against the same 100 calls of the job
// function made directly. The engine is a stand-in that answers at once, so
// what is left is the job function's service work (the same in both) and
// the batch's handing over, project writing, listing and table updates.
// Run by hand: build/tests/bench_batch [jobs] [rounds]
#include "core/project.h"
#include "core/subtitlejob.h"
#include "jobs/batchautoalignwidget.h"
#include "jobs/batchthread.h"
#include "tests/jobs/batchtestutil.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace BatchTest;

namespace {

// Ignores the report and gives 0, so the direct runs carry no cost of showing progress.
int noProgress(_JobProgress *)
{
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication below, which picks its platform plugin while it is
    // constructed. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZelvoTest::TempEnv env;
    QApplication app(argc, argv);
    // applicationDirPath() needs the application object, hence the place after it. For
    // build/tests/bench_batch the folder set is build/tests/.., which is build.
    if (qEnvironmentVariableIsEmpty("ZELVO_BINARY_DIR"))
        qputenv("ZELVO_BINARY_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() + "/.."));
    // atoi gives 0 for text that is no number, and max turns that into 1, so the divisions by jobs
    // and the median's index below stay valid.
    const int jobs = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    QTemporaryDir dir;
    // The jobs of all rounds, direct and through the window, run on this one account, so it gets
    // far more seconds than the helper's default of 360000.
    if (!setUpService(dir.path(), 100000000)) {
        std::fprintf(stderr, "bench_batch: no service account (is zelvo-service built?)\n");
        return 1;
    }
    zelvo_service::SetEngineForTesting(fakeEngine);
    const QString folder = dir.path() + "/media";
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < jobs; ++i) {
        const QString media = QString("%1/clip%2.wav").arg(folder).arg(i, 3, 10, QChar('0'));
        ServiceFixture::writeWav(media, 0.5);
        QFile text(QString("%1/clip%2.txt").arg(folder).arg(i, 3, 10, QChar('0')));
        text.open(QIODevice::WriteOnly);
        text.write("one line\nanother line\n");
        files << media;
    }

    std::vector<double> direct, batch;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (const QString &media : files) {
            SrtList list;
            QString wav;
            // Swaps the last four characters, so clip007.wav leads to the clip007.txt written
            // above.
            const QString text = media.left(media.size() - 4) + ".txt";
            if (GenerateSubtitles(media, text, UserSession::Instance()->GetSignInText(), g_strUserName, list,
                                  noProgress, nullptr, &wav, JobModeAlign)
                != 0) {
                std::fprintf(stderr, "bench_batch: a direct job failed\n");
                return 1;
            }
        }
        direct.push_back(clock.nsecsElapsed() / 1e6);

        // Empties the list both in memory and on disk, so that the count checked after the batch
        // is that of this round alone.
        g_vecProjectList.clear();
        QFile::remove(ProjectListFilePath());
        BatchAutoalignWidget window;
        window.findChild<QCheckBox *>("checkBox")->setChecked(true);
        window.AddMediaFiles(files);
        // Restarted only now, so building the window and adding the files are left out of the
        // batch's time.
        clock.restart();
        window.slot_clickAllStartButton();
        if (!ZelvoTest::waitFor([&]() { return g_iBatchState == 2 && !window.IsRunning(); }, 600000)) {
            std::fprintf(stderr, "bench_batch: the batch did not end\n");
            return 1;
        }
        batch.push_back(clock.nsecsElapsed() / 1e6);
        // Jobs that fail early would make the batch look fast, so a round counts only when each
        // job has left its project in the list.
        if (int(g_vecProjectList.size()) != jobs) {
            std::fprintf(stderr, "bench_batch: %d projects listed, %d expected\n", int(g_vecProjectList.size()), jobs);
            return 1;
        }
        // Clears the 2 that the wait above looks for, before the next round makes its window.
        g_iBatchState = 3;
    }
    std::sort(direct.begin(), direct.end());
    std::sort(batch.begin(), batch.end());
    // The middle of the sorted times: index 1 of 3 rounds. For an even number it is the upper of
    // the two middle ones, index 2 of 4.
    const double d = direct[direct.size() / 2], b = batch[batch.size() / 2];
    std::printf("jobs %d, rounds %d (medians)\n", jobs, rounds);
    std::printf("job function alone: %.1f ms in all, %.2f ms per job\n", d, d / jobs);
    std::printf("through the batch:  %.1f ms in all, %.2f ms per job\n", b, b / jobs);
    // With medians of 900 ms and 400 ms over 100 jobs this prints 5.00 ms. The goal is only
    // printed: the exit code is 0 whatever the figure.
    std::printf("batch overhead per job: %.2f ms (goal <= 50 ms)\n", (b - d) / jobs);
    return 0;
}
