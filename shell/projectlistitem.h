// One row of the recent-project list: the project's name, whether its
// subtitles have been generated and the path of its project file, with a
// delete button in the corner. The row knows only its index in the list.
// The delete button takes single clicks only: the second press of a double
// click is no delete (after the first one the list is rebuilt, and that press
// would land on the row that moved up into its place).
#pragma once

#include <QWidget>

namespace Ui {
class ProjectListItem;
}

class ProjectListItem : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectListItem(QWidget *parent = nullptr);
    ~ProjectListItem() override;

    void SetIndex(int i) { m_iIndex = i; }
    int Index() const { return m_iIndex; }
    void SetData(const QString &strTitle, const QString &strState, const QString &strPath);

signals:
    void signal_DeleteItem(int i);
    void signal_EnterProject(int i);

public slots:
    void slot_clickDeleteButton();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ProjectListItem *ui;
    int m_iIndex = 0;
};
