// A time block of the waveform strip: one per subtitle, spanning its start
// and end on the time axis and showing its text. Dragging the body moves the
// block, dragging an edge (28 pixels wide) moves one of its times, always
// within the neighbouring blocks and the scene; every change is written into
// g_vecSrtList at once and announced on the hub.
#pragma once

#include "core/srtitem.h"

#include <QGraphicsObject>

#include <vector>

class MyItem : public QGraphicsObject
{
    Q_OBJECT
public:
    static const int kEdgeZone = 28;
    static const int kTop = 30; // scene y of every block

    explicit MyItem(const _SrtItem &item, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void SetIndex(int iIndex) { m_iIndex = iIndex; }
    int Index() const { return m_iIndex; }
    void SetRect(const QRectF &rect);
    QRectF GetRect() const { return m_rect; }
    QString Text() const { return m_strText; }
    // Lays the block out from a subtitle at the current zoom.
    void SetFromItem(const _SrtItem &item);
    // Writes the block's start, end and length into a subtitle.
    void WriteTimesTo(_SrtItem &item) const;
    // True when they have limited the current step themselves.
    bool ClampMove();
    bool ClampResize();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // Takes the mouse's step since the last event of the gesture; true when
    // the clamp has already applied it (the block is written back then).
    bool TakeStep(const QPointF &scenePos, bool bResize);
    struct _BlockLimits Limits() const;
    // Copies the block's times into its subtitle and tells the table, when
    // they changed.
    void WriteBackAndNotify();

    QString m_strText;
    QRectF m_rect;         // item coordinates: x 0, y 0, width = duration in pixels
    QPointF m_lastPos;     // scene position of the mouse at the last applied step
    QPointF m_currentPos;  // scene position of the mouse at the step being applied
    bool m_bMoving = false;
    bool m_bHovered = false;
    int m_iIndex = -1;     // subtitle index in g_vecSrtList
    QPointF m_step;        // m_currentPos - m_lastPos
    bool m_bLeftArmed = false;
    bool m_bRightArmed = false;
};

// The blocks of the strip in subtitle order: block i shows subtitle i of
// g_vecSrtList. The strip's scene owns the items; this list only borrows
// them, and the strip empties it whenever it deletes a scene, builds a new
// one or is destroyed.
extern std::vector<MyItem *> g_vecTimeBlocks;
