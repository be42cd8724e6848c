// Support shared by the test programs: a main that fails a test on any
// "QObject::connect:" warning and keeps every test out of the user's folders,
// a temporary set of per-user folders, and a way to answer modal dialogs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace ZelvoTest {

// Points APPDATA, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at
// folders inside one temporary folder, and the session bus at nowhere (no
// secret store); the old values come back when the object is destroyed.
class TempEnv
{
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv &) = delete;
    TempEnv &operator=(const TempEnv &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString appData() const { return m_dir.path() + "/appdata"; }
    QString config() const { return m_dir.path() + "/config"; }
    QString cache() const { return m_dir.path() + "/cache"; }
    QString runtime() const { return m_dir.path() + "/runtime"; }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved; // name, old value ("\0" when unset)
    void set(const char *name, const QString &value);
};

// Installs the message handler that fails the running test on a
// "QObject::connect:" warning (every hub connection is made by signature
// strings, so a typo shows only there). Called by ZELVO_TEST_MAIN.
void installMessageHandler();

// Number of "QObject::connect:" warnings seen so far in this process.
int connectWarningCount();

// Calls `answer` with the next modal widget that becomes active (a MsgBox, a
// QMessageBox, a file dialog) from inside its nested event loop, so that a
// test can click, type or close it without blocking. Gives up after
// `timeoutMs` without a modal widget. Returns at once; the answer runs later.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

// Runs the event loop until `done` is true or `timeoutMs` passed.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000);

// Directory of the program's sources and of the build (from the test's
// environment, set by CTest).
QString sourceDir();
QString binaryDir();

} // namespace ZelvoTest

// Like QTEST_MAIN, with the connect-warning check and a private set of
// per-user folders for the whole run.
#define ZELVO_TEST_MAIN(TestObject)                                  \
    int main(int argc, char *argv[])                                 \
    {                                                                \
        ZelvoTest::TempEnv zelvoTestEnv;                             \
        ZelvoTest::installMessageHandler();                          \
        QApplication app(argc, argv);                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                     \
        TestObject tc;                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                   \
        return QTest::qExec(&tc, argc, argv);                        \
    }
