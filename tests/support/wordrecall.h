// How much of a known sentence came back from recognition: the tests that
// recognise espeak-ng speech require most of its words, not any one of them.
#pragma once

#include <QString>
#include <QStringList>

namespace ZelvoTest {

// The words of `text`, lower case, split at everything but letters and the
// apostrophe ("o'clock" stays one word).
inline QStringList spokenWords(const QString &text)
{
    QString t = text.toLower();
    for (QChar &c : t) {
        if (!c.isLetter() && c != QLatin1Char('\''))
            c = QLatin1Char(' ');
    }
    return t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Share of the words of `said` found in `heard`, each heard word standing for
// one said word only (a sentence of "the" does not match every "the").
inline double wordRecall(const QString &said, const QString &heard)
{
    const QStringList want = spokenWords(said);
    QStringList got = spokenWords(heard);
    int found = 0;
    for (const QString &w : want) {
        const int i = got.indexOf(w);
        if (i >= 0) {
            ++found;
            got.removeAt(i);
        }
    }
    return want.isEmpty() ? 0.0 : double(found) / double(want.size());
}

} // namespace ZelvoTest
