#include "shell/srttasktypeitem.h"

#include "ui_srttasktypeitem.h"

#include <QPainter>

namespace {

const char *const kTitleHover = "color: rgb(123, 187, 229);font-size:18px; font-family:Microsoft YaHei;";
const char *const kTitleNormal = "color: rgb(71, 179, 249);font-size:18px; font-family:Microsoft YaHei;";
const char *const kLinesHover = "color: rgb(181, 181, 181);font-size:14px; font-family:Microsoft YaHei;";
const char *const kLinesNormal = "color: rgb(153, 153, 153);font-size:14px; font-family:Microsoft YaHei;";

} // namespace

SrtTasktypeITem::SrtTasktypeITem(QWidget *parent) : QWidget(parent), ui(new Ui::SrtTasktypeITem)
{
    ui->setupUi(this);
}

SrtTasktypeITem::~SrtTasktypeITem()
{
    delete ui;
}

void SrtTasktypeITem::SetTexts(const QString &strFirst, const QString &strSecond, const QString &strThird)
{
    ui->label_Firstline->setText(strFirst);
    ui->label_Secondline->setText(strSecond);
    ui->label_Thirdline->setText(strThird);
}

void SrtTasktypeITem::SetLabelStyles(const char *pszTitle, const char *pszLines)
{
    ui->label_Firstline->setStyleSheet(QString::fromLatin1(pszTitle));
    ui->label_Secondline->setStyleSheet(QString::fromLatin1(pszLines));
    ui->label_Thirdline->setStyleSheet(QString::fromLatin1(pszLines));
}

void SrtTasktypeITem::mousePressEvent(QMouseEvent *)
{
    SetLabelStyles(kTitleNormal, kLinesNormal);
}

void SrtTasktypeITem::mouseReleaseEvent(QMouseEvent *)
{
    emit signal_ClickSrtTaskItem();
}

void SrtTasktypeITem::enterEvent(QEvent *)
{
    SetLabelStyles(kTitleHover, kLinesHover);
}

void SrtTasktypeITem::leaveEvent(QEvent *)
{
    SetLabelStyles(kTitleNormal, kLinesNormal);
}

void SrtTasktypeITem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(67, 67, 67));
}
