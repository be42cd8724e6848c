// What the start window's and the editor's title bars share: the account
// buttons (login, register, the person centre) and the look of the batch
// button for each batch state.
#pragma once

#include <QString>

class QWidget;

namespace TitleBarAccount {

void AskLogin();
void AskRegister();
// The person centre below pAnchor when somebody is logged in, else the login.
void ShowPersonCentre(const QWidget *pAnchor);
// The batch button's style sheet: 1 running, 2 finished, anything else idle.
QString BatchStateStyleSheet(int iState);

} // namespace TitleBarAccount
