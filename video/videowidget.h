// The player panel of the editor window: the video area (the empty-state drop
// target until a media file is chosen), the line of the subtitle being played
// and the control bar (play/pause, times, seek bar, mute, volume). It runs the
// player on its own PlayThread, turns the player's events into queued hub
// signals, keeps the waveform and the subtitle table in step with playback and
// resumes an opened project at its saved position. It is the only Qt code that
// talks to the player library.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>

class QTimer;
class PlayThread;

namespace Ui {
class VideoWidget;
}

class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget *parent = nullptr);
    // Asks a running player to quit and waits for it, with a bound.
    ~VideoWidget() override;

    // The handler of the player's events, on the player's threads: it only
    // reads atomics and emits queued signals. The end of a player that was
    // asked to quit (PlayerRequestQuit: the editor's close) returns to the
    // start window; an end that nobody asked for (a file the player cannot
    // open) leaves the editor open, stops the play state and tells the user.
    int PlayCallback(int iEvent, void *pData, void *pUser);

    // Asks the running player to quit (the editor's close): its end then
    // returns to the start window. -1 when no player runs; nothing will be
    // reported then, so the caller returns to the start window itself.
    static int RequestQuit();

    // How long the destructor waits for a player to end (ms).
    static const int kQuitWaitMs = 3000;

public slots:
    void slot_clickPlaySwitchButton();
    void slot_clickMuteSwitchButton();
    void slot_SliderMoved(int i);
    void slot_Sliderclicked(int i);
    void slot_CallBackPlayPos(double t, double duration);
    void slot_SelectMediafile(QString strFile);
    void slot_noticeloadproject();
    void slot_noticeSpaceButton();
    void slot_SpinposChanged(double d);
    void slot_NoticePausePos(double t, double dTotal);
    void slot_noticePlayvolumeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void StartPlayer();
    void ShowPlayIcon(bool bPlaying);
    void SliderSeek(int i, bool bClick);
    void PlayerOpened(double dDuration);
    void PlayerEndedUnasked();
    void CheckResumePicture();
    void FinishResume();

    Ui::VideoWidget *ui;
    bool m_bMuted = false;
    PlayThread *m_pPlayThread = nullptr; // owned; deleted only once finished

    // A project resume: the player opens paused at the saved position; once
    // its picture there is shown the resume ends.
    enum ResumeStage { ResumeNone, ResumeOpening, ResumeShowing };
    ResumeStage m_eResume = ResumeNone;
    int m_iResumeSerial = 0;      // tells a late patience timer from the current resume
    double m_dResumeTarget = 0.0; // the saved position (s)
    QTimer *m_pResumeTimer = nullptr; // looks for the picture while ResumeShowing
    QElapsedTimer m_resumeClock;      // since the player opened
    // Read by PlayCallback on the player's threads.
    std::atomic<bool> m_bLoading{false}; // g_bLoadingProject as this panel set it
    std::atomic<bool> m_bClosing{false}; // the destructor has begun
};

// The PlayEventCallback given to the player: calls PlayCallback of the panel
// given as user pointer while that panel exists.
int ForwardPlayEvent(int iEvent, void *pData, void *pUser);
