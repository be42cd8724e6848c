// The batch window's job table: a read-only model over its own copy of the
// queue, one row per job, the columns number, media, transcript, progress
// and status. The window keeps the copy equal to g_vecBatchJobs through the
// row operations below, each with the model's own change signals.
#pragma once

#include "jobs/batchjob.h"

#include <QAbstractTableModel>
#include <QStringList>

class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr);

    void SetHeaders(const QStringList &headers);
    // Replaces every row (a model reset).
    void SetRows(const BatchJobList &rows);
    const BatchJobList &Rows() const { return m_rows; }

    void AppendRow(const _BatchJob &job);
    void RemoveRowAt(int iRow);
    // Replaces one row; the changed cells are announced.
    void SetRow(int iRow, const _BatchJob &job);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_headers;
    BatchJobList m_rows;
};
