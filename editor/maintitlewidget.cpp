/*
 * Turns clicks in the editor's title bar into file pickers, hub signals and window moves. Commands
 * that open, align or recognise stop at g_bTaskRunning and otherwise emit on g_pSignalProxy, whose
 * listeners do the work. Saving gathers the globals into g_stProjectSetting, writes the project
 * file, then brings the project list up to date. Closing asks its questions first, may save
 * through the same SaveProject, and then asks the player to quit or emits signal_ReturnFirstpage.
 * Login, logout and batch state arrive through the hub; the constructor reads their present values
 * itself, since signals sent before it ran were missed.
 */
#include "editor/maintitlewidget.h"

#include "core/globals.h"
#include "core/project.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/textcodec.h"
#include "core/usersession.h"
#include "core/windowplacement.h"
#include "core/xmloperate.h"
#include "editor/bottomtoolwidget.h"
#include "editor/srtsavewidget.h"
#include "widgets/infotipwidget.h"
#include "widgets/msgbox.h"
#include "widgets/titlebaraccount.h"
#include "video/videowidget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

namespace {

// The program's own file dialogs (not the desktop's), so that suffixes match
// without regard to case (".MP4" is a video) and every desktop shows the same.
QString PickOpenFile(QWidget *pParent, const QString &strCaption, const QString &strFilter)
{
    // Opens in the folder of the last pick. A cancelled dialog gives an empty string, which the
    // callers test before anything else.
    return QFileDialog::getOpenFileName(pParent, strCaption, g_strLastFolder, strFilter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString PickSaveFile(QWidget *pParent, const QString &strCaption, const QString &strDefault,
                     const QString &strFilter, const QString &strSuffix)
{
    QFileDialog dialog(pParent, strCaption, strDefault, strFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix: with "zvlx" set, "talk" comes back as "talk.zvlx".
    dialog.setDefaultSuffix(strSuffix);
    dialog.selectFile(strDefault);
    // Cancelling gives an empty string, as in PickOpenFile, so callers need one test for both.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void RememberFolder(const QString &strFile)
{
    // Keeps the folder without the file name: "/v/a/talk.mp4" leaves "/v/a". It goes to the
    // settings at once, not at exit.
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
}

// Tells a timed list from an untimed one. Casting to int cuts the fraction, so 0.9 seconds counts
// as 0 and 1.0 as 1: a list whose starts and ends all lie below one second is untimed, and so is
// an empty list.
bool HasTimeFromOneSecond(const SrtList &list)
{
    for (const _SrtItem &item : list) {
        if (int(SrtTimeToSeconds(item.stStart)) > 0 || int(SrtTimeToSeconds(item.stEnd)) > 0)
            return true;
    }
    return false;
}

} // namespace

MainTitleWidget::MainTitleWidget(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(54);

    m_pLogo = new QLabel(this);
    m_pLogo->setFixedSize(68, 41);
    m_pLogo->setPixmap(QPixmap(QStringLiteral(":/image/titlebar/logo1.png")));
    m_pGap = new QLabel(this);
    m_pGap->setFixedWidth(2);
    m_pGap->setStyleSheet(QStringLiteral("background-color:transparent"));
    m_pSeparator = new QLabel(this);
    m_pSeparator->setFixedSize(1, 22);
    m_pSeparator->setStyleSheet(QStringLiteral("background-color:rgb(57,86,110)"));

    m_pOpenMediaButton = MakeButton("openmedia", QStringLiteral("打开媒体文件"));
    m_pOpenSrtButton = MakeButton("opensrt", QStringLiteral("打开字幕文件"));
    m_pAutoalignButton = MakeButton("autoalign", QStringLiteral("自动对齐"));
    m_pVoiceRecogButton = MakeButton("voicerecog", QStringLiteral("语音识别"));
    m_pSaveProjectButton = MakeButton("saveproject", QStringLiteral("保存工程"));
    m_pExportButton = MakeButton("exportsubtitle", QStringLiteral("导出字幕"));
    m_pBacktaskButton = MakeButton("backtask", QString());
    m_pBacktaskButton->setFixedSize(32, 32);
    m_pPersonCenterButton = MakeButton("personcenter", QString());
    m_pPersonCenterButton->setFixedSize(32, 32);
    m_pUserNameLabel = new QLabel(this);
    m_pUserNameLabel->setFixedWidth(74);
    m_pUserNameLabel->setAlignment(Qt::AlignCenter);
    m_pUserNameLabel->setStyleSheet(
        QStringLiteral("color: rgb(83, 167, 222);font-size: 16px;font-family: Microsoft YaHei;"));
    m_pUserNameLabel->setProperty("name", QStringLiteral("username"));
    m_pLoginButton = MakeButton("login", QStringLiteral("登录"));
    m_pLoginButton->setFixedWidth(32);
    m_pRegButton = MakeButton("reg", QStringLiteral("注册"));
    m_pRegButton->setFixedWidth(32);
    m_pMinButton = MakeButton("min", QString());
    m_pRestoreButton = MakeButton("normal", QString());
    m_pMaxButton = MakeButton("max", QString());
    m_pCloseButton = MakeButton("close", QString());
    for (QToolButton *pButton : {m_pMinButton, m_pRestoreButton, m_pMaxButton, m_pCloseButton})
        pButton->setFixedSize(24, 24);

    auto *pLayout = new QHBoxLayout;
    pLayout->setSpacing(10);
    pLayout->addWidget(m_pLogo);
    pLayout->addWidget(m_pGap);
    pLayout->addWidget(m_pSeparator);
    for (QToolButton *pButton : {m_pOpenMediaButton, m_pOpenSrtButton, m_pAutoalignButton, m_pVoiceRecogButton,
                                 m_pSaveProjectButton, m_pExportButton})
        pLayout->addWidget(pButton);
    // The stretch takes the spare width, which keeps the commands at the left and the account and
    // window buttons at the right.
    pLayout->addStretch(1);
    pLayout->addWidget(m_pBacktaskButton);
    pLayout->addWidget(m_pPersonCenterButton);
    pLayout->addWidget(m_pUserNameLabel);
    for (QToolButton *pButton :
         {m_pLoginButton, m_pRegButton, m_pMinButton, m_pRestoreButton, m_pMaxButton, m_pCloseButton})
        pLayout->addWidget(pButton);
    setLayout(pLayout);

    // The bar starts in the normal state with the maximise button showing. showMaxNormal swaps the
    // two buttons and the flag together.
    m_bNormalSize = true;
    m_pRestoreButton->hide();

    // The user may have logged in before this bar existed, so the session is asked directly; later
    // changes come through the hub signals connected below.
    if (UserSession::Instance()->IsLogin()) {
        m_pLoginButton->hide();
        m_pRegButton->hide();
        ShowUserName(g_strUserName);
    } else {
        m_pUserNameLabel->setText(QString());
        m_pUserNameLabel->hide();
    }

    connect(m_pOpenMediaButton, SIGNAL(clicked()), this, SLOT(slot_clickOpenMediafileButton()));
    connect(m_pOpenSrtButton, SIGNAL(clicked()), this, SLOT(slot_clickOpenSrtfileButton()));
    connect(m_pAutoalignButton, SIGNAL(clicked()), this, SLOT(slot_clickAutoalignButton()));
    connect(m_pVoiceRecogButton, SIGNAL(clicked()), this, SLOT(slot_clickVoiceRecogButton()));
    connect(m_pSaveProjectButton, SIGNAL(clicked()), this, SLOT(slot_clickSaveprojectButton()));
    connect(m_pExportButton, SIGNAL(clicked()), this, SLOT(slot_clickExportsrtButton()));
    connect(m_pBacktaskButton, SIGNAL(clicked()), this, SLOT(slot_clickBacktaskButton()));
    connect(m_pPersonCenterButton, SIGNAL(clicked()), this, SLOT(slot_clickPersonCenterButton()));
    connect(m_pLoginButton, SIGNAL(clicked()), this, SLOT(slot_clickLoginButton()));
    connect(m_pRegButton, SIGNAL(clicked()), this, SLOT(slot_clickRegButton()));
    connect(m_pMinButton, SIGNAL(clicked()), this, SLOT(slot_showMin()));
    // Both buttons share one slot, because just one of them is visible at a time and m_bNormalSize
    // tells which way to go.
    connect(m_pRestoreButton, SIGNAL(clicked()), this, SLOT(showMaxNormal()));
    connect(m_pMaxButton, SIGNAL(clicked()), this, SLOT(showMaxNormal()));
    connect(m_pCloseButton, SIGNAL(clicked()), this, SLOT(slot_clickCloseButton()));

    m_pInfoTip = new InfoTipWidget(nullptr);
    m_pTipTimer = new QTimer(this);
    connect(m_pTipTimer, SIGNAL(timeout()), this, SLOT(slot_tipTimerout()));

    connect(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)), this, SLOT(slot_noticeLoginSuccess(QString)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeLogout()), this, SLOT(slot_NoticeLogout()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)), this, SLOT(slot_noticeBatchState(int)));
    // Applies the state that was set before the connection above; without this call the button
    // would wait for the next change.
    slot_noticeBatchState(g_iBatchState);

    auto *pSave = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    // Window context lets the shortcut work wherever the focus is in the editor's window, not just
    // on this bar.
    pSave->setContext(Qt::WindowShortcut);
    connect(pSave, SIGNAL(activated()), this, SLOT(slot_clickSaveprojectButton()));
    auto *pExport = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    pExport->setContext(Qt::WindowShortcut);
    connect(pExport, SIGNAL(activated()), this, SLOT(slot_clickExportsrtButton()));
}

MainTitleWidget::~MainTitleWidget()
{
    delete m_pInfoTip;
}

QToolButton *MainTitleWidget::MakeButton(const char *pszName, const QString &strCaption)
{
    auto *pButton = new QToolButton(this);
    pButton->setAutoRaise(true);
    // The name is a dynamic property rather than the objectName; Qt style sheets can select
    // widgets by such a property.
    pButton->setProperty("name", QString::fromLatin1(pszName));
    pButton->setText(strCaption);
    pButton->setCursor(Qt::PointingHandCursor);
    return pButton;
}

void MainTitleWidget::ShowUserName(const QString &strUserName)
{
    // Cuts the name to the label's fixed width with an ellipsis at the right; the tooltip keeps it
    // in full.
    m_pUserNameLabel->setText(
        QFontMetrics(m_pUserNameLabel->font()).elidedText(strUserName, Qt::ElideRight, m_pUserNameLabel->width()));
    m_pUserNameLabel->setToolTip(strUserName);
    m_pUserNameLabel->show();
}

void MainTitleWidget::Notice(QWidget *pParent, const QString &strText)
{
    MsgBox::ShowNotice(strText, pParent);
}

void MainTitleWidget::StartTipTimer(int iMilliseconds)
{
    // Starting a running timer begins its interval again, so a second save shortly after the first
    // gives the toast its full time.
    m_pTipTimer->start(iMilliseconds);
}

void MainTitleWidget::SetBottomToolWidget(BottomToolWidget *pBottomToolWidget)
{
    m_pBottomToolWidget = pBottomToolWidget;
}

void MainTitleWidget::slot_tipTimerout()
{
    m_pInfoTip->hide();
    // The timer is a repeating one and would fire again after each interval, so it is stopped on
    // its first timeout.
    m_pTipTimer->stop();
}

void MainTitleWidget::mousePressEvent(QMouseEvent *event)
{
    // A press in the rightmost 170 pixels starts no drag. With a bar 1280 wide, x = 1109 starts
    // one and x = 1110 does not, since 1110 + 170 is no longer below 1280.
    if (event->pos().x() + 170 < width()) {
        m_pressPos = event->pos();
        m_bDragging = true;
    }
}

void MainTitleWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_bDragging = false;
}

void MainTitleWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The flag is tested beside the button, because a move with the left button held may have
    // begun in the strip that starts no drag.
    if (!(event->buttons() & Qt::LeftButton) || !m_bDragging)
        return;
    // The parent is the editor window: its layout took over this bar, which was created without a
    // parent.
    m_pWindow = parentWidget();
    if (!m_pWindow)
        return;
    // The position is relative to the bar, which moves with the window, so m_pressPos stays valid
    // for the whole drag. Pressed at x = 100 and moved to 105, the delta is 5; after the window
    // has moved by 5 the pointer is at 100 again.
    const QPoint delta = event->pos() - m_pressPos;
    m_pWindow->move(m_pWindow->pos() + delta);
    // The tool bar gets the same delta and so keeps its place relative to the window. The pointer
    // turns null when the tool bar is destroyed.
    if (m_pBottomToolWidget)
        m_pBottomToolWidget->move(m_pBottomToolWidget->pos() + delta);
}

void MainTitleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(35, 62, 83));
    painter.drawRect(rect());
}

void MainTitleWidget::slot_showMin()
{
    if (parentWidget())
        parentWidget()->showMinimized();
}

// Flips the flag, swaps the buttons and tells the editor window. The signal carries the new normal
// state, but MainWidget ignores the argument and toggles a flag of its own, so both flags must
// start in step (normal here, not maximised there) and change nowhere else.
void MainTitleWidget::showMaxNormal()
{
    if (m_bNormalSize) {
        m_bNormalSize = false;
        m_pRestoreButton->show();
        m_pMaxButton->hide();
        emit signal_Maxnormal(false);
    } else {
        m_bNormalSize = true;
        m_pMaxButton->show();
        m_pRestoreButton->hide();
        emit signal_Maxnormal(true);
    }
}

void MainTitleWidget::slot_clickOpenMediafileButton()
{
    if (g_bTaskRunning)
        return;
    const QString strFile = PickOpenFile(
        this, QStringLiteral("打开音视频文件"),
        QStringLiteral("音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav);;所有文件 (*)"));
    if (strFile.isEmpty())
        return;
    // Remembered before the name is checked, so after a refused name the next dialog still opens
    // in that folder.
    RememberFolder(strFile);
    if (!IsValidPickedFileName(strFile)) {
        Notice(this, QStringLiteral("非法的文件名!"));
        return;
    }
    emit g_pSignalProxy->signal_SelectMediafile(strFile);
}

void MainTitleWidget::slot_clickOpenSrtfileButton()
{
    if (g_bTaskRunning)
        return;
    const QString strFile = PickOpenFile(this, QStringLiteral("打开文本文件"), QStringLiteral("文本文件 (*.txt *.srt)"));
    if (strFile.isEmpty())
        return;
    RememberFolder(strFile);
    emit g_pSignalProxy->signal_SelectTxtfile(strFile);
}

void MainTitleWidget::slot_clickAutoalignButton()
{
    // Login, media and text are not checked here; MainWidget's slot for this signal does that and
    // shows the notices.
    if (!g_bTaskRunning)
        emit g_pSignalProxy->signal_NoticeAutoalignment();
}

void MainTitleWidget::slot_clickVoiceRecogButton()
{
    if (!g_bTaskRunning)
        emit g_pSignalProxy->signal_NoticeVoiceRecognition();
}

void MainTitleWidget::slot_clickSaveprojectButton()
{
    // A running job, no media, a cancelled picker or a failed write all give false, and then no
    // toast appears.
    if (!SaveProject())
        return;
    QWidget *pWindow = window();
    // The toast is a top-level window and needs screen coordinates, hence the window's own x and
    // y. With the window at x = 100, 1280 wide, and a toast 200 wide, it lands at 100 + 540 = 640.
    m_pInfoTip->move(int(pWindow->x() + (pWindow->width() - m_pInfoTip->width()) * 0.5),
                     int(pWindow->y() + (pWindow->height() - m_pInfoTip->height()) * 0.5));
    m_pInfoTip->SetTipText(QStringLiteral("保存成功"));
    m_pInfoTip->show();
    StartTipTimer(1000);
}

bool MainTitleWidget::SaveProject()
{
    if (g_bTaskRunning || g_strMediaFile.isEmpty())
        return false;
    const QFileInfo media(g_strMediaFile);
    // baseName stops at the first dot: "/v/talk.part1.mp4" proposes "/v/talk.zvlx". The proposal
    // is used just when the project has no file yet.
    const QString strDefault = QStringLiteral("%1/%2%3").arg(media.absolutePath(), media.baseName(),
                                                             QStringLiteral(".zvlx"));
    bool bChosenNow = false;
    if (g_strProjectFile.isEmpty()) {
        const QString strFile = PickSaveFile(this, QStringLiteral("保存工程"), strDefault,
                                             QStringLiteral("工程文件 (*.zvlx)"), QStringLiteral("zvlx"));
        if (strFile.isEmpty())
            return false;
        g_strProjectFile = strFile;
        bChosenNow = true;
    }
    RememberFolder(g_strProjectFile);

    // The zoom and the three paths live in globals while the editor works and are copied in at
    // save time. The other fields of g_stProjectSetting are written as they stand.
    g_stProjectSetting.TimeScaleValue = g_dZoom;
    g_stProjectSetting.MultimediaFile = g_strMediaFile;
    g_stProjectSetting.ExportSrtFilePath = g_strExportSrtFile;
    g_stProjectSetting.WavFilePath = g_strWavFile;
    if (!XmlOperate().WriteProjectSetting(g_strProjectFile, g_stProjectSetting)) {
        // The old file stays as it was. A file chosen just now is asked for
        // again next time, so that another place can be picked.
        const QString strFailed = g_strProjectFile;
        if (bChosenNow)
            g_strProjectFile.clear();
        Notice(this, QStringLiteral("保存失败：无法写入工程文件\n%1").arg(strFailed));
        return false;
    }

    // The list row tells whether the project holds timed subtitles.
    const bool bTimed = HasTimeFromOneSecond(g_vecSrtList);
    bool bListed = false, bChanged = false;
    // Entries are matched by the exact path of the project file, so saving under a path already
    // listed adds no second row.
    for (_ProjectItem &item : g_vecProjectList) {
        if (item.path == g_strProjectFile) {
            // A listed entry keeps its name; it only learns that the
            // subtitles are now timed.
            bListed = true;
            // Must be worked out before the next line, which sets the state and would make the
            // test false. It is true just when an untimed entry becomes timed; for other entries
            // already listed the list file is not rewritten.
            bChanged = bTimed && !item.state;
            // The state goes from untimed to timed and not back: a save with untimed subtitles
            // leaves a timed entry timed.
            item.state = item.state || bTimed;
            break;
        }
    }
    if (!bListed) {
        _ProjectItem item;
        // A new row is named after the media, not the project file: "talk.mp4" saved as
        // "final.zvlx" is listed as "talk".
        item.name = media.baseName();
        item.state = bTimed;
        item.path = g_strProjectFile;
        g_vecProjectList.push_back(item);
        bChanged = true;
    }
    if (bChanged)
        XmlOperate().WriteProjectList(
            QStringLiteral("%1/%2/%3").arg(g_strAppDataDir, QStringLiteral("ZelvoStudio"), QStringLiteral("Prolist.xml")),
            g_vecProjectList);
    return true;
}

void MainTitleWidget::slot_clickExportsrtButton()
{
    if (g_bTaskRunning || g_vecSrtList.empty())
        return;
    // Subtitles without a time of one second or more, such as a transcript not yet aligned, are
    // not exported; the click then does nothing.
    if (!HasTimeFromOneSecond(g_vecSrtList))
        return;
    // Opened with show, so the editor stays usable and this slot returns at once. The dialog is
    // placed before it is shown.
    auto *pExport = new SrtSaveWidget(nullptr);
    m_pSrtSaveWidget = pExport;
    CentreOnOpener(pExport, this);
    pExport->show();
}

bool MainTitleWidget::AskCloseQuestions()
{
    // The running job is asked about first. A result of 0 keeps the editor open and skips the
    // question about saving.
    if (g_bTaskRunning) {
        MsgBox box(nullptr);
        box.setFixedSize(562, 170);
        box.SetTitle(QStringLiteral("请确认操作"));
        box.SetTip(QStringLiteral("当前任务正在进行中，并已经扣费，推荐您等待任务处理结束。强制关闭会丢失当前数据，"
                                  "并有可能造成未知错误，确认要关闭窗口并取消该任务吗?"));
        box.SetOkButtonSize(QSize(118, 31));
        box.SetCancelButtonSize(QSize(118, 31));
        box.SetOkText(QStringLiteral("关闭并停止处理"));
        box.SetCancelText(QStringLiteral("继续处理"));
        if (box.exec() == 0)
            return false;
    }
    if (!g_strMediaFile.isEmpty()) {
        MsgBox box(this);
        // Shows the third button. The captions do not follow the setter names: the No button reads
        // "取消" and the Cancel button "不保存". A result of 1 saves, a declined box keeps the editor
        // open, and what remains closes without saving.
        box.SetNoHidden(false);
        box.setFixedSize(500, 160);
        box.SetTitle(QStringLiteral("提示"));
        box.SetTip(QStringLiteral("您正在关闭当前工程，请确认在关闭前是否保存？"));
        box.SetNoText(QStringLiteral("取消"));
        box.SetOkText(QStringLiteral("保存"));
        box.SetCancelText(QStringLiteral("不保存"));
        const int iResult = box.exec();
        if (iResult == 1) {
            // When the save does not succeed, for example because the file picker was cancelled,
            // the editor stays open and the work is kept.
            if (!SaveProject())
                return false;
        } else if (box.IsDeclined()) {
            return false;
        }
    }
    return true;
}

void MainTitleWidget::slot_clickCloseButton()
{
    if (!AskCloseQuestions())
        return;
    // A player that runs reports its shutdown, which returns to the start
    // window; without one (or when it has already gone) return at once.
    if (!IsPlayerRunning() || VideoWidget::RequestQuit() != 0)
        emit g_pSignalProxy->signal_ReturnFirstpage();
    // The flag is global and outlives this editor; left set, it would block the open, align,
    // recognise, save and export commands of the next one.
    g_bTaskRunning = false;
}

void MainTitleWidget::slot_clickLoginButton()
{
    TitleBarAccount::AskLogin();
}

void MainTitleWidget::slot_clickRegButton()
{
    TitleBarAccount::AskRegister();
}

void MainTitleWidget::slot_clickPersonCenterButton()
{
    TitleBarAccount::ShowPersonCentre(m_pPersonCenterButton);
}

void MainTitleWidget::slot_noticeLoginSuccess(QString strUserName)
{
    m_pLoginButton->hide();
    m_pRegButton->hide();
    ShowUserName(strUserName);
    // Stored globally too, because the constructor of a later bar reads the name from there when
    // the user is already logged in.
    g_strUserName = strUserName;
}

void MainTitleWidget::slot_NoticeLogout()
{
    // The hidden label keeps its old text; ShowUserName replaces it before the label is shown
    // again.
    m_pUserNameLabel->hide();
    m_pLoginButton->show();
    m_pRegButton->show();
}

void MainTitleWidget::slot_clickBacktaskButton()
{
    // The click moves the global from 2 to 3 but sends 0 to the listeners, so the button takes the
    // look of state 0. A second click finds 3, skips this block and just asks for the batch
    // window.
    if (g_iBatchState == 2) {
        g_iBatchState = 3;
        emit g_pSignalProxy->signal_noticeBatchState(0);
    }
    emit g_pSignalProxy->signal_NoticeShowBatchWidget();
}

void MainTitleWidget::slot_noticeBatchState(int iState)
{
    // Changes the look alone; g_iBatchState is left to whoever emits the signal.
    m_pBacktaskButton->setStyleSheet(TitleBarAccount::BatchStateStyleSheet(iState));
}
