/*
 * Builds a one-button notice on the stack and blocks in exec until the user closes it.
 */
#include "jobs/startpagenotice.h"

#include "shell/msgbox.h"

namespace StartPageNotice {

void Show(const QString &strMessage)
{
    MsgBox box(nullptr);
    box.setFixedSize(350, 160);
    box.SetTitle(QStringLiteral("提示"));
    box.SetTip(strMessage);
    box.SetCancelHidden(true);
    box.SetOkText(QStringLiteral("好的"));
    box.exec();
}

} // namespace StartPageNotice
