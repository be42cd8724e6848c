/*
 * Turns mouse gestures on a waveform block into new subtitle times. Hovering arms one edge or
 * neither, a press inside the body starts a move, and TakeStep measures each mouse move from
 * m_lastPos and checks it against the neighbours found by Limits. The accepted step changes the
 * block's position or width, and WriteBackAndNotify converts that geometry into times in
 * g_vecSrtList. SetFromItem goes the other way, from subtitle to geometry. Neighbours are looked
 * up by index, so a block's index, g_vecTimeBlocks and g_vecSrtList have to agree.
 */
#include "editor/myitem.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/textcodec.h"
#include "editor/timeblockclamp.h"
#include "editor/wavedraw.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QTextOption>

std::vector<MyItem *> g_vecTimeBlocks;

namespace {

// Compares whole milliseconds, so a drag step too small to change a stored time counts as no
// change and sends no signal.
bool SameTimes(const _SrtItem &a, const _SrtItem &b)
{
    return SrtTimeToMilliseconds(a.stStart) == SrtTimeToMilliseconds(b.stStart)
        && SrtTimeToMilliseconds(a.stEnd) == SrtTimeToMilliseconds(b.stEnd) && a.iLength == b.iLength;
}

} // namespace

MyItem::MyItem(const _SrtItem &item, QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setZValue(0);
    // A selectable item accepts the left press in the base class and so goes on receiving the
    // mouse moves of the drag. The item is not made movable: mouseMoveEvent does the moving,
    // within the limits.
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    SetFromItem(item);
}

QRectF MyItem::boundingRect() const
{
    return m_rect;
}

QPainterPath MyItem::shape() const
{
    QPainterPath path;
    path.addRect(m_rect);
    return path;
}

void MyItem::SetRect(const QRectF &rect)
{
    // Has to run before m_rect changes, because the scene still needs the old bounding rectangle
    // to keep its index and repaint area right.
    prepareGeometryChange();
    m_rect = rect;
    update(boundingRect());
}

void MyItem::SetFromItem(const _SrtItem &item)
{
    // Both ends get the same offset of 0.0005, so it shifts the block but cancels out of the
    // width.
    const double xs = SceneX(SrtTimeToSeconds(item.stStart)) + 0.0005;
    const double xe = SceneX(SrtTimeToSeconds(item.stEnd)) + 0.0005;
    // An end before the start gives an empty block, never a negative width.
    SetRect(QRectF(0, 0, qMax(0.0, xe - xs), g_iWaveViewHeight));
    m_strText = AnsiToUnicode(item.strText);
    setPos(xs, kTop);
}

void MyItem::WriteTimesTo(_SrtItem &item) const
{
    const double x = pos().x();
    const double w = m_rect.width();
    item.stStart = SecondsToSrtTime(SecondsAt(x));
    item.stEnd = SecondsToSrtTime(SecondsAt(x + w));
    // The cast drops the fraction: 2.9 is stored as 2.
    item.iLength = int(SecondsAt(w));
}

void MyItem::WriteBackAndNotify()
{
    // The list may have changed under a block that outlived it.
    if (m_iIndex < 0 || size_t(m_iIndex) >= g_vecSrtList.size())
        return;
    _SrtItem item = g_vecSrtList[size_t(m_iIndex)];
    WriteTimesTo(item);
    if (SameTimes(item, g_vecSrtList[size_t(m_iIndex)]))
        return;
    // Stored before the signal goes out, since the table's slot reads the new times from the list.
    g_vecSrtList[size_t(m_iIndex)] = item;
    emit g_pSignalProxy->signal_noticeUpdateSrtlistWidgetItem(m_iIndex);
}

_BlockLimits MyItem::Limits() const
{
    _BlockLimits lim;
    const int n = int(g_vecTimeBlocks.size());
    // A block whose index no longer leads back to itself gets no neighbour limits. The ends of the
    // strip likewise keep the defaults of _BlockLimits on their open side.
    const bool bListed = m_iIndex >= 0 && m_iIndex < n && g_vecTimeBlocks[size_t(m_iIndex)] == this;
    if (bListed && m_iIndex > 0) {
        const MyItem *pPrev = g_vecTimeBlocks[size_t(m_iIndex - 1)];
        lim.bFirst = false;
        lim.dPrevEnd = pPrev->pos().x() + pPrev->GetRect().width();
    }
    if (bListed && m_iIndex + 1 < n) {
        lim.bLast = false;
        lim.dNextStart = g_vecTimeBlocks[size_t(m_iIndex + 1)]->pos().x();
    }
    lim.dSceneRight = scene() ? scene()->sceneRect().right() : 0.0;
    return lim;
}

bool MyItem::ClampMove()
{
    double dMoveBy = 0;
    if (!ClampMoveStep(pos().x(), m_rect.width(), m_step.x(), Limits(), &dMoveBy))
        return false;
    moveBy(dMoveBy, 0);
    return true;
}

bool MyItem::ClampResize()
{
    const _BlockLimits lim = Limits();
    if (m_bLeftArmed) {
        double dMoveBy = 0;
        if (!ClampLeftEdgeStep(pos().x(), m_step.x(), lim, &dMoveBy))
            return false;
        moveBy(dMoveBy, 0);
        return true;
    }
    if (m_bRightArmed) {
        double dWidth = 0;
        if (!ClampRightEdgeStep(pos().x(), m_rect.width(), m_step.x(), g_dZoom, lim, &dWidth))
            return false;
        if (!lim.bLast) {
            // Against the next block the gesture goes on from its start.
            const QPointF next = g_vecTimeBlocks[size_t(m_iIndex + 1)]->scenePos();
            // The next step is then measured from the neighbour's start, not from where the mouse
            // overshot. With the neighbour at 500 and the mouse next at 490, the step is -10.
            m_lastPos = next;
            m_currentPos = next;
        }
        QRectF rect = m_rect;
        rect.setWidth(dWidth);
        SetRect(rect);
        return true;
    }
    return false;
}

void MyItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = m_rect;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 30));
    painter->drawRect(QRect(int(r.left() + 1), int(r.top()), int(r.width() - 2), int(r.height())));

    QFont font = painter->font();
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(16);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255));
    // The text starts 30 pixels in, just clear of the 28-pixel edge zone that is filled while
    // hovered.
    painter->drawText(QRectF(r.left() + 30, r.top() + 20, r.width() - 30, r.height() - 4), m_strText,
                      QTextOption());

    if (m_bHovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(106, 168, 79, 120));
        painter->drawRect(QRectF(r.left(), r.top(), kEdgeZone, r.height()));
        painter->setBrush(QColor(224, 102, 102, 123));
        painter->drawRect(QRectF(r.right() - kEdgeZone, r.top(), kEdgeZone, r.height()));
    } else {
        painter->setPen(QPen(QColor(0, 255, 0, 120), 2));
        painter->drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.top() + r.height()));
        painter->setPen(QPen(QColor(255, 0, 0, 120), 2));
        painter->drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.top() + r.height()));
    }
}

void MyItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_bHovered = true;
    update();
    QGraphicsObject::hoverEnterEvent(event);
}

void MyItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const double dr = event->pos().x() - m_rect.right();
    const double dl = event->pos().x() - m_rect.left();
    // The right edge is tested first and wins where the zones overlap: in a block 20 wide, a mouse
    // at 10 arms the right edge. m_lastPos is stored here because a press on an edge does not set
    // it, so this is where a resize starts measuring.
    if (dr > -kEdgeZone && dr < kEdgeZone) {
        m_bRightArmed = true;
        m_bLeftArmed = false;
        setCursor(Qt::SizeHorCursor);
        m_lastPos = event->scenePos();
    } else if (dl > -kEdgeZone && dl < kEdgeZone) {
        m_bLeftArmed = true;
        m_bRightArmed = false;
        setCursor(Qt::SizeHorCursor);
        m_lastPos = event->scenePos();
    } else {
        m_bLeftArmed = false;
        m_bRightArmed = false;
        setCursor(Qt::ArrowCursor);
    }
    QGraphicsObject::hoverMoveEvent(event);
}

void MyItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_bHovered = false;
    m_bLeftArmed = false;
    m_bRightArmed = false;
    setCursor(Qt::ArrowCursor);
    update();
    QGraphicsObject::hoverLeaveEvent(event);
}

void MyItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const double dr = event->pos().x() - m_rect.right();
    const double dl = event->pos().x() - m_rect.left();
    // A move needs a press more than 28 pixels from both edges, so a block of 56 pixels or less
    // can only be resized.
    if (dr < -kEdgeZone && dl > kEdgeZone) {
        m_bMoving = true;
        m_lastPos = event->scenePos();
    }
    QGraphicsObject::mousePressEvent(event);
}

void MyItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Ends the move only; the armed edge is left to the hover events.
    m_bMoving = false;
    update();
    QGraphicsObject::mouseReleaseEvent(event);
}

// Returns false when the step is unrestricted: the reference point then advances and the caller
// has to apply m_step itself. On true the clamp has applied its own amount, and applying m_step as
// well would move the block twice.
bool MyItem::TakeStep(const QPointF &scenePos, bool bResize)
{
    m_currentPos = scenePos;
    m_step = m_currentPos - m_lastPos;
    if (bResize ? ClampResize() : ClampMove()) {
        WriteBackAndNotify();
        return true;
    }
    m_lastPos = m_currentPos;
    return false;
}

void MyItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The mouse in the block's current coordinates (the event's own item
    // position may predate the steps already applied in this gesture).
    const QPointF p = mapFromScene(event->scenePos());
    const auto widenBy = [this](double dx) {
        QRectF rect = m_rect;
        rect.setWidth(qMax(0.0, rect.width() + dx));
        SetRect(rect);
    };
    if (m_bMoving) {
        if (TakeStep(event->scenePos(), false))
            return;
        moveBy(m_step.x(), 0);
        WriteBackAndNotify();
    }
    if (m_bLeftArmed) {
        // Stops the left edge within 28 pixels of the right one. TakeStep is then not called, so
        // m_lastPos stays and the way back is measured from the last step taken.
        if (p.x() > m_rect.right() - kEdgeZone || TakeStep(event->scenePos(), true))
            return;
        // Width and position change by opposite amounts to hold the right edge still: a block at
        // 200 with width 100 and a step of 10 becomes 210 with width 90, still ending at 300. The
        // times are written only after both changes, or the end time would be wrong.
        widenBy(-m_step.x());
        moveBy(m_step.x(), 0);
        WriteBackAndNotify();
    }
    if (m_bRightArmed) {
        if (p.x() - m_rect.left() < kEdgeZone || TakeStep(event->scenePos(), true))
            return;
        widenBy(m_step.x());
        WriteBackAndNotify();
        if (scene()) {
            const QList<QGraphicsView *> views = scene()->views();
            for (QGraphicsView *pView : views)
                pView->viewport()->update();
        }
    }
    QGraphicsObject::mouseMoveEvent(event);
}
