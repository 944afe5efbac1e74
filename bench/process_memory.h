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

// A /proc/<pid>/status field's number ("PPid", "VmRSS"), from its text.
inline double statusField(const QByteArray& status, const QByteArray& name)
{
    const QByteArray prefix = '\n' + name + ':';
    const qsizetype at = status.indexOf(prefix);
    if (at < 0)
        return 0;
    const qsizetype from = at + prefix.size();
    return status.mid(from, status.indexOf('\n', from) - from).trimmed().split(' ').first().toDouble();
}

// The processes this one started and theirs (a web engine's renderers,
// which hold what a page builds), with the kilobytes each holds resident.
inline QHash<qint64, double> descendantsResidentKB()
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
        const QByteArray text = '\n' + status.readAll();
        parentOf.insert(pid, qint64(statusField(text, "PPid")));
        residentOf.insert(pid, statusField(text, "VmRSS"));
    }
    const qint64 self = QCoreApplication::applicationPid();
    QHash<qint64, double> out;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Up the chain of parents, a few steps at most, to this process.
        qint64 up = it.value();
        for (int step = 0; step < 4 && up > 1 && up != self; ++step)
            up = parentOf.value(up, 0);
        if (up == self && it.key() != self)
            out.insert(it.key(), residentOf.value(it.key()));
    }
    return out;
}

// Kilobytes resident in the processes this one started and theirs, summed.
inline double descendantsKB()
{
    double total = 0;
    for (const double kb : descendantsResidentKB())
        total += kb;
    return total;
}

// Kilobytes this process and those it started hold in proportion: each
// shared page counted once, split among the processes that map it (the
// web engine's processes share most of their code). 0 when unreadable.
inline double wholeProportionalKB()
{
    const auto pss = [](qint64 pid) {
        QFile rollup(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/smaps_rollup"));
        if (!rollup.open(QIODevice::ReadOnly))
            return 0.0;
        return statusField('\n' + rollup.readAll(), "Pss");
    };
    double total = pss(QCoreApplication::applicationPid());
    const QHash<qint64, double> descendants = descendantsResidentKB();
    for (auto it = descendants.cbegin(); it != descendants.cend(); ++it)
        total += pss(it.key());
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
