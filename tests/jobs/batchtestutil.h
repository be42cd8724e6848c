// Shared by the batch tests: a private service store with one logged-in
// user, a speech engine that the test can hold, and an answerer of the
// window's message boxes and file dialogs.
#pragma once

#include "core/globals.h"
#include "core/serviceaccount.h"
#include "core/settings.h"
#include "core/usersession.h"
#include "service/enginehook.h"
#include "tests/service/servicefixture.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>

namespace BatchTest {

// While held, the engine reports progress every few milliseconds and waits;
// a cancel through its progress function ends it.
inline std::atomic<bool> &engineHeld()
{
    static std::atomic<bool> held{false};
    return held;
}

inline std::atomic<int> &engineRuns()
{
    static std::atomic<int> runs{0};
    return runs;
}

// One cue per transcript line, spread over the recording; one cue in
// recognition.
inline zelvo_engine::Status fakeEngine(const int16_t *, size_t count, const std::vector<zelvo_engine::Line> *lines,
                                       std::vector<zelvo_engine::Cue> &out, const zelvo_engine::Progress &progress)
{
    ++engineRuns();
    int64_t position = 0;
    while (engineHeld().load()) {
        if (!progress(std::min<int64_t>(++position, 900), 1000))
            return zelvo_engine::Status::Cancelled;
        QThread::msleep(3);
    }
    if (!progress(1000, 1000))
        return zelvo_engine::Status::Cancelled;
    const int64_t ms = int64_t(count) / 16;
    if (!lines) {
        out.push_back({0, ms, 0, "recognised"});
        return zelvo_engine::Status::Ok;
    }
    const int64_t step = ms / int64_t(std::max<size_t>(1, lines->size()));
    for (size_t i = 0; i < lines->size(); ++i)
        out.push_back({int64_t(i) * step, int64_t(i + 1) * step, (*lines)[i].number, (*lines)[i].text});
    return zelvo_engine::Status::Ok;
}

// A fresh store in dir with the user "batcher", logged in; the work and
// settings folders of the program inside dir and APPDATA.
inline bool setUpService(const QString &dir, int seconds = 360000)
{
    ServiceFixture::useFreshStore(dir);
    if (!ServiceFixture::addUser("batcher", "pw_batch", seconds))
        return false;
    g_strAppDataDir = QString::fromLocal8Bit(qgetenv("APPDATA"));
    if (!EnsureAppDataFolder())
        return false;
    g_strWorkDir = dir + "/work";
    QDir().mkpath(g_strWorkDir);
    QString message;
    if (LoginAccount("batcher", "pw_batch", message) != 0)
        return false;
    UserSession::Instance()->SetSignInText(message);
    UserSession::Instance()->SetLogin(true);
    g_strUserName = "batcher";
    return true;
}

// Answers the window's dialogs (message boxes, the program's MsgBox, file
// dialogs) in turn with the answers queued; a dialog that comes without an
// answer is closed and counted, so that no test ever waits on a person.
class Answerer : public QObject
{
public:
    Answerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { poll(); });
        m_timer.start();
    }

    void add(std::function<void(QWidget *)> answer) { m_answers.push_back(std::move(answer)); }

    // Clicks the button of a QMessageBox with this text.
    void clickBox(const QString &buttonText)
    {
        add([buttonText](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, "a message box was expected");
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == buttonText) {
                    b->click();
                    return;
                }
            }
            QFAIL(qPrintable("no button " + buttonText));
        });
    }

    // Chooses files in a file dialog (empty: cancels it).
    void chooseFiles(const QStringList &files)
    {
        add([files](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY2(dialog, "a file dialog was expected");
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QFileInfo(files.first()).absolutePath());
            QStringList names;
            for (const QString &f : files)
                names << '"' + QFileInfo(f).fileName() + '"';
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(files.size() == 1 ? QFileInfo(files.first()).fileName()
                                                                                     : names.join(' '));
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    // Clicks OK (true) or Cancel (false) of the program's MsgBox.
    void answerMsgBox(bool ok)
    {
        add([ok](QWidget *w) {
            QVERIFY2(w->inherits("MsgBox"), "a MsgBox was expected");
            QMetaObject::invokeMethod(w, ok ? "slot_clickOkButton" : "slot_clickCacelButton");
        });
    }

    QStringList seen() const { return m_seen; }   // "title|text" of every dialog
    int unexpected() const { return m_unexpected; }
    bool allUsed() const { return m_answers.empty(); }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_current)
            return;
        QString text;
        if (auto *box = qobject_cast<QMessageBox *>(w))
            text = box->windowTitle() + "|" + box->text();
        else if (auto *dialog = qobject_cast<QFileDialog *>(w))
            text = dialog->windowTitle();
        else if (w->inherits("MsgBox")) {
            QLabel *title = w->findChild<QLabel *>("label_title");
            QLabel *tip = w->findChild<QLabel *>("label_tip");
            text = (title ? title->text() : QString()) + "|" + (tip ? tip->text() : QString());
        }
        else
            return; // the batch window itself is modal too
        m_current = w;
        m_seen << text;
        if (m_answers.empty()) {
            ++m_unexpected;
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            if (!w->inherits("QDialog"))
                w->close();
            return;
        }
        auto answer = m_answers.front();
        m_answers.pop_front();
        answer(w);
    }

    QTimer m_timer;
    std::deque<std::function<void(QWidget *)>> m_answers;
    QStringList m_seen;
    QPointer<QWidget> m_current;
    int m_unexpected = 0;
};

} // namespace BatchTest
