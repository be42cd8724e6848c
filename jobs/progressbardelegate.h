// Paints the progress column of the batch table as a progress bar with its
// percentage; every other column as usual.
#pragma once

#include <QStyledItemDelegate>

class QProgressBar;

class ProgressBarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProgressBarDelegate(QObject *parent = nullptr);
    ~ProgressBarDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Never shown: it carries the bar's style sheet to the style that draws it.
    QProgressBar *m_pBar;
};
