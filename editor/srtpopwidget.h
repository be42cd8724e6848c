// The small menu that opens at the pointer on a right click in a subtitle's
// text cell: five colour tags and the commands merge with the previous or
// the next subtitle, split and delete. It changes nothing itself; it tells
// the table the row and the choice. It hides one second after it appeared
// unless the pointer enters it, and at once when the pointer leaves it.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QTimer;

namespace Ui {
class SrtPopWidget;
}

class SrtPopWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SrtPopWidget(QWidget *parent = nullptr);
    ~SrtPopWidget() override;

    // The row the pop-up is opened for; selects the button of its tag.
    void SetRow(int row);
    int Row() const { return m_iRow; }

signals:
    void signal_noticeColorTag(int iRow, QColor color);
    void signal_noticeCommand(int iRow, QString str);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

public slots:
    void slot_clickColorButton();
    void slot_clickCommandLabel();
    void slot_timeout();

private:
    Ui::SrtPopWidget *ui;
    int m_iRow = -1;
    QTimer *m_pHideTimer = nullptr;
};
