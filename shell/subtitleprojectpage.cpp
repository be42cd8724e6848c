#include "shell/subtitleprojectpage.h"

#include "ui_subtitleprojectpage.h"

SubtitleProjectPage::SubtitleProjectPage(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui(new Ui::SubtitleProjectPage)
{
    ui->setupUi(this);
    resize(1280, 720);
}

SubtitleProjectPage::~SubtitleProjectPage()
{
    delete ui;
}
