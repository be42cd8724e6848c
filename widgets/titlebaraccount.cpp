/*
 * Passes account clicks on as signals of the shared g_pSignalProxy, which must exist by then, and
 * builds the batch button's style sheet from a pair of pictures.
 */
#include "widgets/titlebaraccount.h"

#include "core/signalproxy.h"
#include "core/usersession.h"

#include <QPoint>
#include <QWidget>

namespace TitleBarAccount {

void AskLogin()
{
    emit g_pSignalProxy->signal_noticeShowLoginWidget();
}

void AskRegister()
{
    emit g_pSignalProxy->signal_noticeShowRegWidget();
}

void ShowPersonCentre(const QWidget *pAnchor)
{
    // The login state is read anew on each call. pAnchor is used only when somebody is logged in
    // and must not be null then.
    if (UserSession::Instance()->IsLogin())
        emit g_pSignalProxy->signal_NoticeShowPersonCenterWidget(pAnchor->mapToGlobal(QPoint(0, 0)));
    else
        AskLogin();
}

QString BatchStateStyleSheet(int iState)
{
    QString strNormal, strHover;
    if (iState == 1) {
        strNormal = QStringLiteral(":/image/batch/process_normal.png");
        strHover = QStringLiteral(":/image/batch/process_hover.png");
    } else if (iState == 2) {
        strNormal = QStringLiteral(":/image/batch/finish_normal.png");
        strHover = QStringLiteral(":/image/batch/finish_hover.png");
    } else {
        strNormal = QStringLiteral(":/image/titlebar/backtask_normal.png");
        strHover = QStringLiteral(":/image/titlebar/backtask_hover.png");
    }
    // A pressed button is usually hovered as well, so the pressed rule comes last to win over the
    // hover rule; it reuses %1, the normal picture.
    return QStringLiteral("QToolButton{border-image:url(%1);}QToolButton:hover{border-image:url(%2);}"
                          "QToolButton:pressed{border-image:url(%1);}")
        .arg(strNormal, strHover);
}

} // namespace TitleBarAccount
