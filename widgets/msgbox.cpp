/*
 * Runs the modal box and turns the button clicked into a result code and a declined flag. The
 * button texts are child labels laid over the form's buttons, so the text setters write to those
 * labels and the size setters must refit them. exec() runs the dialog's event loop or, when
 * DialogSeam supplies an answer, calls the matching slot directly, so both ways end in the same
 * slots.
 */
#include "widgets/msgbox.h"

#include "ui_msgbox.h"

#include "core/dialogseam.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
const char *const kCaptionStyle = "QLabel{font-size: 14px; font-family: Microsoft YaHei; color: rgb(255,255,255);}";
}

MsgBox::MsgBox(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui::MsgBox)
{
    ui->setupUi(this);
    m_pNoCaption = MakeCaption(ui->pushButton_No);
    m_pOkCaption = MakeCaption(ui->pushButton_Ok);
    m_pCancelCaption = MakeCaption(ui->pushButton_Cancel);
    // No starts hidden, so a box that wants it must call SetNoHidden(false); ShowNotice relies on
    // this and hides only Cancel.
    ui->pushButton_No->hide();
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->pushButton_Ok, SIGNAL(clicked()), this, SLOT(slot_clickOkButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCacelButton()));
    connect(ui->pushButton_No, SIGNAL(clicked()), this, SLOT(slot_clickNoButton()));
    connect(ui->toolButton_Close, SIGNAL(clicked()), this, SLOT(slot_clickCloseButton()));
}

MsgBox::~MsgBox()
{
    delete ui;
}

int MsgBox::ShowNotice(const QString &strTip, QWidget *parent)
{
    MsgBox box(parent);
    box.setFixedSize(350, 160);
    box.SetTitle(QStringLiteral("提示"));
    box.SetTip(strTip);
    box.SetOkText(QStringLiteral("好的"));
    box.SetCancelHidden(true);
    return box.exec();
}

QLabel *MsgBox::MakeCaption(QPushButton *pButton)
{
    auto *pCaption = new QLabel(pButton);
    FitCaption(pButton, pCaption);
    return pCaption;
}

void MsgBox::FitCaption(QPushButton *pButton, QLabel *pCaption)
{
    // The label is 3 pixels shorter than its button, so the centred text sits slightly above the
    // middle: a button 30 high gets a label 27 high.
    pCaption->setGeometry(0, 0, pButton->width(), pButton->height() - 3);
    pCaption->setAlignment(Qt::AlignCenter);
    pCaption->setStyleSheet(QString::fromLatin1(kCaptionStyle));
}

void MsgBox::SetTitle(const QString &strTitle) { ui->label_title->setText(strTitle); }
void MsgBox::SetTip(const QString &strTip) { ui->label_tip->setText(strTip); }
void MsgBox::SetOkText(const QString &strText) { m_pOkCaption->setText(strText); }
void MsgBox::SetCancelText(const QString &strText) { m_pCancelCaption->setText(strText); }
void MsgBox::SetNoText(const QString &strText) { m_pNoCaption->setText(strText); }

void MsgBox::SetOkButtonSize(const QSize &size)
{
    ui->pushButton_Ok->setFixedSize(size);
    FitCaption(ui->pushButton_Ok, m_pOkCaption);
}

void MsgBox::SetCancelButtonSize(const QSize &size)
{
    ui->pushButton_Cancel->setFixedSize(size);
    FitCaption(ui->pushButton_Cancel, m_pCancelCaption);
}

void MsgBox::SetCancelHidden(bool b) { ui->pushButton_Cancel->setHidden(b); }
void MsgBox::SetNoHidden(bool b) { ui->pushButton_No->setHidden(b); }

int MsgBox::exec()
{
    const QString strAnswer = DialogSeam::ScriptedAnswer();
    if (strAnswer.isEmpty())
        return QDialog::exec();
    QStringList texts = {ui->label_title->text(), ui->label_tip->text()};
    for (QLabel *pCaption : {m_pNoCaption, m_pOkCaption, m_pCancelCaption}) {
        // isHidden() is true only for a button that was hidden explicitly; isVisible() would be
        // false for every button here, as the box has not been shown.
        if (!pCaption->parentWidget()->isHidden())
            texts << pCaption->text();
    }
    DialogSeam::Report(QStringLiteral("MsgBox"), texts);
    // An answer other than these three words counts as OK.
    if (strAnswer == QLatin1String("no"))
        slot_clickNoButton();
    else if (strAnswer == QLatin1String("close"))
        slot_clickCloseButton();
    else if (strAnswer == QLatin1String("cancel"))
        slot_clickCacelButton();
    else
        slot_clickOkButton();
    // accept() and reject() store the result even though no event loop ran.
    return result();
}

void MsgBox::slot_clickOkButton()
{
    // Set before the dialog closes, so handlers of its finished signals already see the new value,
    // and reset in case the same box was declined in an earlier run.
    m_bDeclined = false;
    accept();
}

void MsgBox::slot_clickCacelButton()
{
    m_bDeclined = false;
    reject();
}

void MsgBox::slot_clickCloseButton()
{
    m_bDeclined = true;
    reject();
}

void MsgBox::slot_clickNoButton()
{
    m_bDeclined = true;
    reject();
}

void MsgBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() < 30)
        m_bDragging = true;
    // Example: a press at (510, 310) on a box at (500, 300) keeps (10, 10); moving the pointer to
    // (560, 330) then puts the box at (550, 320).
    m_dragOffset = event->globalPos() - pos();
}

void MsgBox::mouseReleaseEvent(QMouseEvent *)
{
    m_bDragging = false;
}

void MsgBox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging)
        move(event->globalPos() - m_dragOffset);
}

void MsgBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 0, 0, 120), 2));
    painter.setBrush(QColor(255, 255, 255, 255));
    painter.drawRoundedRect(QRect(0, 0, width(), height()), 3, 3, Qt::AbsoluteSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(27, 48, 67, 255));
    // The strip's height of 30 matches the limit in mousePressEvent; change both together, or the
    // draggable area no longer fits the painted one.
    painter.drawRect(QRect(0, 0, width(), 30));
}
