/*
 * Moves the per-user environment of a test process into temporary folders, turns failed signal
 * connections into test failures, and helps tests wait on the event loop. TempEnv records each old
 * value as it overrides a variable and replays the record on destruction. The message handler
 * shares its warning counter and the handler it replaced through file-level variables, so its
 * installation affects the whole process.
 */
#include "tests/support/testsupport.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace ZelvoTest {

namespace {
QtMessageHandler g_previousHandler = nullptr;
QAtomicInt g_connectWarnings;

void failOnConnectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QObject::connect:"))) {
        g_connectWarnings.fetchAndAddOrdered(1);
        const QByteArray text = "connection failed: " + message.toLocal8Bit();
        if (QTest::currentTestFunction()) {
            // The context carries no file name in builds without message log context, hence the
            // fallback.
            QTest::qFail(text.constData(), context.file ? context.file : __FILE__, context.line);
        } else {
            // Outside a test function there is no test to fail, so the process ends instead.
            std::fprintf(stderr, "%s\n", text.constData());
            std::abort();
        }
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

TempEnv::TempEnv()
{
    if (!m_dir.isValid())
        return;
    set("APPDATA", appData());
    set("XDG_CONFIG_HOME", config());
    set("XDG_CACHE_HOME", cache());
    set("XDG_RUNTIME_DIR", runtime());
    // No session bus: the remembered password never reaches the user's own
    // secret store (a test that wants one starts its own bus).
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root() + "/no-session-bus");
    for (const QString &path : {appData(), config(), cache(), runtime()}) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TempEnv::~TempEnv()
{
    // Undone newest first, so a name set twice would end with its oldest value.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second == QByteArray(1, '\0'))
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
}

void TempEnv::set(const char *name, const QString &value)
{
    // An environment value cannot contain a NUL byte, so a single one marks "unset" and stays
    // distinct from an empty value.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray(1, '\0')});
    qputenv(name, QFile::encodeName(value));
}

void installMessageHandler()
{
    // Install once only: a second call would store this handler as its own predecessor and make it
    // recurse without end.
    g_previousHandler = qInstallMessageHandler(failOnConnectWarning);
}

int connectWarningCount()
{
    return g_connectWarnings.loadAcquire();
}

void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answer, timeoutMs]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the answer runs, because a nested event loop in there could tick
            // again and use the deleted clock.
            timer->stop();
            timer->deleteLater();
            delete clock;
            answer(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            std::fprintf(stderr, "answerNextModal: no modal widget appeared\n");
        }
    });
    timer->start();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one already true succeeds even with a timeout of
    // 0.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("ZELVO_SOURCE_DIR"));
}

QString binaryDir()
{
    return QString::fromLocal8Bit(qgetenv("ZELVO_BINARY_DIR"));
}

} // namespace ZelvoTest
