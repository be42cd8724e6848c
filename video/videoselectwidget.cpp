#include "video/videoselectwidget.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/textcodec.h"
#include "widgets/msgbox.h"
#include "ui_videoselectwidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

VideoSelectWidget::VideoSelectWidget(QWidget *parent) : QWidget(parent), ui(new Ui::VideoSelectWidget)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    ui->label_drag->SetHoverEffect(false);
    connect(ui->label_drag, SIGNAL(signal_click()), this, SLOT(slot_dragLabelclick()));
}

VideoSelectWidget::~VideoSelectWidget()
{
    delete ui;
}

QString VideoSelectWidget::MediaFilter()
{
    return QStringLiteral("音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav);;所有文件 (*)");
}

bool VideoSelectWidget::CheckFileName(const QString &strPath)
{
    if (IsValidPickedFileName(strPath))
        return true;
    MsgBox::ShowNotice(QStringLiteral("非法的文件名!"), this);
    return false;
}

void VideoSelectWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Tests the format only; dropEvent sorts out the individual URLs.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void VideoSelectWidget::dropEvent(QDropEvent *event)
{
    // Each valid file is announced in order (the last one stays chosen); a
    // refused name ends the drop.
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        const QString strPath = url.toLocalFile();
        // A URL that is not a local file, such as a web link, gives an empty path and is skipped
        // without ending the drop.
        if (strPath.isEmpty())
            continue;
        if (!CheckFileName(strPath))
            return;
        emit g_pSignalProxy->signal_SelectMediafile(strPath);
    }
}

void VideoSelectWidget::slot_dragLabelclick()
{
    const QString strFile =
        QFileDialog::getOpenFileName(this, QStringLiteral("打开音视频文件"), g_strLastFolder, MediaFilter());
    if (strFile.isEmpty())
        return;
    // Stored before the name check, so even a refused file moves the next dialog's start folder:
    // /a/b/c.mp4 leaves /a/b.
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
    if (CheckFileName(strFile))
        emit g_pSignalProxy->signal_SelectMediafile(strFile);
}
