/*
 * Paints the toast's box by hand and leaves the text to a label from the form, which is also its
 * only store: TipText reads back what SetTipText wrote.
 */
#include "widgets/infotipwidget.h"

#include "ui_infotipwidget.h"

#include <QPainter>

InfoTipWidget::InfoTipWidget(QWidget *parent) : QWidget(parent), ui(new Ui::InfoTipWidget)
{
    ui->setupUi(this);
    // Without this the corners outside the rounded box would not be see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
}

InfoTipWidget::~InfoTipWidget()
{
    delete ui;
}

void InfoTipWidget::SetTipText(const QString &strText)
{
    ui->label_Tip->setText(strText);
}

QString InfoTipWidget::TipText() const
{
    return ui->label_Tip->text();
}

void InfoTipWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(50, 50, 50, 200));
    painter.drawRoundedRect(rect(), 5, 5, Qt::AbsoluteSize);
}
