// One card of the task choice page: a title and two lines of explanation on a
// dark tile that brightens under the mouse. Every mouse release over the card
// (the release of a press that started on it, wherever it ends) is a click.
#pragma once

#include <QWidget>

namespace Ui {
class SrtTasktypeITem;
}

class SrtTasktypeITem : public QWidget
{
    Q_OBJECT
public:
    explicit SrtTasktypeITem(QWidget *parent = nullptr);
    ~SrtTasktypeITem() override;

    void SetTexts(const QString &strFirst, const QString &strSecond, const QString &strThird);

signals:
    void signal_ClickSrtTaskItem();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SetLabelStyles(const char *pszTitle, const char *pszLines);

    Ui::SrtTasktypeITem *ui;
};
