#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quillmar {

// Named notifications between subsystems that do not hold each other
// ("vorrel.saveLink", "quillmar.audioMade", ...). Main thread only.
class NotificationCenter final : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& info = {});

    // Connects receiver to notifications of one name; the connection ends with
    // the receiver.
    template <typename Fn>
    QMetaObject::Connection observe(const QString& name, QObject* receiver, Fn fn)
    {
        return connect(this, &NotificationCenter::posted, receiver,
                       [name, fn = std::move(fn)](const QString& posted, const QVariant& object,
                                                  const QVariantMap& info) {
                           if (posted == name)
                               fn(object, info);
                       });
    }

signals:
    void posted(const QString& name, const QVariant& object, const QVariantMap& info);

private:
    NotificationCenter() = default;
};

} // namespace quillmar
