#include "accounts/consumerecordwidget.h"

#include "ui_consumerecordwidget.h"

#include "widgets/centreonscreen.h"
#include "core/accountcalls.h"
#include "core/accountrules.h"
#include "widgets/msgbox.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidgetItem>

ConsumeRecordWidget::ConsumeRecordWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ConsumeRecordWidget)
{
    ui->setupUi(this);
    // Qt::Tool already holds the pop-up bit.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    CentreOnScreen(this);
    connect(ui->pushButton_lookup, SIGNAL(clicked()), this, SLOT(slot_clickLookupButton()));
    InitTableWidget();
}

ConsumeRecordWidget::~ConsumeRecordWidget()
{
    delete ui;
}

void ConsumeRecordWidget::InitTableWidget()
{
    // The columns have to exist before the labels, because setHorizontalHeaderLabels only fills
    // existing columns. Their number and order match the texts array in slot_clickLookupButton.
    ui->tableWidget->setColumnCount(4);
    ui->tableWidget->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("类型"),
                                                QStringLiteral("金额"), QStringLiteral("时长")});
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget->verticalHeader()->setHidden(true);
    // The record is read, not edited.
    ui->tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableWidget->verticalScrollBar()->setStyleSheet(
        "QScrollBar{background:rgb(220, 220,220); width: 16px;}"
        "QScrollBar::handle{background:rgb(180,180,180); border:2px solid transparent; border-radius:5px;}"
        "QScrollBar::handle:hover{background:rgb(112, 112,112);}"
        "QScrollBar::sub-line{background:transparent;}QScrollBar::add-line{background:transparent;}");
}

void ConsumeRecordWidget::UpdateLeftTime()
{
    QByteArray baSeconds;
    QString strError;
    if (QueryBalance(baSeconds, strError) < 0) {
        MsgBox::ShowNotice(strError, this);
        return;
    }
    ui->lineEdit_leftTime->setText(BalanceText(baSeconds));
}

void ConsumeRecordWidget::slot_clickLookupButton()
{
    // Cleared before the query, so a failed lookup leaves an empty table and not the rows of an
    // earlier one.
    ui->tableWidget->setRowCount(0);
    QByteArray baLines;
    QString strError;
    if (QueryConsumeRecord(baLines, strError) < 0) {
        MsgBox::ShowNotice(strError, this);
        return;
    }
    const std::vector<_ConsumeRecord> records = ParseConsumeRecords(baLines);
    const int iCount = int(records.size());
    // setItem needs the row to exist already; with no records the count is 0 and the loop is
    // skipped.
    ui->tableWidget->setRowCount(iCount);
    // The last entry of the answer is the newest: it goes on top.
    for (int i = 0; i < iCount; ++i) {
        // With three records, row 0 takes records[2] and row 2 takes records[0].
        const _ConsumeRecord &record = records[size_t(iCount - 1 - i)];
        const QString texts[4] = {record.strTime, record.strKind, record.strAmount, record.strDuration};
        for (int c = 0; c < 4; ++c) {
            auto *pItem = new QTableWidgetItem(texts[c]);
            pItem->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item.
            ui->tableWidget->setItem(i, c, pItem);
        }
    }
}
