#include "platform/defaults.h"

#include <QMutexLocker>

namespace quillmar {

Defaults& Defaults::shared()
{
    static Defaults* instance = new Defaults;
    return *instance;
}

Defaults::Defaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Quillmar"), QStringLiteral("Quillmar")))
{
}

QVariant Defaults::lookup(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_arguments.constFind(key); it != m_arguments.constEnd())
        return *it;
    QVariant stored = m_settings->value(key);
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
        m_settings->setValue(key, value);
        m_settings->sync();
    }
    emit changed(key);
}

void Defaults::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(key);
        m_settings->sync();
    }
    emit changed(key);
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
    m_settings->clear();
    m_settings->sync();
    m_registered.clear();
    m_arguments.clear();
}

} // namespace quillmar
