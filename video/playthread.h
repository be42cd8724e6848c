// The thread on which the player runs: one PlayerRun from start to quit.
#pragma once

#include <QString>
#include <QThread>

class VideoWidget;

// Handed from the panel to its play thread just before the thread starts
// (the start orders them for run()). The media path is a copy of
// g_strMediaFile, which the GUI thread may change while the player runs.
extern QString g_strPlayerMediaFile;
extern unsigned long g_iPlayerWindowId; // native window of the video area; 0: none (dummy video driver)
extern int g_iPlayerWidth;              // size of the video area
extern int g_iPlayerHeight;
extern VideoWidget *g_pPlayerOwner;     // the panel, given back with every player event

class PlayThread : public QThread
{
    Q_OBJECT
public:
    PlayThread() = default;

protected:
    void run() override;
};
