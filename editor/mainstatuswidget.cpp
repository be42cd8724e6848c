/*
 * Keeps the path from the hub's signal_SelectMediafile in a label and a member.
 */
#include "editor/mainstatuswidget.h"

#include "ui_mainstatuswidget.h"

#include "core/signalproxy.h"

MainStatusWidget::MainStatusWidget(QWidget *parent) : QWidget(parent), ui(new Ui::MainStatusWidget)
{
    ui->setupUi(this);
    connect(ui->toolButton_OpenDir, SIGNAL(clicked()), this, SLOT(slot_clickOpendirButton()));
    connect(g_pSignalProxy, SIGNAL(signal_SelectMediafile(QString)), this, SLOT(slot_SelectMediafile(QString)));
}

MainStatusWidget::~MainStatusWidget()
{
    delete ui;
}

QString MainStatusWidget::ShownPath() const
{
    return ui->label_FilePath->text();
}

void MainStatusWidget::slot_clickOpendirButton()
{
    // The program has no command that opens the media's folder.
}

void MainStatusWidget::slot_SelectMediafile(QString strFile)
{
    // The path goes in unshortened, so ShownPath and MediaPath give the same text after a signal;
    // before the first one MediaPath is empty.
    ui->label_FilePath->setText(strFile);
    m_strMediaPath = strFile;
}
