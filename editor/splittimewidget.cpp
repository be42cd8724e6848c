#include "editor/splittimewidget.h"

#include "ui_splittimewidget.h"

#include "core/srtedits.h"
#include "core/srtitem.h"
#include "core/textcodec.h"

#include <QDebug>
#include <QLabel>
#include <QLayout>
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
    // The text labels take the width the captions leave, whatever their
    // text; a longer text is shortened to it (ShowText).
    for (QLabel *pLabel : {ui->label_Orgin, ui->label_Prewhalf, ui->label_Nexthalf}) {
        pLabel->setSizePolicy(QSizePolicy::Ignored, pLabel->sizePolicy().verticalPolicy());
        pLabel->setMinimumWidth(0);
    }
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
    m_strFirstHalf = m_strWholeText.left(b);
    m_strSecondHalf = m_strWholeText.mid(b);
    ShowText(ui->label_Prewhalf, m_strFirstHalf);
    ShowText(ui->label_Nexthalf, m_strSecondHalf);
}

void SplitTimeWidget::ShowText(QLabel *pLabel, const QString &strText)
{
    // The dialog has a fixed size: laid out, the label's width is known
    // before the dialog is first shown.
    layout()->activate();
    pLabel->ensurePolished(); // its style sheet's font
    const int w = pLabel->contentsRect().width();
    const QString strShown = pLabel->fontMetrics().elidedText(strText, Qt::ElideMiddle, w);
    pLabel->setText(strShown);
    pLabel->setToolTip(strShown == strText ? QString() : strText);
}

void SplitTimeWidget::SetRow(int row)
{
    m_iRow = row;
    m_baLoadedText.clear();
    if (row >= 0 && size_t(row) < g_vecSrtList.size())
        m_baLoadedText = g_vecSrtList[size_t(row)].strText;
    m_strWholeText = AnsiToUnicode(m_baLoadedText);
    ShowText(ui->label_Orgin, m_strWholeText);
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
    SrtEdits::Split(g_vecSrtList, m_iRow, v / 100.0, UnicodeToAnsi(m_strFirstHalf),
                    UnicodeToAnsi(m_strSecondHalf));
    emit signal_noticeUpdate();
    hide();
}
