// Prints how long the subtitle table takes for a long list: the full rebuild
// of 3,000 rows, recolouring 1,500 overlapped rows (and how many edit
// write-backs that set off: none), and one cell edit in a 3,000-row list
// (write-back and overlap colouring). Not a test: run it by hand
// (QT_QPA_PLATFORM=offscreen build/tests/bench_srttable).
#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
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
        for (int i = 0; i < iRows; ++i)
            g_vecSrtList[size_t(i)].bOverlapped = (i % 2 == k % 2);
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
    return 0;
}
