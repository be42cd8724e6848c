#include "shell/startpagefiles.h"

#include "core/signalproxy.h"
#include "core/usersession.h"
#include "shell/fileselectwidget.h"
#include "widgets/msgbox.h"

namespace StartPageFiles {

void ResetTiles(FileSelectWidget *pMedia, FileSelectWidget *pText)
{
    pMedia->ResetTile(1, QStringLiteral(":/image/right/video_bg.png"));
    if (pText)
        pText->ResetTile(2, QStringLiteral(":/image/right/txt_bg.png"));
}

bool Chosen(const FileSelectWidget *pMedia, const FileSelectWidget *pText, QString *pstrMedia,
            QString *pstrText)
{
    if (!UserSession::Instance()->IsLogin()) {
        emit g_pSignalProxy->signal_noticeShowLoginWidget();
        return false;
    }
    *pstrMedia = pMedia->GetFilePath();
    if (pstrMedia->isEmpty()) {
        MsgBox::ShowNotice(QStringLiteral("请先选择媒体文件！"));
        return false;
    }
    if (!pText)
        return true;
    *pstrText = pText->GetFilePath();
    if (pstrText->isEmpty()) {
        MsgBox::ShowNotice(QStringLiteral("请先选择文本文件！"));
        return false;
    }
    return true;
}

} // namespace StartPageFiles
