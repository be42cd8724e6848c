// The start window: the frameless 1280 x 720 window the user sees first and
// returns to whenever the editor closes. It owns the start side of the
// program (title bar, project area, the account windows, the batch window,
// the system tip) and is the only creator of the editor window.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class BatchAutoalignWidget;
class ConsumeRecordWidget;
class PersonTipWidget;
class UpdatePwdWidget;
class FileDownloader;
class SystemTipWidget;
class LoginWidget;
class ProjectTitleWidget;
class ProjectContentWidget;
class QTimer;
class QVBoxLayout;

namespace Ui {
class SubtitleProjectPage;
}

class SubtitleProjectPage : public QWidget
{
    Q_OBJECT
public:
    explicit SubtitleProjectPage(QWidget *parent = nullptr);
    ~SubtitleProjectPage() override;

    // The per-project state reset of a new project and of the return to the
    // start window.
    static void ResetProjectState();

    // Makes the editor window; tests of the start window alone put a stand-in
    // here. Null restores the real editor.
    typedef QWidget *(*EditorFactory)();
    static void SetEditorFactory(EditorFactory factory);

    ProjectTitleWidget *TitleBar() const { return m_pTitle; }
    ProjectContentWidget *ProjectArea() const { return m_pContent; }
    QWidget *EditorWindow() const { return m_pEditor; }
    LoginWidget *LoginDialog() const { return m_pLoginWidget; }
    PersonTipWidget *PersonTip() const { return m_pPersonTip; }
    UpdatePwdWidget *UpdatePwdDialog() const { return m_pUpdatePwdWidget; }
    ConsumeRecordWidget *ConsumeRecordWindow() const { return m_pConsumeRecordWidget; }
    BatchAutoalignWidget *BatchWindow() const { return m_pBatchWidget; }
    SystemTipWidget *SystemTip() const { return m_pSystemTip; }
    FileDownloader *UpdateDownloader() const { return m_pDownloader; }

    // The address of the version file on the product web host; invalid when
    // the host setting is not a plain host.
    static QUrl VersionFileUrl();
    // Starts the updater beside the program with the address; false when it
    // is missing or does not start.
    static bool StartUpdater(const QString &strUrl);
    bool IsMaximised() const { return m_bMaximised; }
    // Tells, once, why the last update was not installed, when the updater
    // left its reason; called when the start window first shows.
    void ShowUpdateRefusal();

public slots:
    void slot_Maxnormal(bool b);
    void slot_noticeShowLoginWidget();
    void slot_noticeShowRegWidget();
    void slot_OpenPersonInfoWidget(QPoint p);
    void slot_NoticeNewProject();
    void slot_NoticeShowUpdatePwdWidget();
    void slot_NoticeShowConsumeRecordWidget();
    void slot_ReturnFirstpage();
    void slot_OpenNewProject();
    void slot_RequestAutoalignment(QString strMediaFile, QString strTxtfile);
    void slot_NoticeShowExchangeIvCodeWidget();
    void slot_NoticeShowBatchWidget();
    void slot_downVersionFile();
    void slot_checkTimerout();
    void slot_gTimer();
    void slot_showSystemtipW();

private:
    // The window the dialogs of the account and the batch open on.
    QWidget *Opener();
    void OpenEditorWindow();
    QWidget *CreateEditorWindow();

    Ui::SubtitleProjectPage *ui;
    ProjectTitleWidget *m_pTitle = nullptr;
    ProjectContentWidget *m_pContent = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    PersonTipWidget *m_pPersonTip = nullptr;      // no parent, deleted here
    LoginWidget *m_pLoginWidget = nullptr;        // no parent, deleted here
    UpdatePwdWidget *m_pUpdatePwdWidget = nullptr;         // no parent, replaced per request
    ConsumeRecordWidget *m_pConsumeRecordWidget = nullptr; // no parent, replaced per request
    BatchAutoalignWidget *m_pBatchWidget = nullptr; // no parent, deleted here
    SystemTipWidget *m_pSystemTip = nullptr;       // no parent, lives until the process ends
    FileDownloader *m_pDownloader = nullptr;
    QPointer<QWidget> m_pEditor;  // the editor deletes itself when closed
    QTimer *m_pUpdateTimer = nullptr;
    bool m_bMaximised = false;
};
