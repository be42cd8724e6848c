// The editor's 54-px title and command bar: the window's drag handle and
// buttons (minimise, maximise/restore, close), the editor's commands (open
// media, open subtitle or transcript file, align, recognise, save, export),
// the account corner and the batch button. It saves the project, shows the
// "保存成功" toast and runs the questions that close the editor.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class BottomToolWidget;
class InfoTipWidget;
class QLabel;
class QTimer;
class QToolButton;

class MainTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainTitleWidget(QWidget *parent = nullptr);
    // The questions of closing the project: a job that runs, unsaved work
    // (saved here when the user asks). True when the project may close.
    bool AskCloseQuestions();
    ~MainTitleWidget() override;

    void StartTipTimer(int iMilliseconds);
    // The floating tool bar that dragging the bar moves along.
    void SetBottomToolWidget(BottomToolWidget *pBottomToolWidget);
    // Writes the open project to its file (asking for the file the first
    // time) and adds it to the project list. False when nothing was written.
    bool SaveProject();

    InfoTipWidget *Toast() const { return m_pInfoTip; }
    QWidget *ExportDialog() const { return m_pSrtSaveWidget; }
    bool IsNormalSize() const { return m_bNormalSize; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

signals:
    void signal_Maxnormal(bool b);

public slots:
    void slot_showMin();
    void showMaxNormal();
    void slot_clickOpenMediafileButton();
    void slot_clickOpenSrtfileButton();
    void slot_clickAutoalignButton();
    void slot_clickVoiceRecogButton();
    void slot_clickSaveprojectButton();
    void slot_clickExportsrtButton();
    void slot_clickCloseButton();
    void slot_tipTimerout();
    void slot_clickLoginButton();
    void slot_clickRegButton();
    void slot_clickPersonCenterButton();
    void slot_noticeLoginSuccess(QString strUserName);
    void slot_NoticeLogout();
    void slot_clickBacktaskButton();
    void slot_noticeBatchState(int iState);

private:
    QToolButton *MakeButton(const char *pszName, const QString &strCaption);
    void ShowUserName(const QString &strUserName);
    void Notice(QWidget *pParent, const QString &strText);

    QPoint m_pressPos;
    bool m_bDragging = false;
    QLabel *m_pLogo = nullptr;
    QLabel *m_pSeparator = nullptr;
    QLabel *m_pGap = nullptr;
    QToolButton *m_pOpenMediaButton = nullptr;
    QToolButton *m_pOpenSrtButton = nullptr;
    QToolButton *m_pAutoalignButton = nullptr;
    QToolButton *m_pVoiceRecogButton = nullptr;
    QToolButton *m_pSaveProjectButton = nullptr;
    QToolButton *m_pExportButton = nullptr;
    QToolButton *m_pBacktaskButton = nullptr;
    QToolButton *m_pPersonCenterButton = nullptr;
    QLabel *m_pUserNameLabel = nullptr;
    QToolButton *m_pLoginButton = nullptr;
    QToolButton *m_pRegButton = nullptr;
    QToolButton *m_pMinButton = nullptr;
    QToolButton *m_pRestoreButton = nullptr;
    QToolButton *m_pMaxButton = nullptr;
    QToolButton *m_pCloseButton = nullptr;
    bool m_bNormalSize = true;
    // A top-level window without parent, deleted with the bar.
    InfoTipWidget *m_pInfoTip = nullptr;
    QTimer *m_pTipTimer = nullptr;
    QWidget *m_pWindow = nullptr;
    // The last export dialog opened; it deletes itself when closed.
    QPointer<QWidget> m_pSrtSaveWidget;
    // Owned by the editor window; moved along when the bar drags the window.
    QPointer<BottomToolWidget> m_pBottomToolWidget;
};
