#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quillmar::bench {

// Kilobytes of a /proc/self/status line ("VmHWM", "VmRSS"); 0 when unreadable.
inline double statusKB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

// Starts the peak resident size (VmHWM) afresh from what is resident now.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace quillmar::bench
