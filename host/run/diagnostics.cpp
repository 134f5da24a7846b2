/*
 * Builds the whole line as UTF-8 before a single write, then flushes so the text is not left in a
 * buffer.
 */
#include "diagnostics.h"

#include <cstdio>

namespace inkora {

void diag(const QString &prefix, const QString &message)
{
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray out = (prefix + QStringLiteral(": ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

} // namespace inkora
