/*
 * Runs one playback to its end with the globals as arguments; ForwardPlayEvent drops events whose
 * owner panel no longer exists.
 */
#include "video/playthread.h"
#include "video/startplayback.h"
#include "video/videowidget.h"

QString g_strPlayerMediaFile;
unsigned long g_iPlayerWindowId = 0;
int g_iPlayerWidth = 0;
int g_iPlayerHeight = 0;
VideoWidget *g_pPlayerOwner = nullptr;

void PlayThread::run()
{
    StartPlayback(g_strPlayerMediaFile, g_iPlayerWindowId, g_iPlayerWidth, g_iPlayerHeight, ForwardPlayEvent,
                  g_pPlayerOwner);
}
