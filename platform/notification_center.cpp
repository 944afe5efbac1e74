/*
 * Hands out one process-wide instance, made on first use and never deleted, and relays each post
 * as a signal.
 */
#include "platform/notification_center.h"

namespace quillmar {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter* instance = new NotificationCenter;
    return *instance;
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& info)
{
    emit posted(name, object, info);
}

} // namespace quillmar
