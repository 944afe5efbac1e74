#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWaitCondition>

#include <memory>

class QCoreApplication;

namespace quillmar {

// The user's settings: one INI file (~/.config/Quillmar/Quillmar.ini) with
// registered defaults beneath it and the argument domain above it. Launch
// options given as "-key value" on the command line override a key for this
// run only and are never written.
//
// Readable from any thread (background tasks read settings such as the
// signed-in hosts); writes and the change signal belong to the main thread.
//
// A change is seen at once by every reader but reaches the disk with the
// changes that follow it: a divider drag or the listening position sets
// values many times a second, and each write rewrites the whole file. The
// file is written within a second of the first unwritten change, when the
// application quits, and when the application object goes (for programs
// that never run its event loop); without an application object each change
// is written at once. The write within a second runs on a background thread
// (with its file lock and its wait for the disk), and the values read are
// kept, so a setting read or changed on the main thread never waits for it.
class Defaults final : public QObject {
    Q_OBJECT
public:
    static Defaults& shared();

    // The stored value, else the argument domain's, else the registered default,
    // else fallback. The argument domain wins over the stored value.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;

    QString string(const QString& key, const QString& fallback = {}) const;
    bool boolean(const QString& key, bool fallback = false) const;
    double number(const QString& key, double fallback = 0) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    QStringList stringList(const QString& key) const;
    QVariantMap map(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Writes the changes not yet on disk now; nothing when there are none.
    void flush();

    void registerDefaults(const QVariantMap& defaults);

    // Reads "-key value" pairs; anything else on the command line is ignored.
    void setArguments(const QStringList& arguments);
    QVariant argument(const QString& key) const;

    // Tests only: forget every stored value, default and argument.
    void resetForTesting();

signals:
    void changed(const QString& key);

private:
    Defaults();
    QVariant lookup(const QString& key) const;
    // Main thread: a write within a second, and one at quit.
    void writeSoon();
    // The changes not yet on disk, written on a background thread.
    void writeBehind();
    // With m_mutex held: waits for a background write under way.
    void awaitWriteLocked();
    // With m_mutex held: the unwritten changes given to `settings` and
    // forgotten.
    void applyUnwrittenLocked(QSettings& settings);

    mutable QMutex m_mutex;
    QWaitCondition m_written;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    QVariantMap m_arguments;
    // Guarded by m_mutex: the stored values as last read, with the changes
    // made since (reads never wait for the file; an invalid value: none
    // stored), the changes not yet handed to a write (an invalid value:
    // removed), and whether a background write is under way.
    QHash<QString, QVariant> m_known;
    QHash<QString, QVariant> m_unwrittenValues;
    bool m_writing = false;
    bool m_unwritten = false;      // guarded by m_mutex
    bool m_writeScheduled = false; // main thread
    QPointer<QCoreApplication> m_application; // the one whose quit writes
};

} // namespace quillmar
