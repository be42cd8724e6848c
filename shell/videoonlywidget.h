// The recognition start page: a media tile and Start, which asks for the
// login when nobody is logged in and otherwise requests a recognition job on
// the media file (hub signal_RequestAutoalignment with an empty transcript).
#pragma once

#include <QWidget>

namespace Ui {
class VideoOnlyWidget;
}

class VideoOnlyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoOnlyWidget(QWidget *parent = nullptr);
    ~VideoOnlyWidget() override;

    // Back to the state after construction: no media file chosen.
    void ResetPage();

public slots:
    void slot_clickStartButton();

private:
    Ui::VideoOnlyWidget *ui;
};
