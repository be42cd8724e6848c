// The start window: the frameless 1280 x 720 window the user sees first and
// returns to whenever the editor closes.
#pragma once

#include <QWidget>

namespace Ui {
class SubtitleProjectPage;
}

class SubtitleProjectPage : public QWidget
{
    Q_OBJECT
public:
    explicit SubtitleProjectPage(QWidget *parent = nullptr);
    ~SubtitleProjectPage() override;

private:
    Ui::SubtitleProjectPage *ui;
};
