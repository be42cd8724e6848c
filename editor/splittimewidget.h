// The dialog "切分时间轴" that cuts one subtitle in two: it shows the text and
// the two halves a slider (0 to 100 percent) makes; on confirmation the
// subtitle keeps the first half of its text and of its time span and a new
// subtitle with the second half follows it. The table creates it once and
// deletes it with itself.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace Ui {
class SplitTimeWidget;
}

class SplitTimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SplitTimeWidget(QWidget *parent = nullptr);
    ~SplitTimeWidget() override;

    // Loads subtitle row of g_vecSrtList into the dialog (slider at 50).
    void SetRow(int row);
    int Row() const { return m_iRow; }

    // Where strText is cut for a slider value of iValue (0 to 100), as a
    // UTF-16 position: the share of its characters, rounded half up, never
    // inside a character (a surrogate pair, an emoji sequence, a letter with
    // its marks).
    static int CutPosition(const QString &strText, int iValue);

signals:
    void signal_noticeUpdate();

public slots:
    void slot_clickCancelButton();
    void slot_clickSplitButton();
    void slot_SlidervalueChanged(int value);

private:
    void ShowHalves(int iValue);
    // Shows strText in one of the three text labels: whole when it fits,
    // else shortened in the middle, the whole text then as its tool-tip.
    void ShowText(QLabel *pLabel, const QString &strText);

    Ui::SplitTimeWidget *ui;
    QString m_strWholeText;
    QString m_strFirstHalf;  // the halves of the slider's cut
    QString m_strSecondHalf;
    QByteArray m_baLoadedText; // the subtitle's text as it was loaded
    int m_iRow = -1;
};
