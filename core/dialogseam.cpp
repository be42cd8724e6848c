#include "core/dialogseam.h"

#include <cstdio>

namespace DialogSeam {

QString ScriptedAnswer()
{
    return QString::fromLocal8Bit(qgetenv("ZELVO_DIALOG_ANSWER")).trimmed().toLower();
}

void Report(const QString &strKind, const QStringList &texts)
{
    const QByteArray line = (strKind + QStringLiteral(": ") + texts.join(QStringLiteral(" | "))).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace DialogSeam
