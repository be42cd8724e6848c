// The item delegate of the subtitle table: no editor for the row number, a
// plain line edit for the two times (cursor at the end of the text), the
// default editor for the text, and a thin light-gray line at the right edge
// of every cell (the table draws no grid).
#pragma once

#include <QItemDelegate>

class CustomDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit CustomDelegate(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

public:
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
