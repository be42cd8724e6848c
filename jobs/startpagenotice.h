// The notices of the start pages' Start buttons.
#pragma once

#include <QString>

namespace StartPageNotice {

// A message box without parent, 350 x 160, title "提示", OK "好的".
void Show(const QString &strMessage);

} // namespace StartPageNotice
