/*
 * Draws the cells of one column as a progress bar and leaves the others to the base delegate. The
 * cell's display value supplies both the filling and the percentage text, while a hidden
 * QProgressBar supplies the styled look.
 */
#include "jobs/progressbardelegate.h"

#include <QApplication>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace {
const int kProgressColumn = 3;
}

// The bar has no parent, so the destructor has to delete it.
ProgressBarDelegate::ProgressBarDelegate(QObject *parent) : QStyledItemDelegate(parent), m_pBar(new QProgressBar)
{
    m_pBar->setStyleSheet(QStringLiteral("QProgressBar{\tborder:none;\ttext-align: center;background:rgb(210, 225, "
                                         "240);}QProgressBar::chunk{background: rgb(192, 192, 192);}"));
}

ProgressBarDelegate::~ProgressBarDelegate()
{
    delete m_pBar;
}

void ProgressBarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (index.column() != kProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem viewOption(option);
    initStyleOption(&viewOption, index);
    viewOption.state &= ~QStyle::State_HasFocus;
    // The base class paints the cell first, without the focus frame, and the bar is then drawn
    // over it.
    QStyledItemDelegate::paint(painter, viewOption, index);

    const int iValue = index.data(Qt::DisplayRole).toInt();
    QStyleOptionProgressBar bar;
    if (option.widget)
        bar.initFrom(option.widget);
    bar.state |= QStyle::State_Horizontal;
    // Set after initFrom, which fills in the whole widget's rectangle. The margins turn a cell of
    // 100 by 30 into a bar of 94 by 18.
    bar.rect = QRect(option.rect.left() + 3, option.rect.top() + 6, option.rect.width() - 6,
                     option.rect.height() - 12);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = qBound(0, iValue, 100);
    bar.text = QStringLiteral("%1%").arg(iValue);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    // The bar's own style is the application's style wrapped by its style
    // sheet, so the sheet's colours hold with or without an application sheet.
    m_pBar->style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, m_pBar);
}
