// The drop zone that stands in the subtitle table's place until subtitles are
// loaded: transcript or subtitle files dropped on it, or picked with a click
// on its picture, go out through the hub's signal_SelectTxtfile; the table
// checks and loads them.
#pragma once

#include <QWidget>

namespace Ui {
class DragSrtWidget;
}

class DragSrtWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DragSrtWidget(QWidget *parent = nullptr);
    ~DragSrtWidget() override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public slots:
    void slot_Labelclick();

private:
    Ui::DragSrtWidget *ui;
};
