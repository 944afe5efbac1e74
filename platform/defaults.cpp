#include "platform/defaults.h"


#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

namespace quillmar {
namespace {

// Well within the second a change may wait for the disk.
constexpr int kWriteDelay = 500;

// QSettings writes its whole file at the next turn of the event loop after
// every change, which is what the gathering below is for: its own update
// request is dropped, and the file is written by Defaults::flush alone.
class GatheredSettings final : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

QHash<QString, QVariant> storedValues(const QSettings& settings)
{
    QHash<QString, QVariant> values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The thread the writes within a second run on: one at a time, never queued
// behind the program's long background work (a quit waits for it).
QThreadPool& writerThread()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// The shared instance lives for the whole process (background tasks may read
// it to the end), so its last write is made when the application object goes.
void flushAtExit()
{
    Defaults::shared().flush();
}

} // namespace

Defaults& Defaults::shared()
{
    static Defaults* instance = new Defaults;
    return *instance;
}

Defaults::Defaults()
    : m_settings(std::make_unique<GatheredSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                    QStringLiteral("Quillmar"), QStringLiteral("Quillmar")))
{
    // Made on first use, which may be a background task's read; the writes
    // and their timer belong to the main thread.
    if (QCoreApplication* application = QCoreApplication::instance(); application && thread() != application->thread()) {
        moveToThread(application->thread());
        m_settings->moveToThread(application->thread());
    }
    m_known = storedValues(*m_settings);
}

QVariant Defaults::lookup(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_arguments.constFind(key); it != m_arguments.constEnd())
        return *it;
    const QVariant stored = m_known.value(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

QVariant Defaults::value(const QString& key, const QVariant& fallback) const
{
    QVariant found = lookup(key);
    return found.isValid() ? found : fallback;
}

bool Defaults::contains(const QString& key) const
{
    return lookup(key).isValid();
}

QString Defaults::string(const QString& key, const QString& fallback) const
{
    QVariant v = lookup(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return fallback;
    return v.toString();
}

bool Defaults::boolean(const QString& key, bool fallback) const
{
    QVariant v = lookup(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"yes" || s == u"1";
    }
    return v.toBool();
}

double Defaults::number(const QString& key, double fallback) const
{
    QVariant v = lookup(key);
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

qint64 Defaults::integer(const QString& key, qint64 fallback) const
{
    QVariant v = lookup(key);
    bool ok = false;
    qint64 n = v.toLongLong(&ok);
    if (!ok) {
        double d = v.toDouble(&ok);
        n = qint64(d);
    }
    return ok ? n : fallback;
}

QStringList Defaults::stringList(const QString& key) const
{
    QVariant v = lookup(key);
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return v.toStringList();
}

QVariantMap Defaults::map(const QString& key) const
{
    return lookup(key).toMap();
}

void Defaults::setValue(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_known.insert(key, value);
        m_unwrittenValues.insert(key, value);
        m_unwritten = true;
    }
    writeSoon();
    emit changed(key);
}

void Defaults::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_known.insert(key, QVariant());
        m_unwrittenValues.insert(key, QVariant());
        m_unwritten = true;
    }
    writeSoon();
    emit changed(key);
}

void Defaults::writeSoon()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        flush(); // no event loop to gather changes in
        return;
    }
    if (m_application != application) {
        m_application = application;
        connect(application, &QCoreApplication::aboutToQuit, this, &Defaults::flush, Qt::DirectConnection);
        qAddPostRoutine(flushAtExit);
    }
    // Not restarted by later changes: a steady stream of them still reaches
    // the disk within the delay.
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QTimer::singleShot(kWriteDelay, this, [this] {
        m_writeScheduled = false;
        writeBehind();
    });
}

void Defaults::awaitWriteLocked()
{
    while (m_writing)
        m_written.wait(&m_mutex);
}

void Defaults::applyUnwrittenLocked(QSettings& settings)
{
    for (auto it = m_unwrittenValues.constBegin(); it != m_unwrittenValues.constEnd(); ++it) {
        if (it.value().isValid())
            settings.setValue(it.key(), it.value());
        else
            settings.remove(it.key());
    }
    m_unwrittenValues.clear();
    m_unwritten = false;
}

void Defaults::writeBehind()
{
    {
        QMutexLocker lock(&m_mutex);
        // One write at a time; a write under way takes the changes made
        // before it started, and the next timer the rest.
        if (!m_unwritten || m_writing)
            return;
        m_writing = true;
    }
    writerThread().start([this] {
        {
            // The same file as the main thread's settings, so one shared
            // copy of its contents: what this one writes, that one reads.
            QSettings writer(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                             QStringLiteral("Quillmar"));
            {
                QMutexLocker lock(&m_mutex);
                applyUnwrittenLocked(writer);
            }
            writer.sync();
            // The write read the file again (another program may have
            // changed it): the values kept are those, but for changes made
            // since.
            QHash<QString, QVariant> read = storedValues(writer);
            QMutexLocker lock(&m_mutex);
            for (auto it = m_unwrittenValues.constBegin(); it != m_unwrittenValues.constEnd(); ++it)
                read.insert(it.key(), it.value());
            m_known = std::move(read);
        }
        QMutexLocker lock(&m_mutex);
        m_writing = false;
        m_written.wakeAll();
        if (m_unwritten)
            QMetaObject::invokeMethod(this, [this] { writeSoon(); }, Qt::QueuedConnection);
    });
}

void Defaults::flush()
{
    QMutexLocker lock(&m_mutex);
    awaitWriteLocked();
    if (!m_unwritten)
        return;
    applyUnwrittenLocked(*m_settings);
    m_settings->sync();
    m_known = storedValues(*m_settings);
}

void Defaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        m_registered.insert(it.key(), it.value());
}

void Defaults::setArguments(const QStringList& arguments)
{
    QVariantMap parsed;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& flag = arguments.at(i);
        // "-key value": one dash and a name; "--long" options belong to Qt.
        if (flag.size() < 2 || flag.at(0) != u'-' || flag.at(1) == u'-')
            continue;
        parsed.insert(flag.mid(1), arguments.at(i + 1));
        ++i;
    }
    QMutexLocker lock(&m_mutex);
    m_arguments = parsed;
}

QVariant Defaults::argument(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_arguments.value(key);
}

void Defaults::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    awaitWriteLocked();
    m_settings->clear();
    m_settings->sync();
    m_known = storedValues(*m_settings);
    m_unwrittenValues.clear();
    m_unwritten = false;
    m_registered.clear();
    m_arguments.clear();
}

} // namespace quillmar
