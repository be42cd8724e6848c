// The change-password dialog "修改密码": the current password and the new
// one twice, checked here and sent to the service, which verifies the
// current one. Made anew by the start window for every request.
#pragma once

#include <QWidget>

class QRegularExpressionValidator;

namespace Ui {
class UpdatePwdWidget;
}

class UpdatePwdWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UpdatePwdWidget(QWidget *parent = nullptr);
    ~UpdatePwdWidget() override;

public slots:
    void slot_clickConfirmButton();
    void slot_clickCacelButton();

private:
    Ui::UpdatePwdWidget *ui;
    QRegularExpressionValidator *m_pValidator;
};
