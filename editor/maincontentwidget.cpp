/*
 * Builds the content area from its form and frees the form object at the end.
 */
#include "editor/maincontentwidget.h"

#include "ui_maincontentwidget.h"

MainContentWidget::MainContentWidget(QWidget *parent) : QWidget(parent), ui(new Ui::MainContentWidget)
{
    ui->setupUi(this);
}

MainContentWidget::~MainContentWidget()
{
    delete ui;
}
