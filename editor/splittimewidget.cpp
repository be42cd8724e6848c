#include "editor/splittimewidget.h"

#include "ui_splittimewidget.h"

#include "core/srtitem.h"
#include "core/textcodec.h"

#include <QDebug>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <vector>

SplitTimeWidget::SplitTimeWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SplitTimeWidget)
{
    ui->setupUi(this);
    ui->label_Orgin->clear();
    ui->label_Prewhalf->clear();
    ui->label_Nexthalf->clear();
    setWindowFlags(Qt::Popup | Qt::Tool);
    setWindowModality(Qt::ApplicationModal);
    connect(ui->pushButton_Split, SIGNAL(clicked()), this, SLOT(slot_clickSplitButton()));
    connect(ui->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(slot_clickCancelButton()));
    connect(ui->horizontalSlider, SIGNAL(valueChanged(int)), this, SLOT(slot_SlidervalueChanged(int)));
}

SplitTimeWidget::~SplitTimeWidget()
{
    delete ui;
}

int SplitTimeWidget::CutPosition(const QString &strText, int iValue)
{
    // The proportion is taken of the characters the user sees, so that no
    // cut falls inside one (for text of single UTF-16 units that is the
    // same as counting units).
    std::vector<int> vecBounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, strText);
    for (int p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        vecBounds.push_back(p);
    if (vecBounds.back() != strText.size())
        vecBounds.push_back(strText.size());
    const int n = int(vecBounds.size()) - 1;
    const int b = std::clamp(int(std::floor(n * (iValue / 100.0) + 0.5)), 0, n);
    return vecBounds[size_t(b)];
}

void SplitTimeWidget::ShowHalves(int iValue)
{
    const int b = CutPosition(m_strWholeText, iValue);
    ui->label_Prewhalf->setText(m_strWholeText.left(b));
    ui->label_Nexthalf->setText(m_strWholeText.mid(b));
}

void SplitTimeWidget::SetRow(int row)
{
    m_iRow = row;
    m_baLoadedText.clear();
    if (row >= 0 && size_t(row) < g_vecSrtList.size())
        m_baLoadedText = g_vecSrtList[size_t(row)].strText;
    m_strWholeText = AnsiToUnicode(m_baLoadedText);
    ui->label_Orgin->setText(m_strWholeText);
    ShowHalves(50);
    ui->horizontalSlider->setValue(50);
}

void SplitTimeWidget::slot_clickCancelButton()
{
    hide();
}

void SplitTimeWidget::slot_SlidervalueChanged(int value)
{
    qDebug() << "value:\t" << value;
    ShowHalves(value);
}

void SplitTimeWidget::slot_clickSplitButton()
{
    const int v = ui->horizontalSlider->value();
    // The subtitle must still be the one that was loaded: the list may have
    // been replaced meanwhile (a job, another project).
    if (v == 0 || m_iRow < 0 || size_t(m_iRow) >= g_vecSrtList.size()
        || g_vecSrtList[size_t(m_iRow)].strText != m_baLoadedText) {
        hide();
        return;
    }
    const double dRatio = v / 100.0;
    _SrtItem s = g_vecSrtList[size_t(m_iRow)];
    _SrtItem t;
    const qint64 x = SrtTimeToMilliseconds(s.stStart);
    const qint64 y = SrtTimeToMilliseconds(s.stEnd);
    // A span that already ends before its start is cut at its start.
    const qint64 iCut = std::max(x, x + qint64(double(y - x) * dRatio));
    s.stEnd = t.stStart = MillisecondsToSrtTime(iCut);
    t.stEnd = MillisecondsToSrtTime(std::max(y, iCut));
    s.strText = UnicodeToAnsi(ui->label_Prewhalf->text());
    t.strText = UnicodeToAnsi(ui->label_Nexthalf->text());
    g_vecSrtList[size_t(m_iRow)] = s;
    g_vecSrtList.insert(g_vecSrtList.begin() + m_iRow + 1, t);
    emit signal_noticeUpdate();
    hide();
}
