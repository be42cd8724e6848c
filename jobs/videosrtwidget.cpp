/*
 * Collects a media path and a transcript path and, on Start, passes both on in one signal. The
 * checks run in the order login, media, transcript, and the first that fails shows its prompt and
 * returns, so the signal goes out only with two non-empty paths.
 */
#include "jobs/videosrtwidget.h"

#include "ui_videosrtwidget.h"

#include "core/signalproxy.h"
#include "core/usersession.h"
#include "shell/msgbox.h"

#include <QDebug>


VideoSrtWidget::VideoSrtWidget(QWidget *parent) : QWidget(parent), ui(new Ui::VideoSrtWidget)
{
    ui->setupUi(this);
    ResetPage();
    connect(ui->pushButton_Start, SIGNAL(clicked()), this, SLOT(slot_clickStartButton()));
}

VideoSrtWidget::~VideoSrtWidget()
{
    delete ui;
}

void VideoSrtWidget::ResetPage()
{
    ui->widget_VideoSelect->ResetTile(1, QStringLiteral(":/image/right/video_bg.png"));
    ui->widget_TxtSelect->ResetTile(2, QStringLiteral(":/image/right/txt_bg.png"));
}

void VideoSrtWidget::slot_clickStartButton()
{
    if (!UserSession::Instance()->IsLogin()) {
        emit g_pSignalProxy->signal_noticeShowLoginWidget();
        return;
    }
    const QString strMedia = ui->widget_VideoSelect->GetFilePath();
    if (strMedia.isEmpty()) {
        MsgBox::ShowNotice(QStringLiteral("请先选择媒体文件！"));
        return;
    }
    const QString strText = ui->widget_TxtSelect->GetFilePath();
    if (strText.isEmpty()) {
        MsgBox::ShowNotice(QStringLiteral("请先选择文本文件！"));
        return;
    }
    // noquote keeps the paths free of added quotes and escapes in the log.
    qDebug().noquote() << strMedia + QLatin1Char('\t') + strText;
    emit g_pSignalProxy->signal_RequestAutoalignment(strMedia, strText);
}
