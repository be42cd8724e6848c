// The empty video area: a drop picture with a hint, shown in the player panel
// until a media file is chosen. A media file dropped on it, or picked in the
// file dialog that a click on the picture opens, is announced on the hub with
// signal_SelectMediafile.
#pragma once

#include <QWidget>

namespace Ui {
class VideoSelectWidget;
}

class VideoSelectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoSelectWidget(QWidget *parent = nullptr);
    ~VideoSelectWidget() override;

    // The file dialog's filter: the media suffixes (matched without regard to
    // case), then every file.
    static QString MediaFilter();

public slots:
    void slot_dragLabelclick();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The name check of a chosen file; a refused name is told to the user.
    bool CheckFileName(const QString &strPath);

    Ui::VideoSelectWidget *ui;
};
