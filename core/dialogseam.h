// The seam through which a test answers the program's modal dialogs without a
// person at the screen. When the environment variable ZELVO_DIALOG_ANSWER is
// set (values "ok", "cancel", "no", "close"), each dialog that goes through
// the seam writes one line with its texts to standard error and takes that
// answer at once instead of waiting for input. Unset, dialogs behave normally.
// Within a test program, ZelvoTest::answerNextModal answers real dialogs.
#pragma once

#include <QString>
#include <QStringList>

namespace DialogSeam {

// The scripted answer, or an empty text when dialogs run normally.
QString ScriptedAnswer();

// Writes "<kind>: text | text | ..." to standard error.
void Report(const QString &strKind, const QStringList &texts);

} // namespace DialogSeam
