// Ends the program on SIGTERM, SIGINT and SIGHUP (a logout, a shutdown,
// `kill`, Ctrl+C in a terminal) the way its own close button does: the
// signal handler only writes the signal's number into a pipe, and the event
// loop reads it and emits signal_QuitRequested. Installed before the player
// first starts SDL, which then keeps these handlers instead of turning the
// signals into a quit of the player alone. A second signal of the same kind
// ends the process at once, should the orderly end hang.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // True once a signal has been read (also when no event loop was running
    // to act on it).
    bool IsRequested() const { return m_iSignal != 0; }
    int SignalNumber() const { return m_iSignal; }

signals:
    void signal_QuitRequested(int iSignal);

private slots:
    void slot_readPipe();

private:
    QSocketNotifier *m_pNotifier = nullptr;
    int m_iSignal = 0;
};
