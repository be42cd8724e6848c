// The editor window: a frameless 1280 x 720 window with the title bar over a
// content container (content area and status bar), the floating zoom tool
// bar, and a dimming overlay over the container that carries the job
// progress window and its close button. It starts subtitle jobs after its
// checks and questions, shows the project-loading layer and switches between
// normal and maximised size. The start window creates it (after storing
// g_rectScreen), centres and shows it, and closes it, which deletes it.
#pragma once

#include <QPointer>
#include <QWidget>

class BottomToolWidget;
class MainContentWidget;
class MainStatusWidget;
class MainTitleWidget;
class QLightBoxWidget;
class QToolButton;
class QVBoxLayout;
class SrtProgressWidget;

namespace Ui {
class MainWidget;
}

class MainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidget(QWidget *parent = nullptr);
    ~MainWidget() override;

    MainTitleWidget *TitleWidget() const { return m_pTitleWidget; }
    MainContentWidget *ContentWidget() const { return m_pContentWidget; }
    MainStatusWidget *StatusWidget() const { return m_pStatusWidget; }
    QWidget *ContentContainer() const { return m_pContainer; }
    SrtProgressWidget *ProgressWidget() const { return m_pSrtProgressWidget; }
    QLightBoxWidget *LightBox() const { return m_pLightBox; }
    QToolButton *LightBoxCloseButton() const { return m_pCloseLightBoxButton; }
    BottomToolWidget *FloatingToolBar() const { return m_pBottomToolWidget; }
    bool IsMaximised() const { return m_bMaximised; }

protected:
    void changeEvent(QEvent *event) override;
    // A close asked for by the window manager (Alt+F4, the window menu) runs
    // the title bar's close questions; the start window's own close goes on.
    void closeEvent(QCloseEvent *event) override;

public slots:
    void slot_Maxnormal(bool b);
    void slot_NoticeAutoalignment();
    void slot_NoticeVoiceRecognition();
    void slot_NoticeShowProcessOverlayWidget();
    void slot_NoticeShowMargintimeAdjustWidget();
    void slot_noticeShowBottomtoolWidget();
    void slot_noticeGenerateSrtError();
    void slot_closeLightBox();
    void slot_noticeShowLoadProjectLayer(bool b);

private:
    void StartJob(bool bVoiceRecognition);
    void ShowLightBox();
    void PlaceBottomToolWidget();

    Ui::MainWidget *ui;
    QWidget *m_pContainer = nullptr;
    MainTitleWidget *m_pTitleWidget = nullptr;
    MainContentWidget *m_pContentWidget = nullptr;
    MainStatusWidget *m_pStatusWidget = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    SrtProgressWidget *m_pSrtProgressWidget = nullptr;
    // The last overlap and margin-time dialogs opened; each deletes itself
    // when closed.
    QPointer<QWidget> m_pRemoveOverlayWidget;
    QPointer<QWidget> m_pMarginTimeAdjustWidget;
    // The floating zoom tool bar, a tool window that is a child of this one.
    BottomToolWidget *m_pBottomToolWidget = nullptr;
    QLightBoxWidget *m_pLightBox = nullptr;
    QToolButton *m_pCloseLightBoxButton = nullptr;
    bool m_bMaximised = false;
};
