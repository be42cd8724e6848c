/*
 * Turns clicks on a row of the recent-project list into two signals that carry the row's index;
 * the row itself changes no list. ProjectContentWidget sets the index and texts and connects both
 * signals. It rebuilds the rows after a removal, so an index holds only until the next rebuild.
 */
#include "shell/projectlistitem.h"

#include "ui_projectlistitem.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

ProjectListItem::ProjectListItem(QWidget *parent) : QWidget(parent), ui(new Ui::ProjectListItem)
{
    ui->setupUi(this);
    setFixedSize(386, 94);
    connect(ui->toolButton_Delete, SIGNAL(clicked()), this, SLOT(slot_clickDeleteButton()));
    ui->toolButton_Delete->installEventFilter(this);
}

// Returning true keeps the second press from the button. A double click arrives as press, release,
// double click, release: the first release gives the one clicked(), the last finds the button not
// down.
bool ProjectListItem::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == ui->toolButton_Delete && pEvent->type() == QEvent::MouseButtonDblClick)
        return true;
    return QWidget::eventFilter(pWatched, pEvent);
}

ProjectListItem::~ProjectListItem()
{
    delete ui;
}

void ProjectListItem::SetData(const QString &strTitle, const QString &strState, const QString &strPath)
{
    ui->label_Title->setText(strTitle);
    ui->label_Title->setToolTip(strTitle);
    ui->label_State->setText(strState);
    ui->label_State->setToolTip(strTitle);
    ui->label_Path->setText(strPath);
    ui->label_Path->setToolTip(strPath);
}

void ProjectListItem::slot_clickDeleteButton()
{
    emit signal_DeleteItem(m_iIndex);
}

void ProjectListItem::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The delete button takes its own presses; a double click that reaches the
    // row comes from the tile itself.
    if (ui->toolButton_Delete->geometry().contains(event->pos()))
        return;
    emit signal_EnterProject(m_iIndex);
}

void ProjectListItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(42, 42, 42));
}
