#include "platform/log.h"

#include <cstdio>

namespace quillmar {

void logLine(const QString& area, const QString& text)
{
    QString line = area + QStringLiteral(": ") + text;
    // One line per record: a message with line breaks would read as several.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace quillmar
