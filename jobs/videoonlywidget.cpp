/*
 * Turns a press of Start into a recognition request once two checks pass in order: login first,
 * then a chosen media file. Either failure shows its own prompt and ends the slot with nothing
 * requested.
 */
#include "jobs/videoonlywidget.h"

#include "ui_videoonlywidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/usersession.h"
#include "shell/msgbox.h"

VideoOnlyWidget::VideoOnlyWidget(QWidget *parent) : QWidget(parent), ui(new Ui::VideoOnlyWidget)
{
    ui->setupUi(this);
    ResetPage();
    connect(ui->pushButton_Start, SIGNAL(clicked()), this, SLOT(slot_clickStartButton()));
}

VideoOnlyWidget::~VideoOnlyWidget()
{
    delete ui;
}

void VideoOnlyWidget::ResetPage()
{
    ui->widget_VideoSelect->ResetTile(1, QStringLiteral(":/image/right/video_bg.png"));
}

void VideoOnlyWidget::slot_clickStartButton()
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
    // Set before the emit, because directly connected slots run inside it and would otherwise see
    // the old value.
    g_bVoiceRecognition = true;
    emit g_pSignalProxy->signal_RequestAutoalignment(strMedia, QString());
}
