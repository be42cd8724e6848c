/*
 * Builds a title bar in code and ties its buttons to the window, to TitleBarAccount and to
 * g_pSignalProxy. Login, logout and batch state come back as proxy signals, and the account and
 * batch widgets change their look in those slots, not on the click. The bar minimises and drags
 * window() itself but leaves maximising to whoever receives signal_Maxnormal.
 */
#include "shell/projecttitlewidget.h"

#include "core/globals.h"
#include "core/signalproxy.h"
#include "widgets/titlebaraccount.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
// Presses this close to the right edge never start a drag: the window
// buttons live there.
constexpr int kNoDragRight = 170;
}

ProjectTitleWidget::ProjectTitleWidget(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(54);

    m_pLogo = new QLabel(this);
    m_pLogo->setObjectName(QStringLiteral("label_Logo"));
    m_pLogo->setFixedSize(68, 41);
    m_pLogo->setPixmap(QPixmap(QStringLiteral(":/image/titlebar/logo1.png")));

    m_pBacktask = MakeButton("backtask", "toolButton_Backtask");
    m_pBacktask->setFixedSize(32, 32);
    m_pBacktask->setToolTip(QStringLiteral("批量处理"));
    m_pPersonCenter = MakeButton("personcenter", "toolButton_PersonCenter");
    m_pPersonCenter->setFixedSize(32, 32);
    m_pPersonCenter->setToolTip(QStringLiteral("个人中心"));

    m_pUserName = new QLabel(this);
    m_pUserName->setObjectName(QStringLiteral("label_UserName"));
    m_pUserName->setFixedWidth(74);
    m_pUserName->setAlignment(Qt::AlignCenter);
    m_pUserName->setStyleSheet(QStringLiteral("color: rgb(83, 167, 222);font-size: 16px;font-family: Microsoft YaHei;"));
    m_pUserName->hide();

    m_pLogin = MakeButton("login", "toolButton_Login");
    m_pLogin->setFixedWidth(32);
    m_pLogin->setText(QStringLiteral("登录"));
    m_pReg = MakeButton("reg", "toolButton_Reg");
    m_pReg->setFixedWidth(32);
    m_pReg->setText(QStringLiteral("注册"));

    m_pMin = MakeButton("min", "toolButton_Min");
    m_pRestore = MakeButton("normal", "toolButton_Restore");
    m_pMax = MakeButton("max", "toolButton_Max");
    m_pClose = MakeButton("close", "toolButton_Close");
    for (QToolButton *pButton : {m_pMin, m_pRestore, m_pMax, m_pClose})
        pButton->setFixedSize(24, 24);
    // Max shown and Restore hidden is the pair showMaxNormal sets when m_bNormal is true.
    m_pRestore->hide();

    auto *pLayout = new QHBoxLayout(this);
    pLayout->setSpacing(10);
    pLayout->addWidget(m_pLogo);
    pLayout->addStretch();
    // The element type is spelled out because the list mixes QLabel and QToolButton pointers, from
    // which a plain braced list could not deduce one type.
    for (QWidget *w : std::initializer_list<QWidget *>{m_pBacktask, m_pPersonCenter, m_pUserName, m_pLogin, m_pReg,
                                                      m_pMin, m_pRestore, m_pMax, m_pClose})
        pLayout->addWidget(w);

    connect(m_pMin, SIGNAL(clicked()), this, SLOT(slot_showMin()));
    connect(m_pRestore, SIGNAL(clicked()), this, SLOT(showMaxNormal()));
    connect(m_pMax, SIGNAL(clicked()), this, SLOT(showMaxNormal()));
    // Ends the event loop, not just this window: app.exec() returns in main, which then deletes an
    // editor still open before the start window goes.
    connect(m_pClose, SIGNAL(clicked()), qApp, SLOT(quit()));
    connect(m_pLogin, SIGNAL(clicked()), this, SLOT(slot_clickLoginButton()));
    connect(m_pReg, SIGNAL(clicked()), this, SLOT(slot_clickRegButton()));
    connect(m_pPersonCenter, SIGNAL(clicked()), this, SLOT(slot_clickPersonCenterButton()));
    connect(m_pBacktask, SIGNAL(clicked()), this, SLOT(slot_clickBacktaskButton()));
    connect(g_pSignalProxy, SIGNAL(signal_LoginSuccess(QString)), this, SLOT(slot_noticeLoginSuccess(QString)));
    connect(g_pSignalProxy, SIGNAL(signal_NoticeLogout()), this, SLOT(slot_NoticeLogout()));
    connect(g_pSignalProxy, SIGNAL(signal_noticeBatchState(int)), this, SLOT(slot_noticeBatchState(int)));
}

QToolButton *ProjectTitleWidget::MakeButton(const char *pszName, const char *pszObjectName)
{
    auto *pButton = new QToolButton(this);
    pButton->setObjectName(QLatin1String(pszObjectName));
    // A dynamic property that style sheets can select by. Qt does not restyle a widget when such a
    // property changes later, so it is set here, before the button is first shown.
    pButton->setProperty("name", QLatin1String(pszName));
    pButton->setAutoRaise(true);
    pButton->setFocusPolicy(Qt::NoFocus);
    pButton->setCursor(Qt::PointingHandCursor);
    return pButton;
}

QString ProjectTitleWidget::BatchStateStyleSheet(int iState)
{
    return TitleBarAccount::BatchStateStyleSheet(iState);
}

void ProjectTitleWidget::slot_showMin()
{
    if (window())
        window()->showMinimized();
}

// Serves both the Max and the Restore button, so it flips the state instead of setting it. With
// m_bNormal true, a click hides Max, shows Restore and emits false; the next click undoes this and
// emits true. The window's size is not touched here.
void ProjectTitleWidget::showMaxNormal()
{
    m_bNormal = !m_bNormal;
    m_pRestore->setVisible(!m_bNormal);
    m_pMax->setVisible(m_bNormal);
    emit signal_Maxnormal(m_bNormal);
}

void ProjectTitleWidget::slot_clickLoginButton()
{
    TitleBarAccount::AskLogin();
}

void ProjectTitleWidget::slot_clickRegButton()
{
    TitleBarAccount::AskRegister();
}

void ProjectTitleWidget::slot_clickPersonCenterButton()
{
    TitleBarAccount::ShowPersonCentre(m_pPersonCenter);
}

void ProjectTitleWidget::slot_clickBacktaskButton()
{
    // Opening the batch window moves state 2 on to 3; other states stay as they are. The global is
    // written before the signal, so a receiver that reads it already finds 3. The signal also
    // comes back to slot_noticeBatchState, which restyles the button.
    if (g_iBatchState == 2) {
        g_iBatchState = 3;
        emit g_pSignalProxy->signal_noticeBatchState(3);
    }
    emit g_pSignalProxy->signal_NoticeShowBatchWidget();
}

void ProjectTitleWidget::slot_noticeLoginSuccess(QString strUserName)
{
    m_pLogin->hide();
    m_pReg->hide();
    // A name wider than the label's fixed 74 pixels is cut with an ellipsis; the tool tip and
    // g_strUserName keep it whole.
    m_pUserName->setText(QFontMetrics(m_pUserName->font()).elidedText(strUserName, Qt::ElideRight, m_pUserName->width()));
    m_pUserName->setToolTip(strUserName);
    m_pUserName->show();
    g_strUserName = strUserName;
}

void ProjectTitleWidget::slot_NoticeLogout()
{
    m_pUserName->hide();
    m_pLogin->show();
    m_pReg->show();
}

void ProjectTitleWidget::slot_noticeBatchState(int iState)
{
    m_pBacktask->setStyleSheet(TitleBarAccount::BatchStateStyleSheet(iState));
}

void ProjectTitleWidget::mousePressEvent(QMouseEvent *event)
{
    // In a bar 1000 wide, a press at x 829 starts a drag, while one at 830 is ignored since 830 +
    // 170 reaches the width.
    if (event->x() + kNoDragRight >= width())
        return;
    m_pressPos = event->pos();
    m_bDragging = true;
}

void ProjectTitleWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_bDragging = false;
}

void ProjectTitleWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The left button is tested here because a press of any button sets m_bDragging.
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton) || !window())
        return;
    QWidget *pWindow = window();
    // Positions are relative to the bar, which moves with the window, so m_pressPos stays fixed
    // for the whole drag. Pressed at (100, 20) and moved to (110, 25), the window shifts by (10,
    // 5) and the pointer is over (100, 20) of the bar again.
    pWindow->move(pWindow->pos() + (event->pos() - m_pressPos));
}

void ProjectTitleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(35, 62, 83));
}
