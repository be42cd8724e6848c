/*
 * Answers the file pickers from one queue in test runs and falls back to the Qt dialogs when that
 * queue is empty. QueueFileAnswer appends, and a picker takes from the front through
 * TakeFileAnswer, which logs the caption. ScriptedAnswer and Report work apart from the queue: the
 * environment variable does not affect the pickers here.
 */
#include "core/dialogseam.h"

#include <QFileDialog>
#include <cstdio>

namespace DialogSeam {

QString ScriptedAnswer()
{
    // Read anew at each call; " OK " gives "ok", and an unknown word is returned unchecked.
    return QString::fromLocal8Bit(qgetenv("ZELVO_DIALOG_ANSWER")).trimmed().toLower();
}

void Report(const QString &strKind, const QStringList &texts)
{
    const QByteArray line = (strKind + QStringLiteral(": ") + texts.join(QStringLiteral(" | "))).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

namespace {
// Answers queued by a test, and the captions of the pickers they answered.
// Touched only by the GUI thread.
QStringList s_fileAnswers;
QStringList s_answeredCaptions;

bool TakeFileAnswer(const QString &strCaption, QString *pstrAnswer)
{
    // On false the caller's answer is left untouched and no caption is recorded.
    if (s_fileAnswers.isEmpty())
        return false;
    *pstrAnswer = s_fileAnswers.takeFirst();
    s_answeredCaptions.append(strCaption);
    return true;
}
} // namespace

QString OpenFileName(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter)
{
    QString strAnswer;
    // All three pickers share the queue, so answers must be queued in the order the pickers will
    // open.
    if (TakeFileAnswer(strCaption, &strAnswer))
        return strAnswer;
    return QFileDialog::getOpenFileName(parent, strCaption, strDir, strFilter);
}

QStringList OpenFileNames(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter)
{
    QString strAnswer;
    // Splitting an empty text would give a list with one empty path, so a cancelled dialog is
    // turned into an empty list explicitly.
    if (TakeFileAnswer(strCaption, &strAnswer))
        return strAnswer.isEmpty() ? QStringList() : strAnswer.split(QLatin1Char('\n'));
    return QFileDialog::getOpenFileNames(parent, strCaption, strDir, strFilter);
}

QString SaveFileName(QWidget *parent, const QString &strCaption, const QString &strDir, const QString &strFilter)
{
    QString strAnswer;
    if (TakeFileAnswer(strCaption, &strAnswer))
        return strAnswer;
    return QFileDialog::getSaveFileName(parent, strCaption, strDir, strFilter);
}

void QueueFileAnswer(const QString &strPath)
{
    s_fileAnswers.append(strPath);
}

void ClearFileAnswers()
{
    // Leftover answers would otherwise reply to a later picker.
    s_fileAnswers.clear();
    s_answeredCaptions.clear();
}

QStringList AnsweredFileCaptions()
{
    return s_answeredCaptions;
}

} // namespace DialogSeam
