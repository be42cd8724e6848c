#include "video/videowidget.h"
#include "core/globals.h"
#include "core/project.h"
#include "core/scenescale.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "widgets/msgbox.h"
#include "ui_videowidget.h"
#include "video/customtoolbutton.h"
#include "video/playthread.h"
#include "video/videoplayercalls.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// The panels that exist: the player's events reach only these. Held while an
// event is handed to a panel, so a panel that has left the set gets no more.
std::mutex s_mtxPanels;
std::set<void *> s_livePanels;

// A project resume that sees no opened event within this time (a player that
// hangs while opening), or no picture at the saved position within the
// next (decoding from the key frame before it), ends anyway, so the editor's
// loading notice goes away.
const int kResumePatienceMs = 10000;
const int kResumePicturePatienceMs = 5000;
const int kResumePollMs = 20;
// A picture this far before the saved position is still the one there.
const double kResumeSlack = 0.1;

// Position reports stop 10 ms before the end and come every 30 ms: a position
// this close to the end is the end.
const double kEndMargin = 0.1;

const char *const kPauseIcon = "border-image: url(:/image/main/pause_normal.png)";
const char *const kPlayIcon = "border-image: url(:/image/main/play_normal.png)";
const char *const kMuteIcon = "border-image: url(:/image/main/mute_normal.png)";
const char *const kUnmuteIcon = "border-image: url(:/image/main/unmute_normal.png)";

// The first subtitle whose start <= t <= end, or -1.
int SubtitleAt(double t)
{
    for (size_t i = 0; i < g_vecSrtList.size(); ++i) {
        if (SrtTimeToSeconds(g_vecSrtList[i].stStart) <= t && t <= SrtTimeToSeconds(g_vecSrtList[i].stEnd))
            return (int)i;
    }
    return -1;
}

// The seek bar's value for t of dTotal seconds; 0 while the total is unknown.
int SliderValue(double t, double dTotal, double dOffset = 0.0)
{
    if (!(dTotal > 0.0) || !std::isfinite(t))
        return 0;
    return qBound(0, (int)((t / dTotal + dOffset) * 100.0), 100);
}

} // namespace

int ForwardPlayEvent(int iEvent, void *pData, void *pUser)
{
    std::lock_guard<std::mutex> lock(s_mtxPanels);
    if (!s_livePanels.count(pUser))
        return 0;
    return static_cast<VideoWidget *>(pUser)->PlayCallback(iEvent, pData, pUser);
}

VideoWidget::VideoWidget(QWidget *parent) : QWidget(parent), ui(new Ui::VideoWidget)
{
    SetPlayerRunning(false);
    ui->setupUi(this);

    connect(ui->toolButton_PlaySwitch, SIGNAL(clicked()), this, SLOT(slot_clickPlaySwitchButton()));
    connect(ui->toolButton_MuteSwitch, SIGNAL(clicked()), this, SLOT(slot_clickMuteSwitchButton()));
    connect(g_pSignalProxy, SIGNAL(signal_CallBackPlayPos(double, double)), this,
            SLOT(slot_CallBackPlayPos(double, double)));
    connect(ui->horizontalSlider, SIGNAL(sliderMoved(int)), this, SLOT(slot_SliderMoved(int)));
    connect(ui->horizontalSlider, SIGNAL(signal_click(int)), this, SLOT(slot_Sliderclicked(int)));
    connect(g_pSignalProxy, SIGNAL(signal_SelectMediafile(QString)), this, SLOT(slot_SelectMediafile(QString)));
    connect(g_pSignalProxy, SIGNAL(signal_SpinposChanged(double)), this, SLOT(slot_SpinposChanged(double)));
    connect(g_pSignalProxy, SIGNAL(signal_noticeSpaceButton()), this, SLOT(slot_noticeSpaceButton()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticePausePos(double, double)), this,
            SLOT(slot_NoticePausePos(double, double)));
    connect(ui->toolButton_Volume, SIGNAL(signal_noticePlayvolumeChanged()), this,
            SLOT(slot_noticePlayvolumeChanged()));
    QShortcut *pSpace = new QShortcut(QKeySequence(Qt::Key_Space), this);
    pSpace->setContext(Qt::WindowShortcut);
    connect(pSpace, SIGNAL(activated()), this, SLOT(slot_clickPlaySwitchButton()));
    connect(g_pSignalProxy, SIGNAL(signal_loadProject()), this, SLOT(slot_noticeloadproject()));
    // A drag ends with one more seek to where the handle was let go: a seek
    // asked for while the previous one is still pending can be dropped.
    connect(ui->horizontalSlider, &QSlider::sliderReleased, this, [this]() {
        if (IsPlayerRunning())
            PanelPlayer().SeekRatio(ui->horizontalSlider->value() / 100.0);
    });

    m_pResumeTimer = new QTimer(this);
    connect(m_pResumeTimer, &QTimer::timeout, this, &VideoWidget::CheckResumePicture);

    ui->label_video->hide();
    ui->toolButton_PlaySpeed->hide();
    ui->toolButton_Volume->setStyleSheet(CustomToolButton::IconStyle(3));
    PanelPlayer().SetVolume(64);
    g_iSavedVolume = 64;

    std::lock_guard<std::mutex> lock(s_mtxPanels);
    s_livePanels.insert(this);
}

VideoWidget::~VideoWidget()
{
    m_bClosing = true;
    {
        std::lock_guard<std::mutex> lock(s_mtxPanels);
        s_livePanels.erase(this);
    }
    if (m_pPlayThread) {
        // The quit request is repeated until the player takes it: the thread
        // may not have started the player yet.
        QElapsedTimer clock;
        clock.start();
        while (!m_pPlayThread->wait(20) && clock.elapsed() < kQuitWaitMs)
            PanelPlayer().RequestQuit();
        if (m_pPlayThread->isFinished()) {
            delete m_pPlayThread;
        } else {
            // Never destroyed while it runs: it deletes itself when it ends.
            qWarning("VideoWidget: the player did not end within %d ms", kQuitWaitMs);
            connect(m_pPlayThread, &QThread::finished, m_pPlayThread, &QObject::deleteLater);
        }
        m_pPlayThread = nullptr;
    }
    delete ui;
}

int VideoWidget::RequestQuit()
{
    return PanelPlayer().RequestQuit();
}

void VideoWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(51, 51, 51));
    painter.drawRect(rect());
    painter.end();
    QWidget::paintEvent(event);
}

void VideoWidget::ShowPlayIcon(bool bPlaying)
{
    ui->toolButton_PlaySwitch->setStyleSheet(QString::fromLatin1(bPlaying ? kPauseIcon : kPlayIcon));
}

void VideoWidget::slot_clickPlaySwitchButton()
{
    if (g_strMediaFile.isEmpty())
        return;
    if (IsPlayerRunning()) {
        PanelPlayer().TogglePause();
        if (IsPaused()) {
            ShowPlayIcon(true);
            SetPaused(false);
        } else {
            ShowPlayIcon(false);
            SetPaused(true);
        }
        return;
    }
    StartPlayer();
}

void VideoWidget::StartPlayer()
{
    if (m_pPlayThread) {
        // The last player has reported its end; its thread returns at once.
        if (!m_pPlayThread->wait(kQuitWaitMs))
            return;
        delete m_pPlayThread;
        m_pPlayThread = nullptr;
    }
    if (ui->label_video->isHidden()) {
        ui->fwidget->hide();
        ui->label_video->show();
    }
    // The window handed to the player has its final size.
    layout()->activate();
    g_stProjectSetting.TimeScaleValue = g_dZoom;
    SetPaused(false);
    ui->horizontalSlider->setValue(0);
    ShowPlayIcon(true);

    g_strPlayerMediaFile = g_strMediaFile;
    g_iPlayerWindowId = ui->label_video->SurfaceWindowId();
    const QSize size = ui->label_video->SurfaceSize();
    g_iPlayerWidth = size.width();
    g_iPlayerHeight = size.height();
    g_pPlayerOwner = this;
    m_pPlayThread = new PlayThread;
    m_pPlayThread->start(QThread::InheritPriority);
    emit g_pSignalProxy->signal_StartEditSrt();
    SetPlayerRunning(true);
}

int VideoWidget::PlayCallback(int iEvent, void *pData, void *)
{
    const double *pdData = static_cast<const double *>(pData);
    switch (iEvent) {
    case PlayEventPosition:
        if (!pdData)
            break;
        // While a project is resumed the player stands paused: nothing to pass on.
        if (!m_bLoading && IsPlayerRunning() && !IsPaused()) {
            emit g_pSignalProxy->signal_CallBackPlayPos(pdData[0], pdData[1]);
        }
        break;
    case PlayEventOpened:
        if (pdData) {
            const double dDuration = pdData[1];
            QMetaObject::invokeMethod(this, [this, dDuration]() { PlayerOpened(dDuration); }, Qt::QueuedConnection);
        }
        break;
    case PlayEventFinished:
        if (m_bClosing)
            break;
        if (PanelPlayer().QuitWasRequested())
            emit g_pSignalProxy->signal_ReturnFirstpage();
        else
            QMetaObject::invokeMethod(this, [this]() { PlayerEndedUnasked(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return 0;
}

void VideoWidget::PlayerOpened(double dDuration)
{
    // The duration is kept on the GUI thread only (the position reports bring
    // it too); an unknown duration is a large negative number.
    if (dDuration > 0.0)
        g_dDuration = dDuration;
    // The area may have been laid out anew while the player started.
    if (ui->label_video->IsSurface()) {
        const QSize size = ui->label_video->SurfaceSize();
        if (size != QSize(g_iPlayerWidth, g_iPlayerHeight))
            PanelPlayer().ResizeWindow(size.width(), size.height());
    }
    if (m_eResume != ResumeOpening)
        return;
    // The player shows the picture at the saved position, paused; the resume
    // ends when it is up.
    m_eResume = ResumeShowing;
    m_resumeClock.start();
    m_pResumeTimer->start(kResumePollMs);
}

void VideoWidget::CheckResumePicture()
{
    if (m_eResume != ResumeShowing) {
        m_pResumeTimer->stop();
        return;
    }
    _PlayerStats stats;
    PanelPlayer().GetStats(&stats);
    // Sound only, or a picture at the saved position (a picture shown before
    // the player got there is earlier; positions count from the container's
    // start, so a picture's own time is never less).
    const bool bShown = stats.iShowMode != 0 || (stats.iPicturesShown > 0 && std::isfinite(stats.dPosition) &&
                                                 stats.dPosition >= m_dResumeTarget - kResumeSlack);
    if (bShown || m_resumeClock.elapsed() > kResumePicturePatienceMs) {
        m_pResumeTimer->stop();
        FinishResume();
    }
}

void VideoWidget::PlayerEndedUnasked()
{
    SetPlayerRunning(false);
    SetPaused(false);
    ShowPlayIcon(false);
    if (m_eResume != ResumeNone)
        FinishResume();
    // Opened over the editor's window, not the panel: the panel's own colours
    // would be the box's too.
    MsgBox::ShowNotice(QStringLiteral("无法播放该文件!"), window());
}

void VideoWidget::slot_CallBackPlayPos(double t, double duration)
{
    if (!IsPlayerRunning())
        return;
    if (t < 0.0)
        t = 0.0;
    if (duration > 0.0)
        g_dDuration = duration;
    if (!IsPaused() && duration > 0.0 && ((int)t == (int)duration || t >= duration - kEndMargin)) {
        PanelPlayer().TogglePause();
        SetPaused(true);
        ShowPlayIcon(false);
        t = duration;
    }
    const int iRow = SubtitleAt(t);
    double dStart = -1.0;
    double dEnd = -1.0;
    if (iRow >= 0) {
        dStart = SceneX(SrtTimeToSeconds(g_vecSrtList[iRow].stStart));
        dEnd = SceneX(SrtTimeToSeconds(g_vecSrtList[iRow].stEnd));
    }
    emit g_pSignalProxy->signal_noticePlayState(iRow, SceneX(t), dStart, dEnd);

    ui->label_Time1->setText(SecondsToSrtString(t));
    ui->label_Time2->setText(SecondsToSrtString(duration));
    g_stProjectSetting.CurrentPlayPos = t;
    g_stProjectSetting.TotalTime = duration;

    const int iValue = SliderValue(t, duration);
    if (!ui->horizontalSlider->isSliderDown() && iValue != ui->horizontalSlider->value())
        ui->horizontalSlider->setValue(iValue);

    const QString strText = iRow >= 0 ? AnsiToUnicode(g_vecSrtList[iRow].strText) : QString();
    ui->label_Srt->setText(
        ui->label_Srt->fontMetrics().elidedText(strText, Qt::ElideMiddle, ui->label_Srt->width()));
}

void VideoWidget::SliderSeek(int i, bool bClick)
{
    ui->horizontalSlider->setValue(i);
    const double dFraction = i / 100.0;
    if (!g_strWavFile.isEmpty()) {
        g_stProjectSetting.CurrentPlayPos = dFraction * g_dDuration;
        ui->label_Time1->setText(SecondsToSrtString(g_stProjectSetting.CurrentPlayPos));
        if (bClick)
            ui->label_Time2->setText(SecondsToSrtString(g_dDuration));
    } else {
        ui->label_Time1->setText(QStringLiteral("00:00:00,000"));
        ui->label_Time2->setText(QStringLiteral("00:00:00,000"));
    }
    if ((bClick || ui->horizontalSlider->isSliderDown()) && IsPlayerRunning()) {
        g_stProjectSetting.CurrentPlayPos = dFraction * g_dDuration;
        emit g_pSignalProxy->signal_SliderposChanged(g_stProjectSetting.CurrentPlayPos);
        PanelPlayer().SeekRatio(dFraction);
    }
}

void VideoWidget::slot_SliderMoved(int i)
{
    SliderSeek(i, false);
}

void VideoWidget::slot_Sliderclicked(int i)
{
    SliderSeek(i, true);
}

void VideoWidget::slot_SelectMediafile(QString strFile)
{
    g_strMediaFile = strFile;
    ui->fwidget->hide();
    ui->label_video->show();
}

void VideoWidget::slot_noticeloadproject()
{
    g_bLoadingProject = true;
    m_bLoading = true;
    SetPaused(false);
    SetPlayerRunning(false);
    g_dDuration = g_stProjectSetting.TotalTime;
    m_eResume = ResumeOpening;
    const int iSerial = ++m_iResumeSerial;
    // The player opens paused at the saved position and shows the picture
    // there: nothing plays on and no sound is heard until Play.
    m_dResumeTarget = std::max(0.0, g_stProjectSetting.CurrentPlayPos);
    if (!g_strMediaFile.isEmpty())
        PanelPlayer().StartPausedAt(m_dResumeTarget);
    slot_clickPlaySwitchButton();
    if (!IsPlayerRunning()) {
        // No media to play, or no player could start: nothing to wait for.
        PanelPlayer().StartPausedAt(-1.0);
        FinishResume();
        return;
    }
    SetPaused(true);
    ShowPlayIcon(false);
    QTimer::singleShot(kResumePatienceMs, this, [this, iSerial]() {
        if (m_eResume == ResumeOpening && m_iResumeSerial == iSerial)
            FinishResume();
    });
}

// The end of a project resume: the position shown, the editor's loading
// notice hidden.
void VideoWidget::FinishResume()
{
    m_eResume = ResumeNone;
    m_pResumeTimer->stop();
    emit g_pSignalProxy->signal_NoticePausePos(g_stProjectSetting.CurrentPlayPos, g_dDuration);
    g_bLoadingProject = false;
    m_bLoading = false;
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(false);
}

void VideoWidget::slot_noticeSpaceButton()
{
    slot_clickPlaySwitchButton();
}

void VideoWidget::slot_SpinposChanged(double d)
{
    g_stProjectSetting.CurrentPlayPos = d;
    ui->horizontalSlider->setValue(SliderValue(d, g_dDuration));
    ui->label_Time1->setText(SecondsToSrtString(d));
}

void VideoWidget::slot_NoticePausePos(double t, double dTotal)
{
    ui->horizontalSlider->setValue(SliderValue(t, dTotal, 0.005));
    ui->label_Time1->setText(SecondsToSrtString(t));
    ui->label_Time2->setText(SecondsToSrtString(dTotal));
}

void VideoWidget::slot_clickMuteSwitchButton()
{
    m_bMuted = !m_bMuted;
    if (m_bMuted) {
        PanelPlayer().SetVolume(0);
        ui->toolButton_MuteSwitch->setStyleSheet(QString::fromLatin1(kMuteIcon));
    } else {
        PanelPlayer().SetVolume(g_iSavedVolume);
        ui->toolButton_MuteSwitch->setStyleSheet(QString::fromLatin1(kUnmuteIcon));
    }
}

void VideoWidget::slot_noticePlayvolumeChanged()
{
    if (m_bMuted)
        slot_clickMuteSwitchButton();
}
