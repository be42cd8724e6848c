// The waveform strip of the editor: a view of the current AudioScene with one
// time block per subtitle and the play-head. A new scene is built on every
// edit start; the WAV it shows is made (when the media is not one already)
// and read on a worker thread while the strip shows that it is busy.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AudioWaveWidget;
}

class AudioScene;
class GraphicWidget;
class QLabel;
class SpinItem;
class WavePeaks;

class AudioWaveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AudioWaveWidget(QWidget *parent = nullptr);
    ~AudioWaveWidget() override;

    // One block per subtitle of g_vecSrtList, listed in g_vecTimeBlocks.
    void CreateTimeBlocks();
    void CreatePlayCursor();

    AudioScene *Scene() const { return m_pScene; }
    SpinItem *PlayCursor() const { return m_pCursor; }
    GraphicWidget *View() const;
    // True while the current scene's WAV is being converted or read.
    bool IsPreparingWave() const { return m_bPreparing; }

public slots:
    void slot_loadWavfile();
    void slot_noticeUpdateWaveItem(int i);
    void slot_updateTimeBlock();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Empties g_vecTimeBlocks when it lists this strip's blocks.
    void ReleaseBlocks();
    void SetBusy(bool bBusy);
    // The worker's result for the scene of load number iLoad.
    void WaveReady(quint64 iLoad, std::shared_ptr<const WavePeaks> pPeaks);

    Ui::AudioWaveWidget *ui;
    AudioScene *m_pScene = nullptr; // owned; replaced on every WAV load
    SpinItem *m_pCursor = nullptr;  // the last play-head created (owned by its scene)
    QLabel *m_pBusyLabel = nullptr;
    quint64 m_iLoad = 0;            // number of the current scene's load
    bool m_bPreparing = false;
};
