// The 54-pixel title bar of the frameless start window: logo, the back-task
// button that shows the batch state and opens the batch window, the person
// centre, the logged-in user's name (or the login and register buttons) and
// the window buttons. Its empty part drags the window.
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;

class ProjectTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectTitleWidget(QWidget *parent = nullptr);

    // The style sheet that gives the back-task button the picture of a batch
    // state (1 running, 2 finished, anything else the normal picture).
    static QString BatchStateStyleSheet(int iState);

signals:
    void signal_Maxnormal(bool b);

public slots:
    void slot_showMin();
    void showMaxNormal();
    void slot_clickLoginButton();
    void slot_clickRegButton();
    void slot_clickPersonCenterButton();
    void slot_clickBacktaskButton();
    void slot_noticeLoginSuccess(QString strUserName);
    void slot_NoticeLogout();
    void slot_noticeBatchState(int iState);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *MakeButton(const char *pszName, const char *pszObjectName);

    QPoint m_pressPos;        // title-bar coordinates of the press that started a drag
    bool m_bDragging = false;
    QLabel *m_pLogo;
    QToolButton *m_pBacktask;
    QToolButton *m_pPersonCenter;
    QLabel *m_pUserName;
    QToolButton *m_pLogin;
    QToolButton *m_pReg;
    QToolButton *m_pMin;
    QToolButton *m_pRestore;
    QToolButton *m_pMax;
    QToolButton *m_pClose;
    bool m_bNormal = true;    // the window is not maximised
};
