// Prints how long the subtitle readers and writers take for large lists:
// a two-hour film has some 2,000 cues, so 100,000 is far beyond real use.
// Not a test: run it by hand (build/tests/bench_subtitles).
#include "core/srtfile.h"
#include "core/textcodec.h"
#include "core/xmloperate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <QFile>

namespace {
// The process's peak resident memory in MiB (VmHWM).
double PeakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The numbers come from the kernel's own text, with one "Name: value" pair on a line. A file
    // that does not open, or has no such line, gives 0, so 0 means "not known" and not "no
    // memory".
    for (const QByteArray &baLine : status.readAll().split('\n')) {
        // The value is in kB after a 6-character label: "VmHWM:   20480 kB" becomes "20480 kB",
        // then "20480", and 20480 / 1024 gives 20 MiB.
        if (baLine.startsWith("VmHWM:"))
            return baLine.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void Report(const char *pName, qint64 iNs, int iCount)
{
    // The double constants keep the fractions: 250,000,000 ns for 100,000 cues prints 250.0 ms and
    // 2.50 us per cue.
    std::printf("%-34s %8.1f ms  (%6.2f us per cue)\n", pName, iNs / 1e6, iNs / 1e3 / iCount);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // "bench_subtitles --read-project FILE": the reader alone in a process of
    // its own, so that its peak memory can be told.
    if (argc == 3 && QByteArray(argv[1]) == "--read-project") {
        // The peak never falls while the process lives, so it has to be taken before the project
        // is read to have something to compare with.
        const double dBefore = PeakMiB();
        _ProjectSetting st;
        QElapsedTimer timer;
        timer.start();
        const bool bOk = XmlOperate().ReadProjectSetting(QString::fromLocal8Bit(argv[2]), st);
        const qint64 iNs = timer.nsecsElapsed();
        std::printf("%-34s %8.1f ms, %d cues, peak %.1f MiB (%.1f MiB before reading)\n",
                    "ReadProjectSetting alone", iNs / 1e6, int(st.SrtListData.size()),
                    PeakMiB(), dBefore);
        return bOk ? 0 : 1;
    }
    const int iCount = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;

    QByteArray baText;
    for (int i = 0; i < iCount; ++i) {
        // Cue i lasts from 2i to 2i + 1.5 seconds, so cues stay in order and do not overlap: cue 3
        // runs from 6.0 to 7.5.
        const QString strStart = SecondsToSrtString(i * 2.0);
        const QString strEnd = SecondsToSrtString(i * 2.0 + 1.5);
        baText += QByteArray::number(i + 1) + ',' + QByteArray::number(i) + '\n' + strStart.toLatin1()
                + " --> " + strEnd.toLatin1() + '\n'
                + UnicodeToAnsi(QStringLiteral("第%1条字幕，用来测量读写的速度").arg(i)) + "\n\n";
    }
    QElapsedTimer timer;
    SrtList list;
    // Reserved before the clock starts, so that the list's own growth is not counted as parsing
    // time.
    list.reserve(size_t(iCount));
    timer.start();
    ParseSrtText(baText, list, true);
    Report("ParseSrtText (service result)", timer.nsecsElapsed(), iCount);
    // The later figures are divided by iCount, so they would mean nothing if cues were lost or
    // split here.
    if (int(list.size()) != iCount) {
        std::printf("parsed %d of %d cues\n", int(list.size()), iCount);
        return 1;
    }

    struct { const char *pName; const char *pCodec; } srt[] = {
        {"SaveSrtFile UTF-8", "UTF-8"}, {"SaveSrtFile GBK", "GBK"}, {"SaveSrtFile Big5", "Big5"}};
    for (const auto &s : srt) {
        timer.restart();
        // The three passes share one path, so ReadSrtFile below gets what the last pass, Big5,
        // left there.
        SaveSrtFile(list, dir.filePath("out.srt"), s.pCodec);
        Report(s.pName, timer.nsecsElapsed(), iCount);
    }
    timer.restart();
    SrtList back;
    ReadSrtFile(dir.filePath("out.srt"), back);
    Report("ReadSrtFile", timer.nsecsElapsed(), iCount);
    timer.restart();
    WriteAssFile(dir.filePath("out.ass"), list, "bench");
    Report("WriteAssFile", timer.nsecsElapsed(), iCount);
    timer.restart();
    WriteVttFile(dir.filePath("out.vtt"), list);
    Report("WriteVttFile", timer.nsecsElapsed(), iCount);

    _ProjectSetting st;
    timer.restart();
    for (const _SrtItem &item : list)
        AppendItemAsProjectSrtItem(st.SrtListData, item);
    Report("AppendItemAsProjectSrtItem", timer.nsecsElapsed(), iCount);
    timer.restart();
    XmlOperate().WriteProjectSetting(dir.filePath("p.zvlx"), st);
    Report("WriteProjectSetting", timer.nsecsElapsed(), iCount);
    _ProjectSetting stBack;
    timer.restart();
    XmlOperate().ReadProjectSetting(dir.filePath("p.zvlx"), stBack);
    Report("ReadProjectSetting", timer.nsecsElapsed(), iCount);
    {
        // This process already holds several full lists, which would hide the reader's share of
        // the peak. The same program is therefore started again on the project just written, and
        // waited for without a limit, because the temporary folder goes away when main ends.
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedChannels);
        reader.start(QCoreApplication::applicationFilePath(), {"--read-project", dir.filePath("p.zvlx")});
        reader.waitForFinished(-1);
    }
    timer.restart();
    SrtList listBack;
    for (const _ProjectSrtItem &item : stBack.SrtListData)
        listBack.push_back(ProjectSrtItemToItem(item));
    Report("ProjectSrtItemToItem", timer.nsecsElapsed(), iCount);
    // Only the number of cues is compared after the round trip, not their times or texts.
    return int(listBack.size()) == iCount ? 0 : 1;
}
