// The seam through which a test answers the program's modal dialogs without a
// person at the screen. When the environment variable ZELVO_DIALOG_ANSWER is
// set (values "ok", "cancel", "no", "close"), each dialog that goes through
// the seam writes one line with its texts to standard error and takes that
// answer at once instead of waiting for input. Unset, dialogs behave normally.
// Within a test program, ZelvoTest::answerNextModal answers real dialogs.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace DialogSeam {

// The scripted answer, or an empty text when dialogs run normally.
QString ScriptedAnswer();

// Writes "<kind>: text | text | ..." to standard error.
void Report(const QString &strKind, const QStringList &texts);

// The program's file pickers. Normally the standard dialogs; when a test has
// queued answers (QueueFileAnswer), each call takes the oldest one at once
// (an empty text is a cancelled dialog) and records its caption.
QString OpenFileName(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter);
QStringList OpenFileNames(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter);
QString SaveFileName(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter);
// For tests: the next picker answers with strPath (several paths, for
// OpenFileNames, separated by "\n"); the captions of the pickers answered so far.
void QueueFileAnswer(const QString &strPath);
void ClearFileAnswers();
QStringList AnsweredFileCaptions();

} // namespace DialogSeam
