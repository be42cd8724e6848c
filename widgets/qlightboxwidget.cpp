/*
 * Covers the parent with a dimmed snapshot of it, taken when the overlay is shown and again when
 * the parent resizes meanwhile. An event filter on the parent notices resizes and new siblings.
 * m_bUpdating guards the refresh, because its own show() leads back through showEvent.
 */
#include "widgets/qlightboxwidget.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

QLightBoxWidget::QLightBoxWidget(QWidget *parent, bool bFollowToHeadWidget) : QWidget(parent)
{
    if (parent && bFollowToHeadWidget) {
        QWidget *pTop = parent;
        while (pTop->parentWidget())
            pTop = pTop->parentWidget();
        setParent(pTop);
    }
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    setVisible(false);
}

void QLightBoxWidget::RefreshSnapshot()
{
    if (m_bUpdating || !parentWidget())
        return;
    m_bUpdating = true;
    // Hidden first because grab() renders the parent's children too, and the overlay would end up
    // in its own picture.
    hide();
    resize(parentWidget()->size());
    m_parentSnapshot = GrabParent();
    show();
    m_bUpdating = false;
}

QPixmap QLightBoxWidget::GrabParent()
{
    return parentWidget()->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
}

bool QLightBoxWidget::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::ChildAdded) {
        auto *pChildEvent = static_cast<QChildEvent *>(pEvent);
        // Attaching again raises ChildAdded for the overlay itself; this test keeps that from
        // repeating without end.
        if (pChildEvent->child() != this) {
            // Detach and attach again, so the overlay is the parent's last
            // child and lies above every sibling (it is hidden by that).
            QWidget *pParent = parentWidget();
            setParent(nullptr);
            setParent(pParent);
        }
    }
    if (isVisible() && pEvent->type() == QEvent::Resize)
        RefreshSnapshot();
    return QWidget::eventFilter(pObject, pEvent);
}

void QLightBoxWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), m_parentSnapshot);
    // 204 of 255 is 80 % black, so a colour value of 200 shows as 40.
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRect(QRect(0, 0, width(), height()));
    painter.end();
    QWidget::paintEvent(event);
}

void QLightBoxWidget::showEvent(QShowEvent *event)
{
    RefreshSnapshot();
    QWidget::showEvent(event);
}
