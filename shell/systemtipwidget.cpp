/*
 * Builds a balloon-shaped window whose outline exists twice: as the mask set in the constructor
 * and as the white shape drawn in paintEvent. The two must be changed together, or the mask cuts
 * the drawing. Ticking the box stores its choice at once, without waiting for either button.
 */
#include "shell/systemtipwidget.h"

#include "ui_systemtipwidget.h"

#include "core/servicehosts.h"
#include "core/settings.h"
#include "core/weburl.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPolygon>

SystemTipWidget::SystemTipWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Popup | Qt::Tool), ui(new Ui::SystemTipWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(470, 142);
    // Without a compositing window manager the translucent background shows
    // black; the window's shape is the balloon itself.
    QRegion shape(QPolygon({QPoint(24, 0), QPoint(46, 15), QPoint(19, 15)}));
    QPainterPath body;
    // The body starts at y 14 and the pointer ends at y 15, so they overlap and no gap opens
    // between them.
    body.addRoundedRect(QRectF(0, 14, width(), height() - 14), 4, 4);
    shape += QRegion(body.toFillPolygon().toPolygon());
    setMask(shape);

    m_pConfirmCaption = new QLabel(QStringLiteral("确定"), ui->pushButton_Confirm);
    // Three pixels less than the button's height moves the centred caption slightly upwards.
    m_pConfirmCaption->setGeometry(0, 0, ui->pushButton_Confirm->width(), ui->pushButton_Confirm->height() - 3);
    m_pConfirmCaption->setAlignment(Qt::AlignCenter);
    m_pConfirmCaption->setStyleSheet(
        QStringLiteral("QLabel{font-size: 14px; font-family: Microsoft YaHei; color: rgb(255,255,255);}"));

    connect(ui->checkBox_NoTip, SIGNAL(toggled(bool)), this, SLOT(slot_checkboxtoggled(bool)));
    connect(ui->pushButton_Confirm, SIGNAL(clicked()), this, SLOT(slot_clickConfirmButton()));
    connect(ui->toolButton_More, SIGNAL(clicked()), this, SLOT(slot_clickMoreButton()));
}

SystemTipWidget::~SystemTipWidget()
{
    delete ui;
}

// The value is inverted: a ticked box stores 0, which SubtitleProjectPage reads at the next start
// as no tip.
void SystemTipWidget::slot_checkboxtoggled(bool b)
{
    WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), b ? QStringLiteral("0") : QStringLiteral("1"));
}

void SystemTipWidget::slot_clickConfirmButton()
{
    close();
}

void SystemTipWidget::slot_clickMoreButton()
{
    OpenWebPage(WebPageUrl(ExchangeHost(), QStringLiteral("/askQuestion.dovx")));
    close();
}

void SystemTipWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(100, 100, 100));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon({QPoint(24, 0), QPoint(45, 15), QPoint(20, 15)}));
    // Drawn last and without a pen, the body covers the pointer's grey base line, so both look
    // like one shape.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(0, 14, width(), height() - 14), 4, 4);
}
