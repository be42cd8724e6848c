#include "accounts/exchangetipwidget.h"

#include "ui_exchangetipwidget.h"

#include "widgets/centreonscreen.h"
ExchangeTipWidget::ExchangeTipWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ExchangeTipWidget)
{
    ui->setupUi(this);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    CentreOnScreen(this);
    ui->label_Tip->setTextFormat(Qt::PlainText);
    connect(ui->pushButton_Ok, SIGNAL(clicked()), this, SLOT(slot_clickOkButton()));
}

ExchangeTipWidget::~ExchangeTipWidget()
{
    delete ui;
}

void ExchangeTipWidget::SetTipText(const QString &strText)
{
    ui->label_Tip->setText(strText);
}

QString ExchangeTipWidget::TipText() const
{
    return ui->label_Tip->text();
}

void ExchangeTipWidget::slot_clickOkButton()
{
    // close() and not hide(): WA_DeleteOnClose acts only on a close, and the deletion also clears
    // the QPointer that ExchangeIvCodeWidget keeps.
    close();
}
