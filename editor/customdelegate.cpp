/*
 * Chooses editor and data transfer by column: none for the row number, a QLineEdit for the two
 * times, and the QItemDelegate behaviour for the rest. The view calls createEditor, then
 * setEditorData, and setModelData on commit, so these three have to agree on which columns hold
 * times; IsTimeColumn is their shared test. Time text passes through Qt::EditRole as it stands in
 * both directions, with no check of its form here.
 */
#include "editor/customdelegate.h"

#include "editor/srtlistwidget.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
bool IsTimeColumn(const QModelIndex &index)
{
    return index.column() == SrtColumnStart || index.column() == SrtColumnEnd;
}
} // namespace

CustomDelegate::CustomDelegate(QObject *parent) : QItemDelegate(parent) {}

bool CustomDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The view installs its delegate as event filter on the editor, which is how the editor's
    // events get here. end(false) drops a selection and puts the cursor last; the event still goes
    // on to the base class, which handles keys such as Enter and Escape.
    if (event->type() == QEvent::StyleAnimationUpdate) {
        if (auto *pLineEdit = qobject_cast<QLineEdit *>(object))
            pLineEdit->end(false);
    }
    return QItemDelegate::eventFilter(object, event);
}

void CustomDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    QItemDelegate::paint(painter, option, index);
    // The painter is shared with the cells drawn next, so the pen must not stay changed.
    painter->save();
    painter->setPen(QPen(QColor(188, 190, 189), 1));
    // QRect's right side is left + width - 1: a cell at x 0 with width 100 gets its line at x 99,
    // still inside the cell.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QWidget *CustomDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (index.column() == SrtColumnNumber)
        return nullptr;
    if (IsTimeColumn(index))
        return new QLineEdit(parent);
    return QItemDelegate::createEditor(parent, option, index);
}

void CustomDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *pLineEdit = qobject_cast<QLineEdit *>(editor);
    if (!IsTimeColumn(index) || !pLineEdit) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    pLineEdit->setText(index.model()->data(index, Qt::EditRole).toString());
    // The view selects the whole text once the editor is set up; the cursor
    // goes to the end after that, so typing adds to the time instead of
    // replacing it.
    QPointer<QLineEdit> pGuard(pLineEdit);
    QTimer::singleShot(0, pLineEdit, [pGuard]() {
        if (pGuard)
            pGuard->end(false);
    });
}

void CustomDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                  const QModelIndex &index) const
{
    auto *pLineEdit = qobject_cast<QLineEdit *>(editor);
    if (!IsTimeColumn(index) || !pLineEdit) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, pLineEdit->text(), Qt::EditRole);
}

void CustomDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect);
}
