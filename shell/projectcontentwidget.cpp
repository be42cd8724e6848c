#include "shell/projectcontentwidget.h"

#include "ui_projectcontentwidget.h"

#include "audio/wavfile.h"
#include "core/dialogseam.h"
#include "core/globals.h"
#include "core/installpaths.h"
#include "core/mediatowav.h"
#include "core/project.h"
#include "core/servicehosts.h"
#include "core/settings.h"
#include "core/signalproxy.h"
#include "core/weburl.h"
#include "core/workfolder.h"
#include "core/xmloperate.h"
#include "shell/srttypechoicewidget.h"
#include "shell/videoonlywidget.h"
#include "shell/videosrtwidget.h"
#include "widgets/msgbox.h"
#include "shell/projectlistitem.h"
#include "widgets/qlightboxwidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QShortcut>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

// The file dialogs match the filters' suffixes without regard to case, so
// "TALK.MP4" is listed as a video.
namespace {

// Decoded with fromUtf8 in ManualPath, so the literal has to be compiled as UTF-8 for the file to
// be found.
const char *const kManualName = "泽沃V2.0使用手册.pdf";

// Asks where a moved media file went; answers with the chosen file or an
// empty text.
QString AskForMediaFile(QWidget *parent)
{
    return DialogSeam::OpenFileName(
        parent, QStringLiteral("打开音视频文件"), g_strLastFolder,
        QStringLiteral("音视频文件 (*.avi *.mp4 *.mkv *.mpg *.mpeg *.wmv *.flv *.mov *.mp3 *.wav);;所有文件 (*)"));
}

void RememberFolderOf(const QString &strFile)
{
    // absolutePath drops the file name: /home/clips/talk.mp4 leaves /home/clips. The global serves
    // the next dialog of this run, the setting keeps the folder beyond it.
    g_strLastFolder = QFileInfo(strFile).absolutePath();
    WriteSetting(QStringLiteral("/BaseSet/FolderPath"), g_strLastFolder);
}

// Both parts have to be missing. A project with subtitles but no media path passes, and CheckMedia
// then offers to look for the media.
bool ProjectIsEmpty(const _ProjectSetting &stSetting)
{
    return stSetting.MultimediaFile.isEmpty() && stSetting.SrtListData.empty();
}

} // namespace

ProjectContentWidget::ProjectContentWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ProjectContentWidget)
{
    ui->setupUi(this);

    ReadList();
    RebuildList();

    ui->toolButton_Return->hide();
    CreatePages();

    connect(ui->toolButton_New, SIGNAL(clicked()), this, SLOT(slot_clickNewButton()));
    connect(ui->toolButton_Open, SIGNAL(clicked()), this, SLOT(slot_clickOpenButton()));
    connect(ui->toolButton_Clearall, SIGNAL(clicked()), this, SLOT(slot_clickClearallButton()));
    connect(ui->toolButton_Return, SIGNAL(clicked()), this, SLOT(slot_clickReturnButton()));
    connect(ui->toolButton_OperateManual, SIGNAL(clicked()), this, SLOT(slot_clickOperateManualButton()));
    connect(ui->toolButton_AccessWeb, SIGNAL(clicked()), this, SLOT(slot_clickAccessWebButton()));
    connect(ui->toolButton_Help, SIGNAL(clicked()), this, SLOT(slot_clickHelpButton()));
    connect(m_pTypeChoicePage, SIGNAL(signal_SwitchSrtPage(int)), this, SLOT(slot_SwitchSrtPage(int)));
    connect(g_pSignalProxy, SIGNAL(signal_ReturnFirstpage()), this, SLOT(slot_ReturnFirstPage()));
    connect(g_pSignalProxy, SIGNAL(signal_UpdateList()), this, SLOT(slot_ReturnFirstPage()));

    auto *pShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this);
    pShortcut->setContext(Qt::WindowShortcut);
    connect(pShortcut, SIGNAL(activated()), this, SLOT(slot_clickOpenButton()));
}

// m_pConversion is a QPointer, so once the thread object has deleted itself the test below sees
// null and not a dangling pointer. The wait ends after 5000 ms even if the conversion has not.
ProjectContentWidget::~ProjectContentWidget()
{
    // A conversion still running goes on by itself (the thread has no parent
    // and deletes itself when done); give it a moment so that the program
    // does not end under it.
    if (m_pConversion && m_pConversion->isRunning())
        m_pConversion->wait(5000);
    delete ui;
}

QStackedWidget *ProjectContentWidget::PageStack() const
{
    return ui->stackedWidget;
}

void ProjectContentWidget::CreatePages()
{
    // Page 0 is the task choice, 1 the media-and-transcript start page, 2 the
    // media-only start page.
    m_pTypeChoicePage = new SrtTypechoiceWidget;
    m_pVideoSrtPage = new VideoSrtWidget;
    m_pVideoOnlyPage = new VideoOnlyWidget;
    // addWidget makes the stack the owner of each page, which is why they are created without a
    // parent and not deleted here. Task choice has to stay first: slot_clickReturnButton goes back
    // by index 0, while slot_SwitchSrtPage selects by pointer.
    ui->stackedWidget->addWidget(m_pTypeChoicePage);
    ui->stackedWidget->addWidget(m_pVideoSrtPage);
    ui->stackedWidget->addWidget(m_pVideoOnlyPage);
}

namespace {
// Rows made before the window shows (more than fit on a large screen), and
// per later step of the event loop.
constexpr int kFirstRows = 12;
constexpr int kRowsPerStep = 100;
}

void ProjectContentWidget::RebuildList()
{
    QLayout *pList = ui->verticalLayout_3;
    // takeAt hands the layout item to the caller. For a row, deleting the item leaves the widget
    // alive, so the widget is released separately; for the spacer the item is the old m_pSpacer
    // itself, replaced below.
    while (QLayoutItem *pItem = pList->takeAt(0)) {
        if (QWidget *w = pItem->widget())
            w->deleteLater(); // the rebuild may run inside a row's own signal
        delete pItem;
    }
    m_pSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    pList->addItem(m_pSpacer);
    // Makes steps still queued for the previous rows stop when they run. Count and size are reset
    // before AddRows, which continues from them.
    ++m_iListGeneration;
    m_iBuiltRows = 0;
    m_iListSize = g_vecProjectList.size();
    AddRows(kFirstRows);
}

void ProjectContentWidget::AddRows(int iCount)
{
    // The list may have changed since the rebuild that asked for these rows;
    // a change always rebuilds, so the generation tells.
    const int iEnd = std::min<int>(int(m_iListSize), m_iBuiltRows + iCount);
    auto *pList = ui->verticalLayout_3;
    for (int i = m_iBuiltRows; i < iEnd; ++i) {
        const _ProjectItem &item = g_vecProjectList[size_t(i)];
        auto *pRow = new ProjectListItem(ui->scrollAreaWidgetContents);
        pRow->SetIndex(i);
        pRow->SetData(item.name, item.state ? QStringLiteral("字幕已生成") : QStringLiteral("字幕未生成"), item.path);
        connect(pRow, SIGNAL(signal_DeleteItem(int)), this, SLOT(slot_deleteProjectItem(int)));
        connect(pRow, SIGNAL(signal_EnterProject(int)), this, SLOT(slot_EnterProject(int)));
        // With only the spacer present count() is 1 and the row goes to index 0; with one row it
        // is 2 and the next goes to index 1.
        pList->insertWidget(pList->count() - 1, pRow); // the closing spacer stays last
    }
    m_iBuiltRows = iEnd;
    pList->update();
    if (m_iBuiltRows < int(m_iListSize)) {
        const quint64 iGeneration = m_iListGeneration;
        // A zero timer lets waiting events run first, and with this as context the step is dropped
        // if the widget is gone. The size test is needed beside the generation: FinishOpen appends
        // an entry and calls WriteList, whose modal notice runs an event loop before the rebuild
        // has raised the generation.
        QTimer::singleShot(0, this, [this, iGeneration]() {
            if (iGeneration == m_iListGeneration && m_iListSize == g_vecProjectList.size())
                AddRows(kRowsPerStep);
        });
    }
}

void ProjectContentWidget::ReadList()
{
    const QString strList = ProjectListFilePath();
    if (XmlOperate().ReadProjectList(strList, g_vecProjectList))
        return;
    // A list that is there but cannot be read is never replaced by the next
    // write: it goes aside, the user is told where, the new list starts empty.
    const QFileInfo info(strList);
    if (!info.exists() && !info.isSymLink())
        return;
    const QString strAside = KeepUnreadableAside(strList);
    const QString strTip = strAside.isEmpty()
                               ? QStringLiteral("工程列表无法读取，也无法移开：\n%1").arg(strList)
                               : QStringLiteral("工程列表无法读取，原文件已移到：\n%1\n工程列表将重新开始记录。").arg(strAside);
    std::fprintf(stderr, "zelvostudio: the project list %s cannot be read%s%s\n", strList.toLocal8Bit().constData(),
                 strAside.isEmpty() ? " and cannot be moved aside" : "; kept as ",
                 strAside.toLocal8Bit().constData());
    // Said once the window is up, in a box wide enough for a long path.
    QTimer::singleShot(0, this, [this, strTip]() {
        MsgBox box(window());
        box.setFixedSize(562, 190);
        box.SetTitle(QStringLiteral("提示"));
        box.SetTip(strTip);
        box.SetOkText(QStringLiteral("好的"));
        box.SetCancelHidden(true);
        box.exec();
    });
}

// Writes the whole list. A failure is only reported; the list in memory stays changed.
void ProjectContentWidget::WriteList()
{
    if (!XmlOperate().WriteProjectList(ProjectListFilePath(), g_vecProjectList))
        MsgBox::ShowNotice(QStringLiteral("工程列表保存失败！"));
}

void ProjectContentWidget::RemoveEntry(int i)
{
    if (i < 0 || i >= int(g_vecProjectList.size()))
        return;
    g_vecProjectList.erase(g_vecProjectList.begin() + i);
    // Rebuilt before writing, so that the rows already carry their new indexes if WriteList stops
    // in its modal notice.
    RebuildList();
    WriteList();
}

void ProjectContentWidget::slot_clickNewButton()
{
    emit g_pSignalProxy->signal_NoticeNewProject();
}

// Empties the list and its file; nothing here touches the project files themselves.
void ProjectContentWidget::slot_clickClearallButton()
{
    g_vecProjectList.clear();
    RebuildList();
    WriteList();
}

void ProjectContentWidget::slot_deleteProjectItem(int i)
{
    RemoveEntry(i);
}

void ProjectContentWidget::slot_clickOpenButton()
{
    if (m_bOpening)
        return;
    const QString strPath = DialogSeam::OpenFileName(this, QStringLiteral("打开工程文件"), g_strLastFolder,
                                                         QStringLiteral("工程文件 (*.zvlx)"));
    // The path is empty when the dialog was cancelled.
    if (!strPath.isEmpty())
        OpenChosenProject(strPath);
}

void ProjectContentWidget::OpenChosenProject(const QString &strPath)
{
    // Checked again here because this method is public and can be called without going through the
    // Open slot.
    if (m_bOpening)
        return;
    RememberFolderOf(strPath);
    OpenProject(strPath, true);
}

// Opens a listed project. An entry whose file is missing or unreadable, or holds an empty project,
// is taken off the list after the notice.
void ProjectContentWidget::slot_EnterProject(int i)
{
    if (m_bOpening || i < 0 || i >= int(g_vecProjectList.size()))
        return;
    const QString strPath = g_vecProjectList[size_t(i)].path;
    if (!QFile::exists(strPath)) {
        MsgBox::ShowNotice(QStringLiteral("工程文件不存在！"));
        RemoveEntry(i);
        return;
    }
    // Read into a local first, so that a failed read leaves g_stProjectSetting as it was.
    _ProjectSetting stRead;
    if (!XmlOperate().ReadProjectSetting(strPath, stRead) || ProjectIsEmpty(stRead)) {
        MsgBox::ShowNotice(QStringLiteral("工程文件无效！"));
        RemoveEntry(i);
        return;
    }
    g_stProjectSetting = stRead;
    m_strOpeningPath = strPath;
    // The entry is already listed, so FinishOpen skips its search.
    m_bOpeningFromDialog = false;
    if (CheckMedia())
        FinishOpen();
}

// Takes the same path as slot_EnterProject, but a bad file only brings the notice and removes no
// entry. bFromDialog is kept in a member because FinishOpen may run much later, after the
// conversion.
void ProjectContentWidget::OpenProject(const QString &strPath, bool bFromDialog)
{
    _ProjectSetting stRead;
    if (!XmlOperate().ReadProjectSetting(strPath, stRead) || ProjectIsEmpty(stRead)) {
        MsgBox::ShowNotice(QStringLiteral("工程文件无效！"));
        return;
    }
    g_stProjectSetting = stRead;
    m_strOpeningPath = strPath;
    m_bOpeningFromDialog = bFromDialog;
    if (CheckMedia())
        FinishOpen();
}

// The media steps of opening: relocate a missing media file on request, or
// prepare a missing WAV. Returns false when the WAV is being converted; the
// opening then goes on in slot_wavPrepared.
bool ProjectContentWidget::CheckMedia()
{
    // A reference to the global, so the changes below are what the listeners of FinishOpen's
    // signal find there.
    _ProjectSetting &stSetting = g_stProjectSetting;
    // An empty media path counts as missing too. Whether the user ignores the question, cancels
    // the file dialog or picks a file, this branch returns true and the project opens.
    if (!QFile::exists(stSetting.MultimediaFile)) {
        MsgBox box;
        box.setFixedSize(350, 160);
        box.SetTitle(QStringLiteral("找不到媒体文件"));
        box.SetTip(QStringLiteral("无法定位当前工程指定的媒体文件，是否手动查找?"));
        box.SetOkText(QStringLiteral("查找文件"));
        box.SetCancelText(QStringLiteral("忽略"));
        if (box.exec() == 1) {
            const QString strMedia = AskForMediaFile(this);
            if (!strMedia.isEmpty()) {
                RememberFolderOf(strMedia);
                stSetting.MultimediaFile = strMedia;
                // The old WAV was made from the old media and must not be used with the new file.
                stSetting.WavFilePath.clear();
                // When the write fails, the opening still goes on with the new location in memory.
                if (!XmlOperate().WriteProjectSetting(m_strOpeningPath, stSetting))
                    MsgBox::ShowNotice(QStringLiteral("工程文件保存失败！新的媒体文件位置未能写入工程文件。"));
            }
        }
        // The waveform view prepares the WAV from the media when it loads.
        return true;
    }
    // An existing WAV is taken as it is, without a conversion.
    if (QFile::exists(stSetting.WavFilePath))
        return true;
    // The media itself serves as the WAV here, so nothing is converted and both paths name the
    // same file.
    if (IsServiceWav(stSetting.MultimediaFile)) {
        stSetting.WavFilePath = stSetting.MultimediaFile;
        return true;
    }

    // Convert off the GUI thread; the window shows that it is busy meanwhile
    // and takes no other open request.
    const QString strSource = stSetting.MultimediaFile;
    // Kept in a member for slot_wavPrepared; g_stProjectSetting gets the path only after the
    // thread has finished.
    m_strPendingWav = WorkWavFilePath(strSource);
    const QString strTarget = m_strPendingWav;
    m_bOpening = true;
    ShowBusy(true);
    // The lambda holds its own copies of both paths, so the worker never touches
    // g_stProjectSetting.
    QThread *pThread = QThread::create([strSource, strTarget]() { ConvertMediaToWav(strSource, strTarget); });
    pThread->setObjectName(QStringLiteral("ProjectWavConversion"));
    // This widget lives in the GUI thread, so the slot is queued there, and the connection ends
    // with the widget. Both connections are made before start(), or a quick conversion could
    // finish unheard.
    connect(pThread, &QThread::finished, this, &ProjectContentWidget::slot_wavPrepared);
    connect(pThread, &QThread::finished, pThread, &QObject::deleteLater);
    m_pConversion = pThread;
    pThread->start();
    return false;
}

// Picks up the opening where CheckMedia returned false, back in the GUI thread. The overlay and
// the lock are removed before FinishOpen, so neither is left on when the signal goes out.
void ProjectContentWidget::slot_wavPrepared()
{
    ShowBusy(false);
    m_bOpening = false;
    // The WAV path is taken whatever the conversion gave; the editor's
    // waveform view tries again when the file is missing.
    g_stProjectSetting.WavFilePath = m_strPendingWav;
    FinishOpen();
}

void ProjectContentWidget::FinishOpen()
{
    if (m_bOpeningFromDialog) {
        bool bListed = false;
        // Paths are compared as exact text.
        for (const _ProjectItem &item : g_vecProjectList)
            bListed = bListed || item.path == m_strOpeningPath;
        if (!bListed) {
            _ProjectItem item;
            // baseName stops at the first dot: talk.part1.zvlx is listed as talk.
            item.name = QFileInfo(m_strOpeningPath).baseName();
            item.state = true;
            item.path = m_strOpeningPath;
            g_vecProjectList.push_back(item);
            WriteList();
            RebuildList();
        }
    }
    // Set before the signal, so that its receivers find both the path and g_stProjectSetting
    // ready.
    g_strProjectFile = m_strOpeningPath;
    emit g_pSignalProxy->signal_OpenNewProject();
}

void ProjectContentWidget::ShowBusy(bool b)
{
    if (!b) {
        if (m_pBusy)
            m_pBusy->hide();
        return;
    }
    if (!m_pBusy) {
        // Made on first use and kept for later openings. The true argument moves it to the topmost
        // parent, so it covers the whole window and not just this widget.
        m_pBusy = new QLightBoxWidget(this, true);
        m_pBusy->setObjectName(QStringLiteral("lightBox_PreparingWav"));
        auto *pLabel = new QLabel(QStringLiteral("正在准备音频，请稍候……"), m_pBusy);
        pLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font: 18px \"微软雅黑\"; background: transparent;"));
        pLabel->setAlignment(Qt::AlignCenter);
        auto *pLayout = new QVBoxLayout(m_pBusy);
        pLayout->addWidget(pLabel);
    }
    m_pBusy->show();
}

// Type 1 leads to the media-and-transcript page and type 2 to the media-only page; other values
// change nothing. The page is reset before it is shown.
void ProjectContentWidget::slot_SwitchSrtPage(int iType)
{
    if (iType != 1 && iType != 2)
        return;
    ui->label_Quickstart->hide();
    ui->toolButton_Return->show();
    if (iType == 1) {
        m_pVideoSrtPage->ResetPage();
        ui->stackedWidget->setCurrentWidget(m_pVideoSrtPage);
    } else {
        m_pVideoOnlyPage->ResetPage();
        ui->stackedWidget->setCurrentWidget(m_pVideoOnlyPage);
    }
}

// Undoes slot_SwitchSrtPage: the quick-start label and the Return button swap visibility again.
void ProjectContentWidget::slot_clickReturnButton()
{
    ui->toolButton_Return->hide();
    ui->label_Quickstart->show();
    if (ui->stackedWidget->currentIndex() != 0)
        ui->stackedWidget->setCurrentIndex(0);
}

QString ProjectContentWidget::ManualPath()
{
    return DataFile(QString::fromUtf8(kManualName));
}

void ProjectContentWidget::slot_clickOperateManualButton()
{
    OpenLocalFile(ManualPath());
}

void ProjectContentWidget::slot_clickAccessWebButton()
{
    OpenWebPage(WebPageUrl(ProductHost(), QStringLiteral("/")));
}

void ProjectContentWidget::slot_clickHelpButton()
{
    OpenWebPage(WebPageUrl(ProductHost(), QStringLiteral("/faq.html")));
}

// Rebuilds the rows only; the page stack and the Return button stay as they are.
void ProjectContentWidget::slot_ReturnFirstPage()
{
    RebuildList();
}
