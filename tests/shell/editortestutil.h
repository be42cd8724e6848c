// Helpers of the editor window tests: a scripted answerer for the modal
// dialogs the editor opens (message boxes and file dialogs), which records
// what each one said.
#pragma once

#include "widgets/msgbox.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace EditorTest {

// One modal dialog seen by a ModalScript.
struct SeenDialog
{
    QString kind;  // "MsgBox" or "QFileDialog"
    QString title; // the box's title, or the file dialog's caption
    QString tip;   // the box's message
    QStringList buttons; // captions of the visible buttons, left to right
};

// Answers the modal dialogs that appear while it lives, in order, with the
// given answers: "ok", "cancel", "no", "close" for a message box (its OK,
// Cancel, No and title-strip close buttons), "file:PATH" to choose PATH in a
// file dialog and "reject" to cancel one. Dialogs beyond the script are
// cancelled (and recorded), so a test never hangs on an unexpected one.
class ModalScript : public QObject
{
public:
    explicit ModalScript(const QStringList &answers = QStringList()) : m_answers(answers)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    const QList<SeenDialog> &seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    QString tips() const
    {
        QStringList list;
        for (const SeenDialog &d : m_seen)
            list << d.tip;
        return list.join(QStringLiteral(" | "));
    }

private:
    void Poll()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (m_pAnswering && !m_pAnswering->isVisible())
            m_pAnswering = nullptr;
        if (!pModal || !pModal->isVisible())
            return;
        if (pModal == m_pAnswering) {
            // A file dialog may ignore an accept that comes before it has
            // read its folder; the answer is given again (not recorded
            // twice) instead of waiting for the test's time limit.
            if (m_answeredAt.elapsed() > 2000 && m_iRetries < 5) {
                ++m_iRetries;
                m_answeredAt.restart();
                qWarning("ModalScript: the answer \"%s\" did not close %s; given again", qPrintable(m_strAnswer),
                         pModal->metaObject()->className());
                Answer(pModal, m_strAnswer);
            }
            return;
        }
        m_pAnswering = pModal;
        m_answeredAt.restart();
        m_iRetries = 0;
        const QString strAnswer = m_answers.isEmpty() ? QStringLiteral("reject") : m_answers.takeFirst();
        m_strAnswer = strAnswer;
        SeenDialog seen;
        if (auto *pBox = qobject_cast<MsgBox *>(pModal)) {
            seen.kind = QStringLiteral("MsgBox");
            seen.title = pBox->findChild<QLabel *>(QStringLiteral("label_title"))->text();
            seen.tip = pBox->findChild<QLabel *>(QStringLiteral("label_tip"))->text();
            for (const char *pszName : {"pushButton_No", "pushButton_Ok", "pushButton_Cancel"}) {
                auto *pButton = pBox->findChild<QAbstractButton *>(QString::fromLatin1(pszName));
                if (pButton && !pButton->isHidden()) {
                    auto *pCaption = pButton->findChild<QLabel *>();
                    seen.buttons << (pCaption ? pCaption->text() : pButton->text());
                }
            }
            m_seen << seen;
            Answer(pModal, strAnswer);
            return;
        }
        if (auto *pDialog = qobject_cast<QFileDialog *>(pModal)) {
            seen.kind = QStringLiteral("QFileDialog");
            seen.title = pDialog->windowTitle();
            m_seen << seen;
            Answer(pModal, strAnswer);
            return;
        }
        seen.kind = QString::fromLatin1(pModal->metaObject()->className());
        if (auto *pOther = pModal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.tip = pOther->text();
        m_seen << seen;
        Answer(pModal, strAnswer);
    }

    // Answered after the poll has returned, so that a dialog the answer
    // opens is answered by the next poll.
    static void Answer(QWidget *pModal, const QString &strAnswer)
    {
        if (auto *pBox = qobject_cast<MsgBox *>(pModal)) {
            const char *pszButton = strAnswer == QLatin1String("ok")       ? "pushButton_Ok"
                                    : strAnswer == QLatin1String("no")     ? "pushButton_No"
                                    : strAnswer == QLatin1String("close")  ? "toolButton_Close"
                                                                            : "pushButton_Cancel";
            QAbstractButton *pButton = pBox->findChild<QAbstractButton *>(QString::fromLatin1(pszButton));
            QTimer::singleShot(0, pButton, [pButton] { pButton->click(); });
        } else if (auto *pDialog = qobject_cast<QFileDialog *>(pModal)) {
            QTimer::singleShot(0, pDialog, [pDialog, strAnswer] {
                if (strAnswer.startsWith(QLatin1String("file:"))) {
                    const QString strPath = strAnswer.mid(5);
                    pDialog->selectFile(strPath);
                    // The dialog's model may not have read the folder yet;
                    // the name is typed, as a user would.
                    if (auto *pEdit = pDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        pEdit->setText(QFileInfo(strPath).fileName());
                    static_cast<QDialog *>(pDialog)->accept();
                } else {
                    pDialog->reject();
                }
            });
        } else {
            QTimer::singleShot(0, pModal, [pModal] { pModal->close(); });
        }
    }

    QStringList m_answers;
    QList<SeenDialog> m_seen;
    QTimer m_timer;
    QPointer<QWidget> m_pAnswering; // answered, its answer not yet taken effect
    QString m_strAnswer;            // the answer given to it
    QElapsedTimer m_answeredAt;
    int m_iRetries = 0;
};

} // namespace EditorTest
