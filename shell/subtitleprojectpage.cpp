#include "shell/subtitleprojectpage.h"

#include "ui_subtitleprojectpage.h"

#include "core/globals.h"
#include "core/installpaths.h"
#include "core/project.h"
#include "core/servicehosts.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/srtitem.h"
#include "core/weburl.h"
#include "core/dialogplacer.h"
#include "core/windowplacement.h"
#include "accounts/consumerecordwidget.h"
#include "accounts/exchangeivcodewidget.h"
#include "accounts/loginwidget.h"
#include "accounts/persontipwidget.h"
#include "accounts/updatepwdwidget.h"
#include "jobs/batchautoalignwidget.h"
#include "core/updatecheck.h"
#include "shell/filedownloader.h"
#include "editor/maintitlewidget.h"
#include "editor/mainwidget.h"
#include "widgets/msgbox.h"
#include "shell/systemtipwidget.h"
#include "shell/projectcontentwidget.h"
#include "shell/projecttitlewidget.h"
#include "widgets/screengeometry.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// For a top-level window the result is a screen position, as AvailableGeometryAt needs. A 1280 x
// 720 window at 100, 50 gives 740, 410.
QPoint CentreOf(const QWidget *w)
{
    return QPoint(w->x() + w->width() / 2, w->y() + w->height() / 2);
}

} // namespace

SubtitleProjectPage::SubtitleProjectPage(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui(new Ui::SubtitleProjectPage)
{
    ui->setupUi(this);
    resize(1280, 720);
    DialogPlacer::Install(); // the file pickers open in the middle of the window

    m_pTitle = new ProjectTitleWidget(this);
    connect(m_pTitle, SIGNAL(signal_Maxnormal(bool)), this, SLOT(slot_Maxnormal(bool)));

    m_pContent = new ProjectContentWidget(this);

    m_pLayout = new QVBoxLayout;
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pTitle);
    m_pLayout->addWidget(m_pContent);
    setLayout(m_pLayout);

    m_pPersonTip = new PersonTipWidget(nullptr);
    m_pPersonTip->hide();

    // The login dialog may log in at once (automatic login): the title bar
    // is listening already.
    m_pLoginWidget = new LoginWidget(nullptr);
    m_pLoginWidget->LoadSavedLogin();

    m_pBatchWidget = new BatchAutoalignWidget(nullptr);

    connect(g_pSignalProxy, SIGNAL(signal_noticeShowLoginWidget()), this, SLOT(slot_noticeShowLoginWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeShowRegWidget()), this, SLOT(slot_noticeShowRegWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowPersonCenterWidget(QPoint)), this,
            SLOT(slot_OpenPersonInfoWidget(QPoint)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeNewProject()), this, SLOT(slot_NoticeNewProject()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowUpdatePwdWidget()), this, SLOT(slot_NoticeShowUpdatePwdWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowConsumeRecordWidget()), this,
            SLOT(slot_NoticeShowConsumeRecordWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()), this, SLOT(slot_ReturnFirstpage()));
    connect(g_pSignalProxy, SIGNAL(signal_OpenNewProject()), this, SLOT(slot_OpenNewProject()));
    connect(g_pSignalProxy, SIGNAL(signal_RequestAutoalignment(QString, QString)), this,
            SLOT(slot_RequestAutoalignment(QString, QString)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowExchangeIvCodeWidget()), this,
            SLOT(slot_NoticeShowExchangeIvCodeWidget()));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeShowBatchWidget()), this, SLOT(slot_NoticeShowBatchWidget()));

    m_pSystemTip = new SystemTipWidget(nullptr);

    // The system tip shows 500 ms after start unless the user turned it off.
    const QString strShowTip = ReadSetting(QStringLiteral("/BaseSet/ShowSystemTip"));
    bool bShowTip = false;
    if (strShowTip.isEmpty()) {
        WriteSetting(QStringLiteral("/BaseSet/ShowSystemTip"), QStringLiteral("1"));
        bShowTip = true;
    } else {
        bool bOk = false;
        bShowTip = strShowTip.toInt(&bOk) == 1 && bOk;
    }
    if (bShowTip) {
        auto *pTipTimer = new QTimer(this);
        pTipTimer->setObjectName(QStringLiteral("systemTipTimer"));
        pTipTimer->setSingleShot(true);
        connect(pTipTimer, SIGNAL(timeout()), this, SLOT(slot_showSystemtipW()));
        pTipTimer->start(500);
    }

    m_pUpdateTimer = new QTimer(this);
    m_pUpdateTimer->setObjectName(QStringLiteral("updateTimer"));
    connect(m_pUpdateTimer, SIGNAL(timeout()), this, SLOT(slot_checkTimerout()));
    m_pUpdateTimer->start(666);

    // An update the updater refused at the end of the last run is told
    // about once the window is up.
    QTimer::singleShot(0, this, &SubtitleProjectPage::ShowUpdateRefusal);
}

// Windows made without a parent are out of reach of Qt's child clean-up, so they are deleted by
// hand. Those never requested are still null, and deleting null does nothing.
SubtitleProjectPage::~SubtitleProjectPage()
{
    // Deleting a layout does not delete the widgets in it; the title bar and the project area are
    // children of the page and go with it.
    delete m_pLayout;
    m_pLayout = nullptr;
    delete m_pLoginWidget;
    delete m_pUpdatePwdWidget;
    delete m_pConsumeRecordWidget;
    delete m_pPersonTip;
    delete m_pBatchWidget;
    // The downloader and the timer are children of the page; deleting a child first takes it off
    // the parent's list, so it is not deleted twice.
    delete m_pDownloader;
    delete m_pUpdateTimer;
    delete ui;
}

// Resets just the values listed here. A new per-project global has to be added, or the next
// project starts with the previous one's value.
void SubtitleProjectPage::ResetProjectState()
{
    g_strProjectFile.clear();
    g_strMediaFile.clear();
    g_strTextFile.clear();
    g_strWavFile.clear();
    g_strExportSrtFile.clear();
    g_dDuration = 0.0;
    SetPlayerRunning(false);
    SetPaused(false);
    g_vecSrtList.clear();
    g_stProjectSetting.MultimediaFile.clear();
    g_stProjectSetting.CurrentPlayPos = 0.0;
    g_stProjectSetting.PlaySpeed = 0.0;
    g_stProjectSetting.WavFilePath.clear();
    g_stProjectSetting.ExportSrtFilePath.clear();
}

// The argument is ignored and m_bMaximised alone decides. The position before maximising is not
// remembered: on an available area of 1920 x 1040 at the origin the restored window goes to 320,
// 160.
void SubtitleProjectPage::slot_Maxnormal(bool)
{
    // A window lying across two screens is maximised on the one that holds its centre.
    const QRect rcScreen = AvailableGeometryAt(CentreOf(this));
    if (!m_bMaximised) {
        setGeometry(rcScreen);
        m_bMaximised = true;
    } else {
        move(rcScreen.x() + (rcScreen.width() - 1280) / 2, rcScreen.y() + (rcScreen.height() - 720) / 2);
        resize(1280, 720);
        m_bMaximised = false;
    }
}

QWidget *SubtitleProjectPage::Opener()
{
    // The start window hides while the editor is open; dialogs asked for
    // from the editor open on the editor.
    return (!isVisible() && m_pEditor) ? m_pEditor.data() : this;
}

void SubtitleProjectPage::slot_noticeShowLoginWidget()
{
    m_pLoginWidget->RefreshSavedLogin();
    CentreOnOpener(m_pLoginWidget, Opener());
    m_pLoginWidget->show();
}

void SubtitleProjectPage::slot_noticeShowRegWidget()
{
    OpenWebPage(WebPageUrl(ProductHost(), QStringLiteral("/toRegister.dovx")));
}

// Centres the pop-up 16 pixels right of the point and 32 below it. With a width of 180, the point
// 600, 40 puts it at 526, 72.
void SubtitleProjectPage::slot_OpenPersonInfoWidget(QPoint p)
{
    m_pPersonTip->move(p.x() - m_pPersonTip->width() / 2 + 16, p.y() + 32);
    m_pPersonTip->setWindowModality(Qt::ApplicationModal);
    // Refreshed before it is shown, because the one pop-up is reused for each request.
    m_pPersonTip->Refresh();
    m_pPersonTip->show();
}

void SubtitleProjectPage::slot_NoticeShowUpdatePwdWidget()
{
    delete m_pUpdatePwdWidget;
    m_pUpdatePwdWidget = new UpdatePwdWidget(nullptr);
    CentreOnOpener(m_pUpdatePwdWidget, Opener());
    m_pUpdatePwdWidget->show();
}

void SubtitleProjectPage::slot_NoticeShowConsumeRecordWidget()
{
    delete m_pConsumeRecordWidget;
    m_pConsumeRecordWidget = new ConsumeRecordWidget(nullptr);
    m_pConsumeRecordWidget->UpdateLeftTime();
    m_pConsumeRecordWidget->setWindowModality(Qt::ApplicationModal);
    CentreOnOpener(m_pConsumeRecordWidget, Opener());
    m_pConsumeRecordWidget->show();
}

void SubtitleProjectPage::slot_NoticeShowExchangeIvCodeWidget()
{
    // The window deletes itself when it closes.
    auto *pExchange = new ExchangeIvCodeWidget(nullptr);
    CentreOnOpener(pExchange, Opener());
    pExchange->show();
}

void SubtitleProjectPage::slot_NoticeShowBatchWidget()
{
    if (g_iBatchState == 0)
        m_pBatchWidget->ResetJobs();
    CentreOnOpener(m_pBatchWidget, Opener());
    m_pBatchWidget->show();
}

namespace {
// Null selects the real editor. One value serves the whole process, so a test that sets it affects
// later pages too.
SubtitleProjectPage::EditorFactory s_editorFactory = nullptr;
}

void SubtitleProjectPage::SetEditorFactory(EditorFactory factory)
{
    s_editorFactory = factory;
}

QWidget *SubtitleProjectPage::CreateEditorWindow()
{
    if (s_editorFactory)
        return s_editorFactory();
    // A top-level window of its own (on X11 a window parented to the desktop
    // widget would not be one); it deletes itself when closed.
    return new MainWidget(nullptr);
}

// Hiding keeps the geometry, so the page's centre still picks the screen. g_rectScreen is set
// before the editor is created, so that it is valid while the editor builds itself.
void SubtitleProjectPage::OpenEditorWindow()
{
    hide();
    g_rectScreen = AvailableGeometryAt(CentreOf(this));
    QWidget *pEditor = CreateEditorWindow();
    m_pEditor = pEditor;
    if (!pEditor)
        return;
    pEditor->move(g_rectScreen.x() + (g_rectScreen.width() - pEditor->width()) / 2,
                  g_rectScreen.y() + (g_rectScreen.height() - pEditor->height()) / 2);
    pEditor->show();
}

// The reset comes first so that the editor is built on empty project globals.
void SubtitleProjectPage::slot_NoticeNewProject()
{
    ResetProjectState();
    OpenEditorWindow();
}

// Opens the project that g_stProjectSetting already holds. Its values are copied to the globals
// before the editor exists, then the loading layer is requested, and signal_loadProject follows
// from a timer.
void SubtitleProjectPage::slot_OpenNewProject()
{
    g_strMediaFile = g_stProjectSetting.MultimediaFile;
    g_strWavFile = g_stProjectSetting.WavFilePath;
    g_strExportSrtFile = g_stProjectSetting.ExportSrtFilePath;
    g_dZoom = g_stProjectSetting.TimeScaleValue;
    g_vecSrtList.clear();
    for (const _ProjectSrtItem &item : g_stProjectSetting.SrtListData)
        g_vecSrtList.push_back(ProjectSrtItemToItem(item));
    OpenEditorWindow();
    emit g_pSignalProxy->signal_noticeShowLoadProjectLayer(true);

    // The short wait returns to the event loop, which gives the new editor a chance to appear
    // before loading starts.
    auto *pLoadTimer = new QTimer(this);
    pLoadTimer->setObjectName(QStringLiteral("projectLoadTimer"));
    connect(pLoadTimer, SIGNAL(timeout()), this, SLOT(slot_gTimer()));
    pLoadTimer->start(10);
}

// The timer repeats, so it is stopped here, and deleteLater is used because it is still emitting
// its signal. Called directly, without a timer as sender, the slot still requests the load.
void SubtitleProjectPage::slot_gTimer()
{
    if (auto *pTimer = qobject_cast<QTimer *>(sender())) {
        pTimer->stop();
        pTimer->deleteLater();
    }
    emit g_pSignalProxy->signal_loadProject();
}

// An empty text file name leads to voice recognition; with a name, the file is announced first and
// alignment follows. The globals are filled before these signals, so receivers can read them.
void SubtitleProjectPage::slot_RequestAutoalignment(QString strMediaFile, QString strTxtfile)
{
    OpenEditorWindow();
    g_strMediaFile = strMediaFile;
    g_strTextFile = strTxtfile;
    if (!strTxtfile.isEmpty())
        emit g_pSignalProxy->signal_SelectTxtfile(strTxtfile);
    if (strTxtfile.isEmpty())
        emit g_pSignalProxy->signal_NoticeVoiceRecognition();
    else
        emit g_pSignalProxy->signal_NoticeAutoalignment();
}

void SubtitleProjectPage::slot_ReturnFirstpage()
{
    ResetProjectState();
    if (m_pEditor)
        m_pEditor->close();
    show();
}

QUrl SubtitleProjectPage::VersionFileUrl()
{
    return WebPageUrl(ProductHost(), QStringLiteral("/zelvostudio/update/version2.0.ini"));
}

bool SubtitleProjectPage::StartUpdater(const QString &strUrl)
{
    const QString strUpdater = UpdaterProgram();
    if (strUpdater.isEmpty())
        return false;
    // The updater waits for this program to end, starts it again when it is
    // done and leaves the reason of a refusal for it (ShowUpdateRefusal).
    QStringList args{strUrl, QStringLiteral("--after"), QString::number(QCoreApplication::applicationPid()),
                     QStringLiteral("--restart"), QCoreApplication::applicationFilePath()};
    const QString strReport = UpdateRefusalFilePath();
    if (!strReport.isEmpty())
        args << QStringLiteral("--report") << strReport;
    return QProcess::startDetached(strUpdater, args);
}

void SubtitleProjectPage::ShowUpdateRefusal()
{
    const QString strMessage = TakeUpdateRefusal();
    if (strMessage.isEmpty())
        return;
    MsgBox box(this);
    box.setFixedSize(420, 170);
    box.SetTitle(QStringLiteral("软件更新"));
    box.SetTip(strMessage);
    box.SetOkText(QStringLiteral("好的"));
    box.SetCancelHidden(true);
    box.exec();
}

// Stopping the repeating timer makes this a single check; an existing downloader also blocks a
// second one.
void SubtitleProjectPage::slot_checkTimerout()
{
    m_pUpdateTimer->stop();
    const QUrl url = VersionFileUrl();
    if (!url.isValid() || m_pDownloader)
        return;
    m_pDownloader = new FileDownloader(url, this);
    connect(m_pDownloader, SIGNAL(downloaded()), this, SLOT(slot_downVersionFile()));
}

// Quits the program only after the updater has started. An older or equal version, a refusal, an
// editor kept open or a failed start leaves it running.
void SubtitleProjectPage::slot_downVersionFile()
{
    const _VersionFile file = ParseVersionFile(m_pDownloader->downloadedData());
    if (!IsNewerVersion(file.version, g_strVersion))
        return;
    MsgBox box(nullptr);
    box.setFixedSize(350, 160);
    box.SetTitle(QStringLiteral("软件更新"));
    box.SetTip(QStringLiteral("软件有新版本，是否更新？"));
    box.SetCancelHidden(false);
    box.SetCancelText(QStringLiteral("下次吧"));
    box.SetOkText(QStringLiteral("好的"));
    if (box.exec() != 1)
        return;
    // An open editor asks its closing questions first; keeping the editor
    // open keeps the program running and drops the update.
    if (auto *pEditor = qobject_cast<MainWidget *>(m_pEditor.data())) {
        if (!pEditor->TitleWidget()->AskCloseQuestions())
            return;
    }
    if (!StartUpdater(file.url)) {
        MsgBox::ShowNotice(QStringLiteral("无法启动升级程序，请稍后重试或从官网下载新版本。"));
        return;
    }
    QCoreApplication::exit(0);
}

void SubtitleProjectPage::slot_showSystemtipW()
{
    // Uses the page's position at the moment of showing, so moving the page during the delay is
    // allowed for. A page at 100, 50 puts the tip at 142, 96.
    m_pSystemTip->move(pos() + QPoint(42, 46));
    m_pSystemTip->show();
}
