#include "shell/videosrtwidget.h"

#include "ui_videosrtwidget.h"

#include "core/signalproxy.h"
#include "shell/startpagefiles.h"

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
    StartPageFiles::ResetTiles(ui->widget_VideoSelect, ui->widget_TxtSelect);
}

void VideoSrtWidget::slot_clickStartButton()
{
    QString strMedia;
    QString strText;
    if (!StartPageFiles::Chosen(ui->widget_VideoSelect, ui->widget_TxtSelect, &strMedia, &strText))
        return;
    qDebug().noquote() << strMedia + QLatin1Char('\t') + strText;
    emit g_pSignalProxy->signal_RequestAutoalignment(strMedia, strText);
}
