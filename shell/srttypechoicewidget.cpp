#include "shell/srttypechoicewidget.h"

#include "ui_srttypechoicewidget.h"

#include "core/signalproxy.h"

SrtTypechoiceWidget::SrtTypechoiceWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SrtTypechoiceWidget)
{
    ui->setupUi(this);
    InitItems();
}

SrtTypechoiceWidget::~SrtTypechoiceWidget()
{
    delete ui;
}

void SrtTypechoiceWidget::InitItems()
{
    ui->widget_Type1->SetTexts(QStringLiteral("我有视频+字幕稿"), QStringLiteral("云端根据语音自动对齐文本"),
                               QStringLiteral("校对后即可输出"));
    ui->widget_Type2->SetTexts(QStringLiteral("我只有视频"), QStringLiteral("云端根据语音识别为文本并自动切轴对齐"),
                               QStringLiteral("校对后即可输出"));
    ui->widget_Type3->SetTexts(QStringLiteral("创建批量任务"), QStringLiteral("支持自动对齐和语音识别"),
                               QStringLiteral("适合多任务批量处理"));
    for (SrtTasktypeITem *pItem : {ui->widget_Type1, ui->widget_Type2, ui->widget_Type3})
        connect(pItem, SIGNAL(signal_ClickSrtTaskItem()), this, SLOT(slot_ClickSrtTaskItem()));
}

void SrtTypechoiceWidget::slot_ClickSrtTaskItem()
{
    QWidget *pSender = qobject_cast<QWidget *>(sender());
    if (!pSender)
        return;
    const QString strName = pSender->objectName();
    if (strName == QLatin1String("widget_Type1"))
        emit signal_SwitchSrtPage(1);
    if (strName == QLatin1String("widget_Type2"))
        emit signal_SwitchSrtPage(2);
    if (strName == QLatin1String("widget_Type3"))
        emit g_pSignalProxy->signal_NoticeShowBatchWidget();
}
