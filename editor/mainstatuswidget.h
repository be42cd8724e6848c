// The editor's status bar: a folder button and the path of the media file
// last chosen in the editor.
#pragma once

#include <QWidget>

namespace Ui {
class MainStatusWidget;
}

class MainStatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainStatusWidget(QWidget *parent = nullptr);
    ~MainStatusWidget() override;

    QString MediaPath() const { return m_strMediaPath; }
    QString ShownPath() const;

public slots:
    void slot_clickOpendirButton();
    void slot_SelectMediafile(QString strFile);

private:
    Ui::MainStatusWidget *ui;
    QString m_strMediaPath;
};
