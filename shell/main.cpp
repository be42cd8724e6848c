#include "core/globals.h"
#include "core/settings.h"
#include "core/workfolder.h"
#include "shell/instancelock.h"
#include "widgets/msgbox.h"
#include "shell/quitsignals.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    if (!Startup::PrepareWorkFolder()) {
        // Said on standard error and in a window, for a user started from a
        // desktop menu sees no standard error.
        std::fprintf(stderr, "zelvostudio: cannot make the work folder %s\n",
                     g_strWorkDir.toLocal8Bit().constData());
        Startup::ApplyFontsAndStyle();
        MsgBox::ShowNotice(QStringLiteral("无法创建工作文件夹：%1").arg(g_strWorkDir));
        return 1;
    }

    InstanceLock guard(Startup::InstanceGuardPath());
    const InstanceLock::Result lockResult = guard.TryLock();
    if (lockResult == InstanceLock::HeldByOther) {
        Startup::ApplyFontsAndStyle();
        MsgBox::ShowNotice(QStringLiteral("程序已经在运行！"));
        return 0;
    }
    if (lockResult == InstanceLock::Unavailable) {
        // Not a second instance: the program runs, only unguarded.
        std::fprintf(stderr, "zelvostudio: cannot use the lock file %s (%s); running without the single-instance guard\n",
                     guard.Path().toLocal8Bit().constData(), guard.ErrorText().toLocal8Bit().constData());
    }

    // What conversions of a killed run left behind; none runs yet.
    RemoveLeftoverConversions(g_strWorkDir);
    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    LoadBaseSettings();

    // SIGTERM, SIGINT and SIGHUP end the program as its close button does:
    // running jobs are cancelled (and refunded) on the way out, the editor
    // and its player are closed below, the guard goes with the process.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::signal_QuitRequested, &app, &QCoreApplication::quit);

    SubtitleProjectPage page;
    page.move(screen.x() + (screen.width() - page.width()) / 2, screen.y() + (screen.height() - page.height()) / 2);
    page.show();
    // A signal read while the start window was built (in a nested loop of
    // the automatic login) ends the program before its loop runs.
    const int iResult = quitSignals.IsRequested() ? 0 : app.exec();
    // An editor still open (the program ended by a signal or for an update)
    // is closed before the start window: its player ends with it, never
    // after the program's own objects are gone.
    delete page.EditorWindow();
    return iResult;
}
