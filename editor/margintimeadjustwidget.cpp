/*
 * Sends both slider values and the index of the chosen overlap rule in one
 * signal_NoticeMarginTimeAdjustment, then closes. While the sliders move, only the labels beside
 * them change, with texts built by StateText and ValueText; nothing is sent before Confirm, and
 * Cancel sends nothing.
 */
#include "editor/margintimeadjustwidget.h"

#include "ui_margintimeadjustwidget.h"

#include "core/signalproxy.h"

MarginTimeAdjustWidget::MarginTimeAdjustWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::MarginTimeAdjustWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    // Made anew for every request, so it goes when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The position of an entry is the value that is sent, 0 to 2 from top to bottom, so reordering
    // these calls changes what the receiver is told.
    ui->comboBox_Type->addItem(QStringLiteral("起始优先"));
    ui->comboBox_Type->addItem(QStringLiteral("结束优先"));
    ui->comboBox_Type->addItem(QStringLiteral("平均划分"));
    ui->comboBox_Type->setCurrentIndex(0);
    connect(ui->pushButton_Confirm, SIGNAL(clicked()), this, SLOT(slot_clickConfirmButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCancelButton()));
    connect(ui->horizontalSlider_StartTime, SIGNAL(valueChanged(int)), this,
            SLOT(slot_StarttimeSliderValueChanged(int)));
    connect(ui->horizontalSlider_EndTime, SIGNAL(valueChanged(int)), this,
            SLOT(slot_EndtimeSliderValueChanged(int)));
}

MarginTimeAdjustWidget::~MarginTimeAdjustWidget()
{
    delete ui;
}

QString MarginTimeAdjustWidget::StateText(int v, const QString &strLater, const QString &strEarlier)
{
    // Zero is neither later nor earlier and yields two blanks in place of a word.
    if (v >= 1)
        return strLater;
    if (v < 0)
        return strEarlier;
    return QStringLiteral("  ");
}

QString MarginTimeAdjustWidget::ValueText(int v)
{
    // Widened to 64 bits before the sign is turned, since the lowest int has no positive
    // counterpart in int.
    const qint64 iAmount = v < 0 ? -qint64(v) : qint64(v);
    // Three leading blanks pad short numbers and right(6) cuts the surplus: 5 gives "   5ms", 250
    // gives " 250ms", and 1000 fills the field as "1000ms". A fifth digit would be cut off at the
    // front.
    return QStringLiteral("   %1ms").arg(iAmount).right(6);
}

void MarginTimeAdjustWidget::slot_clickConfirmButton()
{
    const int iStart = ui->horizontalSlider_StartTime->value();
    const int iEnd = ui->horizontalSlider_EndTime->value();
    const int iType = ui->comboBox_Type->currentIndex();
    // currentIndex is -1 when nothing is selected; the window then closes without a signal.
    if (iType >= 0)
        emit g_pSignalProxy->signal_NoticeMarginTimeAdjustment(iStart, iEnd, iType);
    close();
}

void MarginTimeAdjustWidget::slot_clickCancelButton()
{
    close();
}

void MarginTimeAdjustWidget::slot_StarttimeSliderValueChanged(int i)
{
    ui->label_state1->setText(StateText(i, QStringLiteral("延后"), QStringLiteral("提前")));
    ui->label_tip1->setText(ValueText(i));
}

void MarginTimeAdjustWidget::slot_EndtimeSliderValueChanged(int i)
{
    ui->label_state2->setText(StateText(i, QStringLiteral("延长"), QStringLiteral("缩短")));
    ui->label_tip2->setText(ValueText(i));
}
