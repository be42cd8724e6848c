#include "shell/videoonlywidget.h"

#include "ui_videoonlywidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "shell/startpagefiles.h"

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
    StartPageFiles::ResetTiles(ui->widget_VideoSelect);
}

void VideoOnlyWidget::slot_clickStartButton()
{
    QString strMedia;
    if (!StartPageFiles::Chosen(ui->widget_VideoSelect, nullptr, &strMedia))
        return;
    g_bVoiceRecognition = true;
    emit g_pSignalProxy->signal_RequestAutoalignment(strMedia, QString());
}
