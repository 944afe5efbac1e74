/*
 * Writes each record as one line to standard error and, while a capture lives, appends the same
 * line to a list shared by the whole process. One mutex guards the pointer to that list, so
 * captures can start, read and end while other threads log.
 */
#include "platform/log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace quillmar {
namespace {

QMutex captureLock;
QStringList* captured = nullptr;

} // namespace

void logLine(const QString& area, const QString& text)
{
    QString line = area + QStringLiteral(": ") + text;
    // One line per record: a message with line breaks would read as several.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    {
        QMutexLocker lock(&captureLock);
        if (captured)
            captured->append(line);
    }
    // The lock is released by now, so two threads' lines can reach standard error in another order
    // than the captured list holds.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

CapturedLog::CapturedLog()
{
    QMutexLocker lock(&captureLock);
    captured = new QStringList;
}

CapturedLog::~CapturedLog()
{
    QMutexLocker lock(&captureLock);
    delete captured;
    captured = nullptr;
}

QStringList CapturedLog::lines() const
{
    QMutexLocker lock(&captureLock);
    return captured ? *captured : QStringList();
}

QStringList CapturedLog::lines(const QString& area) const
{
    const QString prefix = area + QStringLiteral(": ");
    QStringList result;
    // lines() takes captureLock itself and returns a copy; the mutex is not recursive, so holding
    // it around this loop would deadlock.
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            result << line.mid(prefix.size());
    }
    return result;
}

void CapturedLog::clear()
{
    QMutexLocker lock(&captureLock);
    if (captured)
        captured->clear();
}

} // namespace quillmar
