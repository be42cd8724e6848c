/*
 * Maps the checked radio button to one of the overlap modes, sends it with
 * signal_NoticeProcessOverlay and closes the window. Closing also deletes it, so no choice is
 * carried over to the next use. Cancel closes without sending, and the subtitles themselves are
 * not touched here.
 */
#include "editor/removeoverlaywidget.h"

#include "ui_removeoverlaywidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"

RemoveOverlayWidget::RemoveOverlayWidget(QWidget *parent) : QWidget(parent), ui(new Ui::RemoveOverlayWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->pushButton_Apply, SIGNAL(clicked()), this, SLOT(slot_clickApplyButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCancelButton()));
}

RemoveOverlayWidget::~RemoveOverlayWidget()
{
    delete ui;
}

void RemoveOverlayWidget::slot_clickApplyButton()
{
    // Stays -1 when no button is checked; Apply then just closes the window.
    int iType = -1;
    if (ui->radioButton_one->isChecked())
        iType = OverlapStartFirst;
    else if (ui->radioButton_two->isChecked())
        iType = OverlapEndFirst;
    else if (ui->radioButton_three->isChecked())
        iType = OverlapEvenSplit;
    if (iType >= 0)
        emit g_pSignalProxy->signal_NoticeProcessOverlay(iType);
    close();
}

void RemoveOverlayWidget::slot_clickCancelButton()
{
    close();
}
