// Opens a project of a 2-hour recording with 3,000 subtitles through the start
// window into the real editor (player, table, waveform) and prints the time
// to the filled table and to the drawn waveform, and the resident memory at
// its peak during the opening and once it has settled. Not a test: run it by
// hand (scripts/bench-openproject.sh runs it under a fresh X server).
//
// Usage: bench_openproject [folder for the generated files]
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/srtitem.h"
#include "core/xmloperate.h"
#include "editor/audioscene.h"
#include "editor/audiowavewidget.h"
#include "editor/wavepeaks.h"
#include "shell/projectcontentwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"
#include "tests/editor/wavetestutil.h"
#include "tests/support/procstatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Starts the peak count anew from the present resident size.
void ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir tmp;
    const QString strFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    qputenv("APPDATA", (strFolder + "/appdata").toUtf8());
    qputenv("XDG_CACHE_HOME", (strFolder + "/cache").toUtf8());

    QApplication app(argc, argv);
    Startup::PrepareWorkFolder();
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    LoadBaseSettings();

    const int kRows = 3000;
    const QString strWav = strFolder + "/lecture-2h.wav";
    if (!WaveTest::WriteWav(strWav, 16000LL * 7200, WaveTest::Sample)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(strWav));
        return 1;
    }
    _ProjectSetting st;
    st.MultimediaFile = strWav;
    st.WavFilePath = strWav;
    st.TimeScaleValue = 1.0;
    st.TotalTime = 7200.0;
    for (int i = 0; i < kRows; ++i) {
        _ProjectSrtItem item;
        item.begintime = SecondsToSrtString(i * 2.4);
        item.endtime = SecondsToSrtString(i * 2.4 + 1.8);
        item.text = QStringLiteral("第%1句 今天我们讲数据结构里的平衡二叉树和它的旋转").arg(i + 1);
        item.tagcolor = QColor(102, 102, 102);
        st.SrtListData.push_back(item);
    }
    const QString strProject = strFolder + "/lecture-2h.zvlx";
    if (!XmlOperate().WriteProjectSetting(strProject, st)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(strProject));
        return 1;
    }
    WavePeaks::ClearCache();

    SubtitleProjectPage page;
    page.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    // The generated WAV's pages leave the page cache's count of this process.
    const long iRssStart = ZelvoTest::ProcStatusKb("VmRSS:");
    ResetPeak();

    QElapsedTimer clock;
    clock.start();
    page.ProjectArea()->OpenChosenProject(strProject);
    qint64 iTableNs = -1, iWaveNs = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QWidget *pEditor = page.EditorWindow();
        if (!pEditor)
            return;
        if (iTableNs < 0) {
            auto *pTable = pEditor->findChild<QTableWidget *>("tableWidget");
            if (pTable && pTable->rowCount() == kRows && pTable->isVisible())
                iTableNs = clock.nsecsElapsed();
        }
        if (iWaveNs < 0) {
            auto *pStrip = pEditor->findChild<AudioWaveWidget *>();
            if (pStrip && !pStrip->IsPreparingWave() && pStrip->Scene() && pStrip->Scene()->Peaks()) {
                pStrip->repaint();
                iWaveNs = clock.nsecsElapsed();
            }
        }
        if ((iTableNs >= 0 && iWaveNs >= 0) || clock.elapsed() > 60000)
            app.quit();
    });
    poll.start(1);
    app.exec();
    const long iPeak = ZelvoTest::ProcStatusKb("VmHWM:");
    // Settled: a few seconds of the editor at rest after the opening.
    QTimer::singleShot(3000, &app, &QApplication::quit);
    app.exec();
    const long iSettled = ZelvoTest::ProcStatusKb("VmRSS:");

    std::printf("project: 2 h WAV (%.0f MB), %d subtitles\n", QFile(strWav).size() / 1e6, kRows);
    std::printf("open to filled table:     %7.1f ms  (goal <= 500 ms)\n", iTableNs / 1e6);
    std::printf("open to drawn waveform:   %7.1f ms  (goal <= 500 ms)\n", iWaveNs / 1e6);
    std::printf("resident before opening:  %7.1f MB\n", iRssStart / 1024.0);
    std::printf("resident peak:            %7.1f MB\n", iPeak / 1024.0);
    std::printf("resident settled:         %7.1f MB\n", iSettled / 1024.0);
    std::printf("peak - settled:           %7.1f MB  (goal <= 30 MB)\n", (iPeak - iSettled) / 1024.0);
    return iTableNs < 0 || iWaveNs < 0 ? 1 : 0;
}
