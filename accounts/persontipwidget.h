// The account pop-up that drops down from a title bar's person-centre
// button: the remaining service time with "充值", and the links to the
// consumption record, the invitation-code exchange, the password change,
// cancelling the automatic login and logging out. Built once by the start
// window and afterwards only shown and hidden; it hides itself one second
// after it is shown unless the mouse enters it, and as soon as the mouse
// leaves it.
#pragma once

#include <QWidget>

class QTimer;

namespace Ui {
class PersonTipWidget;
}

class PersonTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PersonTipWidget(QWidget *parent = nullptr);
    ~PersonTipWidget() override;

    // Shows the "取消自动登录" link only while the automatic login is on and
    // fetches the remaining time; called before every show.
    void Refresh();
    // Puts the remaining time into the label; a failure is shown in a
    // message box and the label keeps its text.
    void QueryBalance();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

public slots:
    void slot_timeout();
    void slot_clickChargeButton();
    void slot_clickLookupConsumeLabel();
    void slot_clickAlterPwdLabel();
    void slot_clickCancelAutoLogin();
    void slot_clickLoginoutLabel();
    void slot_clickInvitationCodeLabel();

private:
    Ui::PersonTipWidget *ui;
    QTimer *m_pTimer;
};
