/*
 * Hosts the waveform strip and fills it for the current media: each edit start replaces the scene,
 * adds one block per subtitle and a play-head, then shows a cached peak table or has a worker
 * convert and read the WAV. The worker's result returns through the application's event queue to
 * WaveReady, which accepts it if its load number is still current. g_vecTimeBlocks runs parallel
 * to g_vecSrtList but owns nothing: the scene owns the blocks, so the list must be cleared
 * whenever their scene is deleted.
 */
#include "editor/audiowavewidget.h"
#include "ui_audiowavewidget.h"

#include "core/globals.h"
#include "audio/wavfile.h"
#include "core/mediatowav.h"
#include "core/workfolder.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "editor/audioscene.h"
#include "editor/myitem.h"
#include "editor/spinitem.h"
#include "editor/wavepeaks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>

AudioWaveWidget::AudioWaveWidget(QWidget *parent) : QWidget(parent), ui(new Ui::AudioWaveWidget)
{
    ui->setupUi(this);
    // Blocks listed by an earlier strip are never touched from here on.
    g_vecTimeBlocks.clear();

    m_pScene = new AudioScene(ui->graphicsView);
    g_iWaveViewHeight = ui->graphicsView->height();
    m_pScene->setSceneRect(0, 0, 2000, g_iWaveViewHeight);
    m_pScene->setBackgroundBrush(QColor("#2c2c2c"));
    CreatePlayCursor();
    ui->graphicsView->setScene(m_pScene);
    ui->graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The painted background is kept between repaints, so a change to the wave or highlight shows
    // once the scene invalidates its background layer.
    ui->graphicsView->setCacheMode(QGraphicsView::CacheBackground);

    m_pBusyLabel = new QLabel(QStringLiteral("正在准备波形..."), ui->graphicsView->viewport());
    m_pBusyLabel->setObjectName(QStringLiteral("label_waveBusy"));
    m_pBusyLabel->setAlignment(Qt::AlignCenter);
    m_pBusyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pBusyLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font: 14px \"Microsoft YaHei\";"
                                               "background: rgba(0, 0, 0, 90);"));
    m_pBusyLabel->hide();

    connect(g_pSignalProxy, SIGNAL(signal_StartEditSrt()), this, SLOT(slot_loadWavfile()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeUpdateWaveItem(int)), this, SLOT(slot_noticeUpdateWaveItem(int)));
    connect(g_pSignalProxy, SIGNAL(signal_updateTimeBlock()), this, SLOT(slot_updateTimeBlock()));
}

AudioWaveWidget::~AudioWaveWidget()
{
    // Has to come before the scene is deleted, as it asks the first block for its scene.
    ReleaseBlocks();
    delete m_pScene;
    delete ui;
}

GraphicWidget *AudioWaveWidget::View() const
{
    return ui->graphicsView;
}

void AudioWaveWidget::ReleaseBlocks()
{
    // CreateTimeBlocks fills the list from a single scene, so the first block speaks for all. A
    // list that another strip has filled since is left alone.
    if (!g_vecTimeBlocks.empty() && g_vecTimeBlocks.front()->scene() == m_pScene)
        g_vecTimeBlocks.clear();
}

void AudioWaveWidget::SetBusy(bool bBusy)
{
    m_bPreparing = bBusy;
    // A view that is not interactive passes no mouse input to its scene, so blocks and ruler
    // cannot be used until the wave is ready.
    ui->graphicsView->setInteractive(!bBusy);
    if (bBusy) {
        ui->graphicsView->viewport()->setCursor(Qt::BusyCursor);
        m_pBusyLabel->setGeometry(ui->graphicsView->viewport()->rect());
        m_pBusyLabel->show();
        m_pBusyLabel->raise();
    } else {
        ui->graphicsView->viewport()->unsetCursor();
        m_pBusyLabel->hide();
    }
}

void AudioWaveWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The busy notice keeps covering the view.
    if (m_pBusyLabel->isVisible())
        m_pBusyLabel->setGeometry(ui->graphicsView->viewport()->rect());
}

void AudioWaveWidget::slot_loadWavfile()
{
    // Raised before any early return, so a worker still busy with the previous media is outdated
    // even when no new load follows.
    ++m_iLoad;
    if (m_pScene) {
        g_vecTimeBlocks.clear(); // its entries die with the scene
        delete m_pScene;
        m_pScene = nullptr;
        m_pCursor = nullptr;
    }
    // The previous load may have left the strip busy, and its late result will be dropped without
    // ending that state.
    SetBusy(false);
    GraphicWidget *pView = ui->graphicsView;
    m_pScene = new AudioScene(pView);
    g_iWaveViewHeight = pView->height();
    m_pScene->setSceneRect(0, 0, pView->width(), pView->height());
    m_pScene->setBackgroundBrush(QColor("#3a3c55"));
    pView->setScene(m_pScene);

    const QString strMedia = g_strMediaFile;
    // Without a media file the new scene stays empty, with neither blocks nor play-head.
    if (strMedia.isEmpty() || !QFileInfo(strMedia).isFile())
        return;

    // Only the header is read here; the samples are read once, below.
    const bool bMediaIsWav = IsServiceWav(strMedia);
    const QString strWav = bMediaIsWav ? strMedia : WorkWavFilePath(strMedia);
    g_strWavFile = strWav;

    // Placed before the wave is available, so the subtitles are already visible during a long
    // conversion.
    CreateTimeBlocks();
    CreatePlayCursor();

    if (std::shared_ptr<const WavePeaks> pCached = WavePeaks::Cached(strWav)) {
        m_pScene->SetPeaks(pCached);
        return;
    }

    // Converting a film's sound takes a while, reading a long WAV too: both
    // run on a worker. A result for a scene that was replaced meanwhile is
    // dropped.
    SetBusy(true);
    const quint64 iLoad = m_iLoad;
    const QPointer<AudioWaveWidget> pSelf(this);
    // The worker gets copies of the paths and the load number and does not touch the widget, which
    // may be deleted while it runs.
    QThreadPool::globalInstance()->start([pSelf, iLoad, strMedia, strWav, bMediaIsWav]() {
        {
            // A later edit start for the same media waits for the conversion
            // under way and then finds its WAV, instead of making it twice.
            static QMutex s_convertMutex;
            QMutexLocker lock(&s_convertMutex);
            // Tested under the lock, because a load that waited here may find the WAV just made by
            // the one before it.
            if (!bMediaIsWav && !IsServiceWav(strWav))
                ConvertMediaToWav(strMedia, strWav);
        }
        std::shared_ptr<const WavePeaks> pPeaks = WavePeaks::Load(strWav);
        QCoreApplication *pApp = QCoreApplication::instance();
        if (!pApp)
            return;
        // Queued to the application object, so the inner function runs on its thread, where
        // widgets live; testing pSelf there cannot race with the widget's deletion.
        QMetaObject::invokeMethod(
            pApp,
            [pSelf, iLoad, pPeaks]() {
                if (pSelf)
                    pSelf->WaveReady(iLoad, pPeaks);
            },
            Qt::QueuedConnection);
    });
}

void AudioWaveWidget::WaveReady(quint64 iLoad, std::shared_ptr<const WavePeaks> pPeaks)
{
    // If load 3 finishes after load 4 has begun, its result is ignored and the busy notice stays
    // for load 4.
    if (iLoad != m_iLoad || !m_pScene)
        return;
    SetBusy(false);
    // A null table means the WAV could not be read: the notice goes and the blocks remain without
    // a wave.
    if (pPeaks)
        m_pScene->SetPeaks(std::move(pPeaks));
}

void AudioWaveWidget::CreateTimeBlocks()
{
    // Unlists without deleting, so callers must already have disposed of the old blocks. m_pScene
    // must be set, as it takes ownership of each new one.
    g_vecTimeBlocks.clear();
    g_vecTimeBlocks.reserve(g_vecSrtList.size());
    for (size_t j = 0; j < g_vecSrtList.size(); ++j) {
        MyItem *pItem = new MyItem(g_vecSrtList[j]);
        pItem->SetIndex(int(j));
        m_pScene->addItem(pItem);
        g_vecTimeBlocks.push_back(pItem);
    }
}

void AudioWaveWidget::slot_updateTimeBlock()
{
    for (MyItem *pItem : g_vecTimeBlocks) {
        // Blocks of another strip's scene are only unlisted.
        if (pItem->scene() == m_pScene) {
            // Removing an item hands its ownership back to the caller, hence the delete that
            // follows.
            m_pScene->removeItem(pItem);
            delete pItem;
        }
    }
    g_vecTimeBlocks.clear();
    CreateTimeBlocks();
}

void AudioWaveWidget::slot_noticeUpdateWaveItem(int i)
{
    // Both lists are checked because subtitles may have been added or removed before the blocks
    // are rebuilt.
    if (i < 0 || size_t(i) >= g_vecTimeBlocks.size() || size_t(i) >= g_vecSrtList.size())
        return;
    g_vecTimeBlocks[size_t(i)]->SetFromItem(g_vecSrtList[size_t(i)]);
}

void AudioWaveWidget::CreatePlayCursor()
{
    // Each scene needs a new play-head, since the former one was deleted with its scene.
    m_pCursor = new SpinItem;
    m_pScene->SetCursorItem(m_pCursor);
    m_pScene->addItem(m_pCursor);
    m_pCursor->setPos(0, SpinItem::kY);
}
