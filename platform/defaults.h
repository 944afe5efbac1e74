#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace quillmar {

// The user's settings: one INI file (~/.config/Quillmar/Quillmar.conf) with
// registered defaults beneath it and the argument domain above it. Launch
// options given as "-key value" on the command line override a key for this
// run only and are never written.
//
// Readable from any thread (background tasks read settings such as the
// signed-in hosts); writes and the change signal belong to the main thread.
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

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    QVariantMap m_arguments;
};

} // namespace quillmar
