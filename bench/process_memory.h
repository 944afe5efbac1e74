#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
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

// Kilobytes resident in the processes this one started and theirs (a web
// engine's renderers, which hold what a page builds), summed.
inline double descendantsKB()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, double> residentOf;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/") + name + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parentOf.insert(pid, line.mid(5).trimmed().toLongLong());
            else if (line.startsWith("VmRSS:"))
                residentOf.insert(pid, line.mid(6).trimmed().split(' ').first().toDouble());
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    double total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Up the chain of parents, a few steps at most, to this process.
        qint64 up = it.value();
        for (int step = 0; step < 4 && up > 1 && up != self; ++step)
            up = parentOf.value(up, 0);
        if (up == self && it.key() != self)
            total += residentOf.value(it.key());
    }
    return total;
}

// Kilobytes this process and those it started hold in proportion: each
// shared page counted once, split among the processes that map it (the
// web engine's processes share most of their code). 0 when unreadable.
inline double wholeProportionalKB()
{
    const auto pss = [](const QString& pid) {
        QFile rollup(QStringLiteral("/proc/") + pid + QStringLiteral("/smaps_rollup"));
        if (!rollup.open(QIODevice::ReadOnly))
            return 0.0;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                return line.mid(4).trimmed().split(' ').first().toDouble();
        }
        return 0.0;
    };
    QHash<qint64, qint64> parentOf;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/") + name + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:")) {
                parentOf.insert(pid, line.mid(5).trimmed().toLongLong());
                break;
            }
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    double total = pss(QString::number(self));
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 up = it.value();
        for (int step = 0; step < 4 && up > 1 && up != self; ++step)
            up = parentOf.value(up, 0);
        if (up == self && it.key() != self)
            total += pss(QString::number(it.key()));
    }
    return total;
}

// Starts the peak resident size (VmHWM) afresh from what is resident now.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace quillmar::bench
