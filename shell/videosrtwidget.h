// The alignment start page: a media tile, a transcript tile and Start, which
// asks for the login when nobody is logged in and otherwise hands the two
// files to the start window (hub signal_RequestAutoalignment).
#pragma once

#include <QWidget>

namespace Ui {
class VideoSrtWidget;
}

class VideoSrtWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoSrtWidget(QWidget *parent = nullptr);
    ~VideoSrtWidget() override;

    // Back to the state after construction: no file chosen on either tile.
    void ResetPage();

public slots:
    void slot_clickStartButton();

private:
    Ui::VideoSrtWidget *ui;
};
