#include "shell/quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's ends; the handler writes, the event loop reads.
int s_iPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void HandleQuitSignal(int iSignal)
{
    const int iSavedErrno = errno;
    const unsigned char c = static_cast<unsigned char>(iSignal);
    if (s_iPipe[1] >= 0) {
        const ssize_t n = ::write(s_iPipe[1], &c, 1);
        (void)n;
    }
    errno = iSavedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (s_iPipe[0] < 0 && ::pipe2(s_iPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("zelvostudio: signal pipe");
        s_iPipe[0] = s_iPipe[1] = -1;
        return;
    }
    m_pNotifier = new QSocketNotifier(s_iPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &QuitSignals::slot_readPipe);

    struct sigaction action = {};
    action.sa_handler = HandleQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; the handler falls back to the default after
    // its first signal, so a second one ends a hung exit.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int iSignal : kSignals)
        ::sigaction(iSignal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int iSignal : kSignals)
        ::sigaction(iSignal, &action, nullptr);
}

void QuitSignals::slot_readPipe()
{
    unsigned char buffer[16];
    int iLast = 0;
    ssize_t n;
    while ((n = ::read(s_iPipe[0], buffer, sizeof buffer)) > 0)
        iLast = buffer[n - 1];
    if (iLast == 0)
        return;
    const bool bFirst = m_iSignal == 0;
    m_iSignal = iLast;
    if (bFirst) {
        std::fprintf(stderr, "zelvostudio: signal %d, ending\n", iLast);
        emit signal_QuitRequested(iLast);
    }
}
