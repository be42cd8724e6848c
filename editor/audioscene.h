// The graphics scene of the editor's waveform strip: paints the time ruler
// and the wave of the current WAV as its background, keeps the play-head at
// the playing time, marks the columns of the playing subtitle, zooms the
// time axis and turns presses and drags in the ruler into player seeks.
// The time blocks (MyItem) and the play-head (SpinItem) are its items.
#pragma once

#include <QGraphicsScene>
#include <QPointer>

#include <memory>

class QGraphicsItem;
class QGraphicsView;
class WavePeaks;

class AudioScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // The parent is the strip's view; the scene reads its width and scrolls it.
    explicit AudioScene(QObject *parent = nullptr);

    // The play-head item; like every item of the scene it is deleted with it.
    void SetCursorItem(QGraphicsItem *pItem);
    // 0 on success, -1 when the file is not a readable 16 kHz mono 16-bit WAV
    // (the scene then keeps no samples; the sample count, duration and scene
    // rectangle keep their values).
    int LoadWaveFile(const QString &strPath);
    int LoadWave(const QString &strPath);
    // Shows a table already built (LoadWave uses it with the file's table).
    void SetPeaks(std::shared_ptr<const WavePeaks> pPeaks);
    const WavePeaks *Peaks() const { return m_pPeaks.get(); }

    double HighlightStart() const { return m_dHighlightStart; }
    double HighlightEnd() const { return m_dHighlightEnd; }

    // The two layers of the background, each over the exposed rectangle.
    void DrawTimeRuler(QPainter *painter, const QRectF &rect);
    void DrawWave(QPainter *painter, const QRectF &rect);

public slots:
    void slot_noticePlayState(int iTag, double dPos, double dStart, double dEnd);
    void slot_SliderposChanged(double d);
    void slot_NoticePausePos(double t, double dTotal);
    void slot_Zoomin();
    void slot_Zoomout();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    QGraphicsView *View() const;
    double ViewWidth() const;
    // Scene width after a load or a zoom out: whole blocks times the zoom,
    // at least the view's width.
    void SetWidthAtLeastView();
    void SetWidth(double dWidth);
    // Re-lays every block at the new zoom, keeps the play-head's time.
    void ApplyZoom(double dNewZoom, bool bZoomIn);
    // A press or drag in the ruler at scene x: play-head there and, while the
    // player runs, a seek.
    void SeekFromRuler(double x);

    std::shared_ptr<const WavePeaks> m_pPeaks; // the loaded WAV's table; null without samples
    QGraphicsItem *m_pCursor = nullptr;        // owned by the scene
    double m_dHighlightStart = -1.0;           // scene x range of the playing subtitle
    double m_dHighlightEnd = -1.0;
    bool m_bDragging = false; // a press in the ruler is being dragged
};
