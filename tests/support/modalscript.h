// Answers the program's message boxes and file dialogs while a test drives a
// window: every MsgBox that comes up is noted by its message and takes the
// next planned answer (OK when none is planned); every file dialog takes the
// next planned path (an empty text or none cancels) and is noted by its
// caption. Other modal widgets (the login dialog is one) are left alone.
// Header-only, for the test programs that link the window library.
#pragma once

#include "widgets/msgbox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace ZelvoTest {

class ModalScript : public QObject
{
public:
    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { Poll(); });
        m_timer.start();
    }

    // The next file dialogs choose these paths in order ("" cancels); a
    // dialog without a planned answer is cancelled.
    void planFiles(const QStringList &paths) { m_files += paths; }
    // The next message boxes take these answers in order ("ok", "cancel",
    // "no", "close"); a box without a planned answer takes OK.
    void planAnswers(const QStringList &answers) { m_answers += answers; }

    QStringList messages;      // tips of the message boxes, in order
    QStringList dialogs;       // captions of the file dialogs, in order
    QList<QStringList> filters; // name filters of the file dialogs
    // Called with each file dialog before it is answered (a test may look at it).
    std::function<void(QFileDialog *)> inspectDialog;

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        if (auto *box = qobject_cast<MsgBox *>(modal)) {
            m_last = box;
            QLabel *tip = box->findChild<QLabel *>(QStringLiteral("label_tip"));
            messages << (tip ? tip->text() : QString());
            const QString answer = m_answers.isEmpty() ? QStringLiteral("ok") : m_answers.takeFirst();
            const char *slot = answer == QLatin1String("cancel") ? "slot_clickCacelButton"
                               : answer == QLatin1String("no")   ? "slot_clickNoButton"
                               : answer == QLatin1String("close") ? "slot_clickCloseButton"
                                                                  : "slot_clickOkButton";
            QMetaObject::invokeMethod(box, slot, Qt::QueuedConnection);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            m_last = dialog;
            dialogs << dialog->windowTitle();
            filters << dialog->nameFilters();
            if (inspectDialog)
                inspectDialog(dialog);
            const QString path = m_files.isEmpty() ? QString() : m_files.takeFirst();
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(path);
                // The dialog may not have read the folder yet; the name is
                // typed as well, as a user would.
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(QFileInfo(path).fileName());
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            }
        }
    }

    QTimer m_timer;
    QStringList m_files;
    QStringList m_answers;
    QPointer<QWidget> m_last;
};

} // namespace ZelvoTest
