/*
 * Gathers file paths from a drop or from a file dialog and sends each one as its own
 * signal_SelectTxtfile, without opening the file. A drop passes through dragEnterEvent, dropEvent
 * and a zero timer before the signals go out; a click on the label sends its single path directly.
 * Only the click path updates g_strLastFolder and stores it in the settings.
 */
#include "editor/dragsrtwidget.h"

#include "ui_dragsrtwidget.h"

#include "core/globals.h"
#include "core/settings.h"
#include "core/signalproxy.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

DragSrtWidget::DragSrtWidget(QWidget *parent) : QWidget(parent), ui(new Ui::DragSrtWidget)
{
    ui->setupUi(this);
    setAcceptDrops(true);
    ui->label->SetHoverEffect(false);
    connect(ui->label, SIGNAL(signal_click()), this, SLOT(slot_Labelclick()));
}

DragSrtWidget::~DragSrtWidget()
{
    delete ui;
}

void DragSrtWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only after the enter event was accepted. This format also covers web
    // links, which dropEvent sorts out.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void DragSrtWidget::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Only files of this machine can be read.
        const QString strPath = url.toLocalFile();
        // toLocalFile gives an empty string for a URL that is not a local file, so two files
        // dropped with one web link leave two paths.
        if (!strPath.isEmpty())
            paths << strPath;
    }
    event->acceptProposedAction();
    // The files are loaded once the drop has been answered, so that a
    // message about one of them does not keep the dragging program waiting.
    QTimer::singleShot(0, this, [paths]() {
        for (const QString &strPath : paths)
            emit g_pSignalProxy->signal_SelectTxtfile(strPath);
    });
}

void DragSrtWidget::slot_Labelclick()
{
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("打开文本文件"), g_strLastFolder,
                                                         QStringLiteral("文本文件 (*.txt *.srt)"));
    // A cancelled dialog returns an empty string and leaves the remembered folder as it was.
    if (strFile.isEmpty())
        return;
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);
}
