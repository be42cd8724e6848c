// Prints how long the program takes from its start to the painted start
// window when the project list holds many projects (1,000 by default).
// Not a test: run it by hand (scripts/bench-startwindow.sh runs it under a
// fresh X server).
#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/xmloperate.h"
#include "shell/projectcontentwidget.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Stops the clock at the first paint of the window.
class FirstPaint : public QObject
{
public:
    QElapsedTimer *pClock = nullptr;
    qint64 iNs = -1;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && iNs < 0)
            iNs = pClock->nsecsElapsed();
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    const int iCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
    {
        // The list is written by a separate run of the writer before the clock starts.
        QCoreApplication prep(argc, argv);
        g_strAppDataDir = dir.path();
        EnsureAppDataFolder();
        ProjectList list;
        for (int i = 0; i < iCount; ++i)
            list.push_back({QStringLiteral("第%1讲 数据结构与算法").arg(i), i % 2 == 0,
                            QStringLiteral("/home/user/课程/第%1讲.zvlx").arg(i)});
        XmlOperate().WriteProjectList(ProjectListFilePath(), list);
    }

    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    Startup::PrepareWorkFolder();
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    LoadBaseSettings();
    FirstPaint paint;
    paint.pClock = &clock;
    qint64 iBuilt = 0, iComplete = 0;
    {
        SubtitleProjectPage page;
        iBuilt = clock.nsecsElapsed();
        page.installEventFilter(&paint);
        page.show();
        // Until every row of the list exists.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            if (paint.iNs >= 0 && page.ProjectArea()->IsListComplete()) {
                iComplete = clock.nsecsElapsed();
                app.quit();
            }
        });
        poll.start(1);
        app.exec();
    }
    std::printf("projects listed:              %d\n", int(g_vecProjectList.size()));
    std::printf("start to start window built:  %7.1f ms\n", iBuilt / 1e6);
    std::printf("start to first paint:         %7.1f ms  (goal <= 500 ms)\n", paint.iNs / 1e6);
    std::printf("start to every row made:      %7.1f ms\n", iComplete / 1e6);
    return paint.iNs < 0 ? 1 : 0;
}
