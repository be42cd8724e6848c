#include "core/settings.h"
#include "shell/msgbox.h"
#include "shell/startup.h"
#include "shell/subtitleprojectpage.h"

#include <QApplication>
#include <QLockFile>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    if (!Startup::PrepareWorkFolder()) {
        std::fprintf(stderr, "zelvostudio: cannot make the work folder\n");
        return 1;
    }

    std::unique_ptr<QLockFile> guard = Startup::TakeInstanceGuard();
    if (!guard) {
        Startup::ApplyFontsAndStyle();
        MsgBox box(nullptr);
        box.setFixedSize(350, 160);
        box.SetTitle(QStringLiteral("提示"));
        box.SetTip(QStringLiteral("程序已经在运行！"));
        box.SetOkText(QStringLiteral("好的"));
        box.SetCancelHidden(true);
        box.exec();
        return 0;
    }

    Startup::ReadAppDataFolder();
    Startup::ApplyFontsAndStyle();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    LoadBaseSettings();

    SubtitleProjectPage page;
    page.move(screen.x() + (screen.width() - page.width()) / 2, screen.y() + (screen.height() - page.height()) / 2);
    page.show();
    return app.exec();
}
