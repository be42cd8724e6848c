/*
 * Serves a stored list of jobs to Qt views and keeps the views in step with each change. Changes
 * to the row or column count sit between a begin and an end call, because views read the counts
 * again once the end call signals; replacing a job in place needs only dataChanged.
 */
#include "jobs/tablemodel.h"

TableModel::TableModel(QObject *parent) : QAbstractTableModel(parent) {}

void TableModel::SetHeaders(const QStringList &headers)
{
    const int iOld = m_headers.size();
    const int iNew = headers.size();
    // Only the difference at the right edge is announced: going from 3 headers to 5 inserts
    // columns 3 to 4, and from 5 to 3 removes the same two. With an equal count only the header
    // texts are refreshed.
    if (iNew > iOld)
        beginInsertColumns(QModelIndex(), iOld, iNew - 1);
    else if (iNew < iOld)
        beginRemoveColumns(QModelIndex(), iNew, iOld - 1);
    m_headers = headers;
    if (iNew > iOld)
        endInsertColumns();
    else if (iNew < iOld)
        endRemoveColumns();
    if (iNew > 0)
        emit headerDataChanged(Qt::Horizontal, 0, iNew - 1);
}

void TableModel::SetRows(const BatchJobList &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void TableModel::AppendRow(const _BatchJob &job)
{
    const int iRow = int(m_rows.size());
    beginInsertRows(QModelIndex(), iRow, iRow);
    m_rows.push_back(job);
    endInsertRows();
}

void TableModel::RemoveRowAt(int iRow)
{
    if (iRow < 0 || iRow >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), iRow, iRow);
    m_rows.erase(m_rows.begin() + iRow);
    endRemoveRows();
}

void TableModel::SetRow(int iRow, const _BatchJob &job)
{
    if (iRow < 0 || iRow >= int(m_rows.size()))
        return;
    _BatchJob &row = m_rows[size_t(iRow)];
    // Compared before the assignment, since row refers to the stored job about to be overwritten.
    // An unchanged job causes no repaint, and with no headers there is no last column to announce.
    const bool bSame = row.number == job.number && row.mediaPath == job.mediaPath
                       && row.textPath == job.textPath && row.percent == job.percent && row.status == job.status;
    row = job;
    if (!bSame && !m_headers.isEmpty())
        emit dataChanged(index(iRow, 0), index(iRow, m_headers.size() - 1), {Qt::DisplayRole});
}

// A table: only the invisible root has rows and columns.
int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= int(m_rows.size()))
        return QVariant();
    const _BatchJob &job = m_rows[size_t(index.row())];
    // The column order is fixed here, so the list given to SetHeaders must follow it.
    switch (index.column()) {
    case 0:
        return job.number;
    case 1:
        return job.mediaPath;
    case 2:
        return job.textPath;
    case 3:
        return job.percent;
    case 4:
        return job.status;
    default:
        return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index);
}
