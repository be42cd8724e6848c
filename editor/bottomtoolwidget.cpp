#include "editor/bottomtoolwidget.h"
#include "ui_bottomtoolwidget.h"

#include "core/signalproxy.h"

BottomToolWidget::BottomToolWidget(QWidget *parent) : QWidget(parent), ui(new Ui::BottomToolWidget)
{
    ui->setupUi(this);
    setFixedSize(114, 30);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    connect(ui->toolButton_margin, SIGNAL(clicked()), this, SLOT(slot_clickSwitchButton()));
    connect(ui->toolButton_zoomin, SIGNAL(clicked()), this, SLOT(slot_clickZoomInButton()));
    connect(ui->toolButton_zoomout, SIGNAL(clicked()), this, SLOT(slot_clickZoomOutButton()));
}

BottomToolWidget::~BottomToolWidget()
{
    delete ui;
}

void BottomToolWidget::slot_clickSwitchButton()
{
    emit g_pSignalProxy->signal_NoticeShowMargintimeAdjustWidget();
}

void BottomToolWidget::slot_clickZoomInButton()
{
    emit g_pSignalProxy->signal_NoticeZoomIn();
}

void BottomToolWidget::slot_clickZoomOutButton()
{
    emit g_pSignalProxy->signal_NoticeZoomOut();
}
