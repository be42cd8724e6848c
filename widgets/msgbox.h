// The program's message and confirmation box: frameless and modal, with a
// dark title strip that drags the box, a word-wrapped message and up to three
// buttons (No, OK, Cancel from left to right). exec() returns 1 after OK and
// 0 otherwise; IsDeclined() tells the No button and the close button apart
// from Cancel.
#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

namespace Ui {
class MsgBox;
}

class MsgBox : public QDialog
{
    Q_OBJECT
public:
    explicit MsgBox(QWidget *parent = nullptr);
    ~MsgBox() override;

    void SetTitle(const QString &strTitle);
    void SetTip(const QString &strTip);
    void SetOkText(const QString &strText);
    void SetCancelText(const QString &strText);
    void SetNoText(const QString &strText);
    void SetOkButtonSize(const QSize &size);
    void SetCancelButtonSize(const QSize &size);
    void SetCancelHidden(bool b);
    void SetNoHidden(bool b);
    bool IsDeclined() const { return m_bDeclined; }
    int exec() override;

    // The common notice: 350 x 160, title "提示", the one button "好的";
    // run modally. Returns what exec() returned.
    static int ShowNotice(const QString &strTip, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public slots:
    void slot_clickOkButton();
    void slot_clickCacelButton();
    void slot_clickCloseButton();
    void slot_clickNoButton();

private:
    QLabel *MakeCaption(QPushButton *pButton);
    static void FitCaption(QPushButton *pButton, QLabel *pCaption);

    Ui::MsgBox *ui;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    bool m_bDeclined = false;
    QLabel *m_pOkCaption = nullptr;
    QLabel *m_pNoCaption = nullptr;
    QLabel *m_pCancelCaption = nullptr;
};
