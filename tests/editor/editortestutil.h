// Helpers shared by the editor tests: answering the program's file dialogs.
#pragma once

#include "tests/support/testsupport.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace EditorTest {

// What a file dialog showed when it was answered.
struct FileDialogSeen
{
    QString strCaption;
    QString strDirectory;
    QString strFileName; // the name proposed in the name field
    QStringList nameFilters;
    QStringList listed; // the entries shown in the target's folder
};

// Answers the next file dialog: with an empty strPath it is cancelled,
// otherwise the path is typed into it (as a user would) and accepted.
// With bList the entries of the path's folder are collected first.
inline void AnswerFileDialog(const QString &strPath, FileDialogSeen *pSeen = nullptr, bool bList = false)
{
    ZelvoTest::answerNextModal([strPath, pSeen, bList](QWidget *w) {
        auto *pDialog = qobject_cast<QFileDialog *>(w);
        if (!pDialog) {
            w->close();
            return;
        }
        auto *pName = pDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (pSeen) {
            pSeen->strCaption = pDialog->windowTitle();
            pSeen->strDirectory = pDialog->directory().absolutePath();
            pSeen->strFileName = pName ? pName->text() : QString();
            pSeen->nameFilters = pDialog->nameFilters();
        }
        if (strPath.isEmpty() || !pName) {
            pDialog->reject();
            return;
        }
        if (pSeen && bList) {
            pDialog->setDirectory(QFileInfo(strPath).absolutePath());
            // The folder is read in the background.
            auto *pView = pDialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            ZelvoTest::waitFor([pView]() { return pView && pView->model()->rowCount(pView->rootIndex()) > 0; }, 2000);
            if (pView) {
                for (int r = 0; r < pView->model()->rowCount(pView->rootIndex()); ++r)
                    pSeen->listed << pView->model()->index(r, 0, pView->rootIndex()).data().toString();
            }
        }
        pName->setText(QFileInfo(strPath).absoluteFilePath());
        QMetaObject::invokeMethod(pDialog, "accept");
    });
}

} // namespace EditorTest
