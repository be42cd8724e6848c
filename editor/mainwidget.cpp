/*
 * Puts the editor window together and runs what covers it: the floating tool bar, the dialogs and
 * the overlay with the job's progress panel. The title bar's commands arrive through the hub; the
 * slots check what a job needs, ask before existing subtitles are replaced, and go on to StartJob.
 * That hides the tool bar, shows the overlay and sets g_bTaskRunning, which makes the title bar
 * refuse commands. After an error the overlay gets a close button, and closing it undoes all
 * three. Opening a project borrows the same overlay for its message.
 */
#include "editor/mainwidget.h"

#include "ui_mainwidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/usersession.h"
#include "core/dialogplacer.h"
#include "core/windowplacement.h"
#include "editor/bottomtoolwidget.h"
#include "editor/margintimeadjustwidget.h"
#include "editor/removeoverlaywidget.h"
#include "jobs/srtprogresswidget.h"
#include "editor/maincontentwidget.h"
#include "editor/mainstatuswidget.h"
#include "editor/maintitlewidget.h"
#include "widgets/msgbox.h"
#include "widgets/screengeometry.h"
#include "widgets/qlightboxwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The size at start and after a return from maximised; PlaceBottomToolWidget also relies on it.
const int kNormalWidth = 1280;
const int kNormalHeight = 720;

// Gives 0 when the user refuses; the callers compare with exactly that.
int AskToReplace(const QString &strMessage)
{
    MsgBox box(nullptr);
    box.setFixedSize(562, 170);
    box.SetTitle(QStringLiteral("请确认操作"));
    box.SetTip(strMessage);
    box.SetOkText(QStringLiteral("确认"));
    box.SetCancelText(QStringLiteral("取消"));
    return box.exec();
}

void Notice(QWidget *pParent, const QString &strText)
{
    MsgBox::ShowNotice(strText, pParent);
}

} // namespace

MainWidget::MainWidget(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      ui(new Ui::MainWidget)
{
    m_bMaximised = false;
    ui->setupUi(this);
    resize(kNormalWidth, kNormalHeight);
    DialogPlacer::Install(); // the file pickers open in the middle of the window
    // Closing deletes the window, so it has to be created with new, and no pointer to it may be
    // used after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);

    // Created without a parent like the panels below; the layouts make them children of this
    // window or its container, which then deletes them.
    m_pTitleWidget = new MainTitleWidget(nullptr);
    connect(m_pTitleWidget, SIGNAL(signal_Maxnormal(bool)), this, SLOT(slot_Maxnormal(bool)));

    m_pContainer = new QWidget(nullptr);
    m_pContentWidget = new MainContentWidget(nullptr);
    m_pStatusWidget = new MainStatusWidget(nullptr);

    auto *pContainerLayout = new QVBoxLayout;
    pContainerLayout->addWidget(m_pContentWidget);
    pContainerLayout->addWidget(m_pStatusWidget, 0);
    pContainerLayout->setContentsMargins(0, 0, 0, 0);
    pContainerLayout->setSpacing(0);
    m_pContainer->setLayout(pContainerLayout);

    m_pLayout = new QVBoxLayout;
    m_pLayout->addWidget(m_pTitleWidget);
    m_pLayout->addWidget(m_pContainer, 1);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    setLayout(m_pLayout);

    connect(g_pSignalProxy, SIGNAL(signal_NoticeAutoalignment()), this, SLOT(slot_NoticeAutoalignment()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeVoiceRecognition()), this, SLOT(slot_NoticeVoiceRecognition()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowProcessOverlayWidget()), this,
            SLOT(slot_NoticeShowProcessOverlayWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowMargintimeAdjustWidget()), this,
            SLOT(slot_NoticeShowMargintimeAdjustWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeShowBottomtoolWidget()), this,
            SLOT(slot_noticeShowBottomtoolWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeGenerateSrtError()), this, SLOT(slot_noticeGenerateSrtError()));

    m_pBottomToolWidget = new BottomToolWidget(this);
    // Needs the height of the status bar, so it runs after that has been created and laid out.
    PlaceBottomToolWidget();
    m_pBottomToolWidget->show();
    m_pTitleWidget->SetBottomToolWidget(m_pBottomToolWidget);

    // A child of the container, not of the window, so the title bar stays uncovered and clickable
    // during a job. That is why its commands test g_bTaskRunning.
    m_pLightBox = new QLightBoxWidget(m_pContainer, false);
    m_pSrtProgressWidget = new SrtProgressWidget(nullptr);

    auto *pGrid = new QGridLayout;
    pGrid->setContentsMargins(20, 0, 30, 0);
    m_pCloseLightBoxButton = new QToolButton(nullptr);
    m_pCloseLightBoxButton->setFixedSize(40, 49);
    m_pCloseLightBoxButton->setStyleSheet(QStringLiteral(
        "QToolButton{border-image:url(:/image/bottom/close_normal.png);}"
        "QToolButton:hover{border-image:url(:/image/bottom/close_hover.png);}"
        "QToolButton:pressed{border-image:url(:/image/bottom/close_normal.png);}"));
    connect(m_pCloseLightBoxButton, SIGNAL(clicked()), this, SLOT(slot_closeLightBox()));
    // Row 2 stays empty but stretches like row 1, which holds the panel and the close button in
    // the upper part of the overlay.
    pGrid->setRowStretch(0, 0);
    pGrid->setRowStretch(1, 1);
    pGrid->setRowStretch(2, 1);
    pGrid->setColumnStretch(0, 0);
    pGrid->setColumnStretch(1, 1);
    pGrid->setColumnStretch(2, 0);
    pGrid->addWidget(m_pSrtProgressWidget, 1, 1);
    pGrid->addWidget(m_pCloseLightBoxButton, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    m_pLightBox->setLayout(pGrid);

    connect(g_pSignalProxy, SIGNAL(signal_noticeShowLoadProjectLayer(bool)), this,
            SLOT(slot_noticeShowLoadProjectLayer(bool)));
}

MainWidget::~MainWidget()
{
    // Dialogs still open go with the editor they were opened for.
    delete m_pRemoveOverlayWidget;
    delete m_pMarginTimeAdjustWidget;
    delete ui;
}

void MainWidget::PlaceBottomToolWidget()
{
    const QRect r = g_rectScreen;
    const int w = m_pBottomToolWidget->width();
    const int h = m_pBottomToolWidget->height();
    const int s = m_pStatusWidget->height();
    // Works from the screen, taking the window to be centred there. On a 1920 x 1080 screen at 0,0
    // the window spans 320 to 1600 and 180 to 900, so the tool bar's right edge falls on 1600 and
    // its lower edge 20 pixels above the status bar.
    m_pBottomToolWidget->move(int(r.x() + (r.width() - kNormalWidth) * 0.5 + width() - w),
                              int(r.y() + (r.height() - kNormalHeight) * 0.5 + height() - h - s - 20));
}

// The kind of event is not looked at. An editor that fills the screen passes the test as well,
// because slot_Maxnormal sets the geometry and not the window state.
void MainWidget::changeEvent(QEvent *)
{
    // Growing by one pixel and shrinking back runs the layouts again after a
    // change of state, and the window is repainted.
    if (windowState() == Qt::WindowNoState) {
        const QSize size = this->size();
        resize(size.width() + 1, size.height() + 1);
        resize(size);
        update();
    }
}

void MainWidget::closeEvent(QCloseEvent *event)
{
    // A spontaneous close comes from the window system, such as Alt+F4, and takes the path of the
    // close button. The program's own close() is not spontaneous and goes through without
    // questions.
    if (event->spontaneous()) {
        // The start window closes the editor once the questions have been
        // answered (or not at all when the user keeps it open).
        event->ignore();
        m_pTitleWidget->slot_clickCloseButton();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWidget::slot_Maxnormal(bool)
{
    // The middle of the window picks the screen, so a window dragged mostly onto a second monitor
    // fills that one.
    const QRect a = AvailableGeometryAt(QPoint(x() + width() / 2, y() + height() / 2));
    if (m_bMaximised) {
        // Returns to the centre of the screen, not to the earlier place: 1920 x 1040 available at
        // 0,0 gives x = 320 and y = 160.
        move(a.x() + (a.width() - kNormalWidth) / 2, a.y() + (a.height() - kNormalHeight) / 2);
        resize(kNormalWidth, kNormalHeight);
        m_bMaximised = false;
    } else {
        setGeometry(a.x(), a.y() - 1, a.width(), a.height());
        m_bMaximised = true;
    }
    // Done last, since it needs the new position and size. The window has no frame, so x() +
    // width() is its right edge.
    m_pBottomToolWidget->move(x() + width() - m_pBottomToolWidget->width(),
                              y() + height() - m_pBottomToolWidget->height() - m_pStatusWidget->height() - 20);
}

void MainWidget::slot_NoticeAutoalignment()
{
    // Login, media and text are checked in this order, and the first one missing ends the command.
    if (!UserSession::Instance()->IsLogin()) {
        emit g_pSignalProxy->signal_noticeShowLoginWidget();
        return;
    }
    if (g_strMediaFile.isEmpty()) {
        Notice(this, QStringLiteral("请先选择媒体文件！"));
        return;
    }
    if (g_strTextFile.isEmpty()) {
        Notice(this, QStringLiteral("请先选择文本文件！"));
        return;
    }
    bool bTimed = false;
    for (const _SrtItem &item : g_vecSrtList) {
        // Looks at the start times alone and drops the fraction, so a start at 0.8 seconds does
        // not count as timed.
        if (int(SrtTimeToSeconds(item.stStart)) > 0) {
            bTimed = true;
            break;
        }
    }
    // An untimed list has no timing to lose, so the job starts without a question.
    if (bTimed &&
        AskToReplace(QStringLiteral("当前字幕已有时间轴信息，再次执行自动对齐，会清除现有时间轴数据，并应用服务器传回的新数据，"
                                    "是否继续?")) == 0)
        return;
    StartJob(false);
}

void MainWidget::slot_NoticeVoiceRecognition()
{
    if (!UserSession::Instance()->IsLogin()) {
        emit g_pSignalProxy->signal_noticeShowLoginWidget();
        return;
    }
    if (g_strMediaFile.isEmpty()) {
        Notice(nullptr, QStringLiteral("请先选择媒体文件！"));
        return;
    }
    // Recognition replaces the text too, so a single row, timed or not, is enough to ask. No text
    // file is required here.
    if (!g_vecSrtList.empty() &&
        AskToReplace(QStringLiteral("当前字幕已有字幕和时间轴信息，再次执行语音识别，会清除现有字幕稿和时间轴数据，"
                                    "并应用服务器传回的新数据，是否继续?")) == 0)
        return;
    StartJob(true);
}

void MainWidget::StartJob(bool bVoiceRecognition)
{
    m_pSrtProgressWidget->SetTipText(QString());
    // Set before the panel's StartJob, which gets no argument telling the two kinds of job apart.
    g_bVoiceRecognition = bVoiceRecognition;
    m_pBottomToolWidget->hide();
    // Hidden until signal_noticeGenerateSrtError arrives, so that the overlay cannot be dismissed
    // while the job is going well.
    m_pCloseLightBoxButton->hide();
    ShowLightBox();
    m_pSrtProgressWidget->StartJob();
    g_bTaskRunning = true;
}

void MainWidget::ShowLightBox()
{
    // The player draws into a native window of its own, which a plain child
    // widget cannot cover: the overlay gets a native window too, raised over
    // the player's whenever it is shown. A native window made for a widget
    // inside plain ancestors starts at its place relative to its own parent;
    // a move puts it where the widget is in the window.
    if (!m_pLightBox->testAttribute(Qt::WA_NativeWindow)) {
        // This and the next attribute must come before WA_NativeWindow; otherwise Qt would give
        // the siblings and ancestors native windows as well.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        m_pLightBox->setAttribute(Qt::WA_DontCreateNativeAncestors);
        m_pLightBox->setAttribute(Qt::WA_NativeWindow);
        // Moving to the place a widget already has does nothing, so it is first moved one pixel
        // away.
        m_pLightBox->move(0, 1);
        m_pLightBox->move(0, 0);
    }
    m_pLightBox->show();
    m_pLightBox->raise();
}

void MainWidget::slot_NoticeShowProcessOverlayWidget()
{
    m_pRemoveOverlayWidget = new RemoveOverlayWidget;
    CentreOnOpener(m_pRemoveOverlayWidget, this);
    m_pRemoveOverlayWidget->show();
}

void MainWidget::slot_NoticeShowMargintimeAdjustWidget()
{
    m_pMarginTimeAdjustWidget = new MarginTimeAdjustWidget;
    CentreOnOpener(m_pMarginTimeAdjustWidget, this);
    m_pMarginTimeAdjustWidget->show();
}

void MainWidget::slot_noticeShowBottomtoolWidget()
{
    m_pBottomToolWidget->show();
}

void MainWidget::slot_noticeGenerateSrtError()
{
    m_pCloseLightBoxButton->show();
}

void MainWidget::slot_closeLightBox()
{
    // Undoes StartJob after a failed job: the tool bar returns and the title bar accepts commands
    // again.
    m_pLightBox->hide();
    m_pBottomToolWidget->show();
    g_bTaskRunning = false;
}

void MainWidget::slot_noticeShowLoadProjectLayer(bool b)
{
    if (b) {
        m_pSrtProgressWidget->SetProgressBarHidden(true);
        m_pSrtProgressWidget->SetTipText(QStringLiteral("正在打开工程..."));
        ShowLightBox();
    } else {
        // Brings back the bar for the next job, because MainWidget::StartJob resets the text but
        // not the bar.
        m_pSrtProgressWidget->SetProgressBarHidden(false);
        m_pSrtProgressWidget->SetTipText(QString());
        m_pLightBox->hide();
    }
}
