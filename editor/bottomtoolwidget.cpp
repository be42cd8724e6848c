/*
 * Builds a fixed-size frameless window cut down to its three buttons and turns each click into one
 * signal without arguments on g_pSignalProxy. No state is kept between clicks, so what a click
 * leads to is decided by the receivers of those signals.
 */
#include "editor/bottomtoolwidget.h"
#include "ui_bottomtoolwidget.h"

#include "core/signalproxy.h"

#include <QLayout>
#include <QRegion>

BottomToolWidget::BottomToolWidget(QWidget *parent) : QWidget(parent), ui(new Ui::BottomToolWidget)
{
    ui->setupUi(this);
    setFixedSize(114, 30);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Without a compositing manager a translucent window shows black; the
    // mask keeps everything but the three buttons out of sight there too.
    layout()->activate();
    // Summed only after setupUi, the fixed size and the activated layout, because the button
    // geometries are not final before that. The mask is not recomputed, so a button moved later
    // would be cut off by the old outline.
    QRegion region;
    for (QWidget *pButton : {static_cast<QWidget *>(ui->toolButton_margin),
                             static_cast<QWidget *>(ui->toolButton_zoomin),
                             static_cast<QWidget *>(ui->toolButton_zoomout)})
        region += pButton->geometry();
    setMask(region);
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
