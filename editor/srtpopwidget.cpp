/*
 * Turns a click in a small modal menu into a signal carrying the row and the choice. SetRow has to
 * run before the menu is shown, because both click slots send the row it stored. Each of these
 * slots serves several buttons or labels and tells them apart by the sender's object name, so
 * renaming a widget in the form changes what it does. One timer, started on show and stopped on
 * entry, closes a menu the pointer never reaches.
 */
#include "editor/srtpopwidget.h"

#include "ui_srtpopwidget.h"

#include "core/palette.h"
#include "core/srtitem.h"

#include <QRadioButton>
#include <QTimer>

SrtPopWidget::SrtPopWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SrtPopWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    // A menu stands out from the table under it: white, with a thin frame.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SrtPopWidget{background-color: rgb(255, 255, 255); border: 1px solid rgb(188, 190, 189);}"));
    for (QRadioButton *pButton : {ui->radioButton_Gray, ui->radioButton_Red, ui->radioButton_Yellow,
                                  ui->radioButton_Green, ui->radioButton_Blue})
        connect(pButton, SIGNAL(clicked()), this, SLOT(slot_clickColorButton()));
    connect(ui->label_MergePrev, SIGNAL(signal_click()), this, SLOT(slot_clickCommandLabel()));
    connect(ui->label_MergeNext, SIGNAL(signal_click()), this, SLOT(slot_clickCommandLabel()));
    connect(ui->label_SPlit, SIGNAL(signal_click()), this, SLOT(slot_clickCommandLabel()));
    connect(ui->label_Delete, SIGNAL(signal_click()), this, SLOT(slot_clickCommandLabel()));
    // A QTimer repeats by default, so slot_timeout has to stop it; as a child of this widget it
    // needs no delete.
    m_pHideTimer = new QTimer(this);
    connect(m_pHideTimer, SIGNAL(timeout()), this, SLOT(slot_timeout()));
}

SrtPopWidget::~SrtPopWidget()
{
    delete ui;
}

// A row outside the list, or a tag equal to none of the other four colours, selects the gray
// button. setChecked raises toggled but not clicked, so preselecting a tag does not run
// slot_clickColorButton and sends no signal.
void SrtPopWidget::SetRow(int row)
{
    m_iRow = row;
    QColor color = g_colorGray;
    if (row >= 0 && size_t(row) < g_vecSrtList.size())
        color = g_vecSrtList[size_t(row)].colorTag;
    QRadioButton *pButton = ui->radioButton_Gray;
    if (color == g_colorRed)
        pButton = ui->radioButton_Red;
    else if (color == g_colorYellow)
        pButton = ui->radioButton_Yellow;
    else if (color == g_colorGreen)
        pButton = ui->radioButton_Green;
    else if (color == g_colorBlue)
        pButton = ui->radioButton_Blue;
    pButton->setChecked(true);
}

void SrtPopWidget::enterEvent(QEvent *event)
{
    m_pHideTimer->stop();
    QWidget::enterEvent(event);
}

void SrtPopWidget::leaveEvent(QEvent *event)
{
    hide();
    QWidget::leaveEvent(event);
}

void SrtPopWidget::showEvent(QShowEvent *event)
{
    m_pHideTimer->start(1000);
    QWidget::showEvent(event);
}

void SrtPopWidget::slot_clickColorButton()
{
    const QString strName = sender() ? sender()->objectName().toLower() : QString();
    QColor color(102, 102, 102, 255);
    if (strName.contains(QLatin1String("gray")))
        color = g_colorGray;
    else if (strName.contains(QLatin1String("red")))
        color = g_colorRed;
    else if (strName.contains(QLatin1String("yellow")))
        color = g_colorYellow;
    else if (strName.contains(QLatin1String("green")))
        color = g_colorGreen;
    else if (strName.contains(QLatin1String("blue")))
        color = g_colorBlue;
    emit signal_noticeColorTag(m_iRow, color);
    hide();
}

void SrtPopWidget::slot_clickCommandLabel()
{
    hide();
    const QString strName = sender() ? sender()->objectName().toLower() : QString();
    QString strCommand;
    if (strName.contains(QLatin1String("mergeprev"))) {
        if (m_iRow != 0)
            strCommand = QStringLiteral("mergeprev");
    } else if (strName.contains(QLatin1String("mergenext"))) {
        // The last row has no next subtitle: with 5 subtitles, row 4 gives 4 + 1 == 5 and the
        // command stays empty.
        if (m_iRow + 1 != int(g_vecSrtList.size()))
            strCommand = QStringLiteral("mergenext");
    } else if (strName.contains(QLatin1String("split"))) {
        strCommand = QStringLiteral("split");
    } else if (strName.contains(QLatin1String("delete"))) {
        strCommand = QStringLiteral("delete");
    }
    // Sent even with an empty command, as for mergeprev on row 0, so receivers have to cope with
    // an empty string.
    emit signal_noticeCommand(m_iRow, strCommand);
}

void SrtPopWidget::slot_timeout()
{
    m_pHideTimer->stop();
    hide();
}
