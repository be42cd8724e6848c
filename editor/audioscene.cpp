/*
 * Joins playback, zoom and mouse input in one time axis on which scene x stands for a time at the
 * current g_dZoom. A load stores the peak table and sets the global sample count and duration,
 * from which the scene's width follows; painting then reads the table and the highlight range
 * column by column. Signals from g_pSignalProxy move the play-head, the highlight and the view's
 * scroll bar, while presses in the ruler go the other way, to the player. Zoom, sample count,
 * subtitles and time blocks are process-wide globals, so they must be up to date before a width or
 * position is computed from them.
 */
#include "editor/audioscene.h"

#include "core/globals.h"
#include "core/palette.h"
#include "core/project.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "editor/myitem.h"
#include "editor/spinitem.h"
#include "editor/wavedraw.h"
#include "editor/wavepeaks.h"
#include "video/playerengine.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The page of the strip that the last seek-bar drag showed; shared by every
// scene of the process and never reset.
int g_iScrollPage = 0;

// The upper limit matches the range the project file's TimeScaleValue is held to on reading, so a
// zoom reached here comes back unchanged; raising one means raising the other.
const double kZoomStep = 0.05;
const double kZoomMin = 0.25;
const double kZoomMax = 2.5;

// Scene x just past the last sample (16000 samples a second).
double SamplesWidth()
{
    // The division is done in double so that a part of a second counts: 8000 samples are 0.5 s.
    return SceneX(g_iSampleCount / 16000.0);
}

// Scene x of the end of the samples.
double SceneEnd()
{
    // Rounded down to a whole column. It is both the rightmost x a ruler press can reach and the
    // divisor of the seek ratio, so that ratio cannot pass 1.
    return std::floor(SamplesWidth());
}

} // namespace

AudioScene::AudioScene(QObject *parent) : QGraphicsScene(parent)
{
    // Every zoom moves all blocks at once; keeping a spatial index of
    // thousands of blocks current costs far more than a plain item walk.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    // These connections are made by signature text and matched at run time: a renamed slot or
    // changed parameter list still compiles, but the connection then fails.
    connect(g_pSignalProxy, SIGNAL(signal_SliderposChanged(double)), this, SLOT(slot_SliderposChanged(double)));
    connect(g_pSignalProxy, SIGNAL(signal_noticePlayState(int, double, double, double)), this,
            SLOT(slot_noticePlayState(int, double, double, double)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)), this,
            SLOT(slot_NoticePausePos(double, double)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeZoomIn()), this, SLOT(slot_Zoomin()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeZoomOut()), this, SLOT(slot_Zoomout()));
}

void AudioScene::SetCursorItem(QGraphicsItem *pItem)
{
    m_pCursor = pItem;
}

QGraphicsView *AudioScene::View() const
{
    // Null when the parent is no graphics view; callers test for that and then skip scrolling.
    return qobject_cast<QGraphicsView *>(parent());
}

double AudioScene::ViewWidth() const
{
    QGraphicsView *pView = View();
    return pView ? pView->width() : 0.0;
}

int AudioScene::LoadWaveFile(const QString &strPath)
{
    // Dropping the old table first is what leaves the scene without samples when the load fails.
    // LoadWave called directly keeps the old table in that case.
    m_pPeaks.reset();
    return LoadWave(strPath);
}

int AudioScene::LoadWave(const QString &strPath)
{
    std::shared_ptr<const WavePeaks> pPeaks = WavePeaks::Load(strPath);
    if (!pPeaks)
        return -1;
    SetPeaks(std::move(pPeaks));
    return 0;
}

void AudioScene::SetPeaks(std::shared_ptr<const WavePeaks> pPeaks)
{
    m_pPeaks = std::move(pPeaks);
    if (!m_pPeaks)
        return;
    const qint64 n = m_pPeaks->SampleCount();
    // The count is held to what an int can carry, about 37 hours of sound, while the duration
    // comes from the full count. Both are set before the width, which is computed from
    // g_iSampleCount.
    g_iSampleCount = int(std::min<qint64>(n, INT_MAX));
    g_dDuration = n / 16000.0;
    SetWidthAtLeastView();
    invalidate(sceneRect(), QGraphicsScene::BackgroundLayer);
    // A play-head placed before the scene had its length (a project resumed
    // at its saved position while the sound was still being read) is brought
    // into view now.
    QGraphicsView *pView = View();
    if (m_pCursor && pView) {
        QScrollBar *pBar = pView->horizontalScrollBar();
        const double x = m_pCursor->pos().x();
        if (x < pBar->value() || x > pBar->value() + pView->width())
            pBar->setValue(int(std::floor(x - 20)));
    }
}

void AudioScene::SetWidth(double dWidth)
{
    QRectF rect = sceneRect();
    rect.setWidth(dWidth);
    setSceneRect(rect);
}

void AudioScene::SetWidthAtLeastView()
{
    // A sound shorter than the view still gets a scene that fills it; without a view the minimum
    // is 0 and the samples alone decide.
    double dWidth = SamplesWidth();
    if (dWidth < ViewWidth())
        dWidth = ViewWidth();
    SetWidth(dWidth);
}

void AudioScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    // The order matters: the fill covers the whole exposed rectangle, so the ruler and wave must
    // be painted after it.
    painter->fillRect(rect, QColor(58, 60, 85));
    DrawTimeRuler(painter, rect);
    DrawWave(painter, rect);
}

void AudioScene::DrawTimeRuler(QPainter *painter, const QRectF &rect)
{
    if (rect.top() > 10)
        return;
    QRectF ruler = sceneRect();
    ruler.setTop(0);
    ruler.setBottom(kRulerHeight);
    // Only the exposed part of the band: the rest is the same colour.
    painter->fillRect(ruler.intersected(QRectF(rect.left(), 0, rect.width(), kRulerHeight)), g_colorRuler);

    painter->setPen(QPen(g_colorBlack, 1));
    painter->drawLine(int(rect.left()), 29, int(rect.right()), 29);

    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    const int w = QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00"));
    // A label reaches half its width to either side of its tick (a few
    // pixels more for the glyphs' overhang).
    const double dReach = w / 2.0 + 4;
    const std::vector<_RulerTick> vecTicks =
        RulerTicks(rect.left() - dReach, rect.right() + dReach, g_dZoom, ruler.width());
    painter->setPen(QPen(g_colorRulerTick, 1));
    painter->setFont(font);
    for (const _RulerTick &tick : vecTicks) {
        // Labels are centred on their tick, with their baseline at y 14 above the longer tick;
        // plain ticks start 4 pixels lower.
        if (tick.bLabelled) {
            painter->drawText(QPoint(int(tick.x - w / 2.0), 14), tick.strLabel);
            painter->drawLine(tick.x, 16, tick.x, 28);
        } else {
            painter->drawLine(tick.x, 20, tick.x, 28);
        }
    }
}

void AudioScene::DrawWave(QPainter *painter, const QRectF &rect)
{
    if (!m_pPeaks || m_pPeaks->SampleCount() == 0)
        return;
    const double dHeight = sceneRect().height();
    const int yc = WaveCentre(dHeight);
    // One scene unit is one wave column. Columns left of 0 are skipped, and the right edge is
    // exclusive.
    const qint64 iFrom = std::max<qint64>(0, qint64(std::floor(rect.left())));
    const qint64 iTo = qint64(std::floor(rect.right()));
    for (qint64 x = iFrom; x < iTo; ++x) {
        int iTop = 0, iBottom = 0;
        // A false result ends the loop, not just this column, so everything further right stays
        // plain background.
        if (!WaveColumnExtent(*m_pPeaks, x, g_dZoom, dHeight, &iTop, &iBottom))
            break;
        // Both ends belong to the highlight. With no playing subtitle both are -1, which no column
        // matches since x starts at 0.
        const bool bActive = m_dHighlightStart <= x && x <= m_dHighlightEnd;
        const QColor &full = bActive ? g_colorWaveActive : g_colorWave;
        const QColor &fade = bActive ? g_colorWaveActiveFade : g_colorWaveFade;
        const int ix = int(x);
        // Each half gets its own gradient because the wave may reach further on one side of the
        // centre than on the other; both are strongest at the centre and fade towards their tip.
        QLinearGradient down(ix, yc, ix, iBottom);
        down.setColorAt(0, full);
        down.setColorAt(1, fade);
        painter->setPen(QPen(QBrush(down), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(ix, yc, ix, iBottom);
        QLinearGradient up(ix, yc, ix, iTop);
        up.setColorAt(0, full);
        up.setColorAt(1, fade);
        painter->setPen(QPen(QBrush(up), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(ix, yc, ix, iTop);
    }
}

void AudioScene::ApplyZoom(double dNewZoom, bool bZoomIn)
{
    QPointF cursorPos;
    double t = 0; // the cursor's time stays where it is
    // The time must be taken before g_dZoom changes, since the same x stands for another time
    // afterwards.
    if (m_pCursor) {
        cursorPos = m_pCursor->pos();
        t = SecondsAt(cursorPos.x());
    }
    g_dZoom = dNewZoom;
    g_stProjectSetting.TimeScaleValue = g_dZoom;
    if (bZoomIn)
        SetWidth(SamplesWidth());
    else
        SetWidthAtLeastView();
    // Blocks and subtitles are paired by index; the shorter list sets the limit, so neither is
    // read past its end.
    const size_t n = std::min(g_vecTimeBlocks.size(), g_vecSrtList.size());
    for (size_t i = 0; i < n; ++i)
        g_vecTimeBlocks[i]->SetFromItem(g_vecSrtList[i]);
    if (m_pCursor)
        m_pCursor->setPos(SceneX(t), cursorPos.y());
    invalidate(sceneRect(), QGraphicsScene::AllLayers);
}

void AudioScene::slot_Zoomin()
{
    // The last step may be shorter: 2.48 would become 2.53 and is held to 2.5.
    double dZoom = g_dZoom + kZoomStep;
    if (dZoom > kZoomMax)
        dZoom = kZoomMax;
    ApplyZoom(dZoom, true);
}

void AudioScene::slot_Zoomout()
{
    double dZoom = g_dZoom - kZoomStep;
    if (dZoom < kZoomMin)
        dZoom = kZoomMin;
    ApplyZoom(dZoom, false);
}

void AudioScene::slot_noticePlayState(int, double dPos, double dStart, double dEnd)
{
    // The three positions are scene x values, not seconds. A negative dPos is ignored, and a
    // negative dStart means that no subtitle is playing.
    if (!IsPlayerRunning() || dPos < 0)
        return;
    if (m_pCursor)
        m_pCursor->setPos(dPos, SpinItem::kY);
    const double dHeight = sceneRect().height();
    // Only a different start counts as a new subtitle, so repeated signals within one subtitle
    // repaint nothing. The old band is built before the fields are overwritten, or its colour
    // would stay on the strip.
    if (dStart != m_dHighlightStart) {
        const QRectF oldBand(m_dHighlightStart, kRulerHeight, m_dHighlightEnd - m_dHighlightStart,
                             dHeight - kRulerHeight);
        m_dHighlightStart = dStart;
        m_dHighlightEnd = dEnd;
        const QRectF newBand(m_dHighlightStart, kRulerHeight, m_dHighlightEnd - m_dHighlightStart,
                             dHeight - kRulerHeight);
        // The view caches the background: both bands are drawn anew.
        invalidate(oldBand.normalized().adjusted(-1, 0, 1, 0), QGraphicsScene::BackgroundLayer);
        invalidate(newBand.normalized().adjusted(-1, 0, 1, 0), QGraphicsScene::BackgroundLayer);
    }
    QGraphicsView *pView = View();
    if (dStart >= 0 && pView) {
        QScrollBar *pBar = pView->horizontalScrollBar();
        const int s = pBar->value();
        const int w = pView->width();
        // Scrolls when the subtitle is not wholly visible, leaving 20 pixels before it. With an
        // 800 pixel view at 0, a subtitle from 760 to 900 moves the bar to 740. One wider than the
        // view is shown from its start.
        if (dEnd > s + w || dStart < s)
            pBar->setValue(int(std::floor(dStart - 20)));
    }
}

void AudioScene::slot_SliderposChanged(double d)
{
    const double x = SceneX(d);
    if (m_pCursor)
        m_pCursor->setPos(x, SpinItem::kY);
    QGraphicsView *pView = View();
    if (!pView || pView->width() <= 0)
        return;
    // Scrolls by whole pages rather than following the play-head: in a view 800 wide, x 1700 is
    // page 2, and the bar goes to twice its page step, held to its range.
    const int iPage = int(std::floor(x / pView->width()));
    QScrollBar *pBar = pView->horizontalScrollBar();
    const int iTarget = qBound(pBar->minimum(), pBar->pageStep() * iPage, pBar->maximum());
    // Compared with the page the view shows, not only with the last one
    // recorded: a new scene starts at its left end whatever page came before.
    if (iPage == g_iScrollPage && pBar->value() == iTarget)
        return;
    g_iScrollPage = iPage;
    pBar->setValue(iTarget);
}

void AudioScene::slot_NoticePausePos(double t, double)
{
    if (!IsPlayerRunning())
        return;
    if (t < 0)
        t = 0;
    // Takes seconds and converts them to scene x for slot_noticePlayState. The first match wins
    // and both ends count: with subtitles at 1 to 3 s and 3 to 5 s, a pause at 3 s marks the
    // first.
    for (size_t i = 0; i < g_vecSrtList.size(); ++i) {
        const double s = SrtTimeToSeconds(g_vecSrtList[i].stStart);
        const double e = SrtTimeToSeconds(g_vecSrtList[i].stEnd);
        if (s <= t && t <= e) {
            slot_noticePlayState(int(i), SceneX(t), SceneX(s), SceneX(e));
            return;
        }
    }
    // Between subtitles the -1 bounds clear the highlight and keep the view from scrolling.
    slot_noticePlayState(-1, SceneX(t), -1.0, -1.0);
}

void AudioScene::SeekFromRuler(double x)
{
    if (m_pCursor)
        m_pCursor->setPos(x, SpinItem::kY);
    const double E = SceneEnd();
    // Without samples E is 0 and the division is skipped. The player gets a share of the whole (x
    // 300 of 1200 is 0.25), the signal gets seconds.
    if (IsPlayerRunning() && E > 0) {
        PlayerSeekRatio(x / E);
        emit g_pSignalProxy->signal_SpinposChanged(SecondsAt(x));
    }
}

void AudioScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    // The scene can be wider than the sound, so a press beyond the last sample counts as one at
    // its end.
    const double x = std::min(std::max(pos.x(), sceneRect().left()), SceneEnd());
    if (pos.y() < kRulerHeight) {
        SeekFromRuler(x);
        m_bDragging = true;
    }
    QGraphicsScene::mousePressEvent(event);
}

void AudioScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The height is checked only at the press, so a drag goes on seeking when the pointer slips
    // out of the ruler.
    if (m_bDragging) {
        const double x = std::min(std::max(event->scenePos().x(), sceneRect().left()), SceneEnd());
        SeekFromRuler(x);
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void AudioScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_bDragging = false;
    QGraphicsScene::mouseReleaseEvent(event);
}

void AudioScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    QGraphicsScene::wheelEvent(event);
}
