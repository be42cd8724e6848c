// Prints how long the subtitle table takes for a long list: the full rebuild
// of 3,000 rows, recolouring 1,500 overlapped rows (and how many edit
// write-backs that set off: none), one cell edit in a 3,000-row list
// (write-back and overlap colouring), and resolving all overlaps of a
// 3,000-row list with 1,500 overlaps from the overlap dialog (with and
// without a waveform strip that rebuilds its blocks). Not a test: run it by hand
// (QT_QPA_PLATFORM=offscreen build/tests/bench_srttable).
#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "editor/audiowavewidget.h"
#include "editor/srtlistwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CPU time of this thread in ms: the cost itself, apart from waits for a
// busy machine.
double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int iRows = 3000;
    for (int i = 0; i < iRows; ++i) {
        _SrtItem item;
        item.stStart = SecondsToSrtTime(i * 2.0);
        item.stEnd = SecondsToSrtTime(i * 2.0 + 1.5);
        item.strText = UnicodeToAnsi(QStringLiteral("第%1条字幕，用来测量表格的速度").arg(i + 1));
        g_vecSrtList.push_back(item);
    }
    SrtListWidget widget;
    widget.resize(640, 600);
    widget.show();
    QApplication::processEvents();
    auto *pTable = widget.findChild<QTableWidget *>();

    std::vector<double> rebuilds, rebuildsCpu;
    for (int k = 0; k < 9; ++k) {
        QElapsedTimer timer;
        const double dCpu = ThreadCpuMs();
        timer.start();
        widget.slot_loadSrtData();
        rebuilds.push_back(timer.nsecsElapsed() / 1e6);
        rebuildsCpu.push_back(ThreadCpuMs() - dCpu);
        QApplication::processEvents();
    }
    std::printf("full rebuild, %d rows:            %7.2f ms (median of 9, %.2f ms of CPU; goal <= 50)\n", iRows,
                Median(rebuilds), Median(rebuildsCpu));

    SetPlayerRunning(true);
    QSignalSpy waves(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)));
    int iChanges = 0;
    QObject::connect(pTable, &QTableWidget::itemChanged, [&iChanges]() { ++iChanges; });
    std::vector<double> colourings;
    for (int k = 0; k < 9; ++k) {
        // 750 overlaps, 1,500 overlapped subtitles (4j ends inside 4j + 1),
        // shifted by two rows every other round.
        for (int i = 0; i < iRows; ++i)
            g_vecSrtList[size_t(i)].stEnd = SecondsToSrtTime(i * 2.0 + 1.5);
        for (int i = (k % 2) * 2; i + 1 < iRows; i += 4)
            g_vecSrtList[size_t(i)].stEnd = SecondsToSrtTime(i * 2.0 + 2.5);
        QElapsedTimer timer;
        timer.start();
        emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(10); // row rebuild, then the colours
        colourings.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    std::printf("recolour 3,000 rows (1,500 to red): %7.2f ms (median of 9); item changes %d, write-backs %d (goal 0)\n",
                Median(colourings), iChanges, int(waves.count()));

    std::vector<double> edits;
    for (int k = 0; k < 21; ++k) {
        const int iRow = (k * 137) % iRows;
        const QString strTime = SecondsToSrtString(iRow * 2.0 + 0.25 + k * 0.001);
        QElapsedTimer timer;
        timer.start();
        pTable->item(iRow, SrtColumnStart)->setText(strTime);
        edits.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    std::printf("cell edit in %d rows:             %7.3f ms (median of 21, max %.3f; goal <= 5); write-backs %d\n",
                iRows, Median(edits), *std::max_element(edits.begin(), edits.end()), int(waves.count()));

    // Resolving all: every even subtitle ends 0.8 s into the next one.
    auto resolveRounds = [&](const char *pszWhat) {
        std::vector<double> resolves, resolvesCpu;
        const int iChangesBefore = iChanges;
        const int iWavesBefore = int(waves.count());
        int iPairs = 0;
        for (int k = 0; k < 9; ++k) {
            for (int i = 0; i < iRows; ++i) {
                g_vecSrtList[size_t(i)].stStart = SecondsToSrtTime(i * 2.0);
                g_vecSrtList[size_t(i)].stEnd = SecondsToSrtTime(i * 2.0 + (i % 2 == 0 ? 2.8 : 1.5));
            }
            widget.slot_loadSrtData();
            widget.DetectOverlaps(g_vecOverlapPairs);
            iPairs = int(g_vecOverlapPairs.size());
            QApplication::processEvents();
            QElapsedTimer timer;
            const double dCpu = ThreadCpuMs();
            timer.start();
            emit g_pSignalProxy->signal_NoticeProcessOverlay(k % 3);
            resolves.push_back(timer.nsecsElapsed() / 1e6);
            resolvesCpu.push_back(ThreadCpuMs() - dCpu);
            QApplication::processEvents();
        }
        std::printf("resolve all, %d rows, %d overlaps%s: %7.2f ms (median of 9, %.2f ms of CPU; goal <= 20); "
                    "item changes %d, write-backs %d (goal 0)\n",
                    iRows, iPairs, pszWhat, Median(resolves), Median(resolvesCpu), iChanges - iChangesBefore,
                    int(waves.count()) - iWavesBefore);
    };
    resolveRounds("");
    {
        // With the waveform strip, which makes its blocks anew on the hub's
        // signal_updateTimeBlock.
        AudioWaveWidget wave;
        wave.CreateTimeBlocks();
        resolveRounds(" with the waveform's blocks");
    }
    return 0;
}
