#include "bridges/save/bridge_message.h"

#include <QJsonValue>

namespace quillmar::bridge {

std::optional<QString> messageString(const QJsonObject& message, QLatin1StringView key)
{
    const QJsonValue value = message.value(key);
    if (!value.isString())
        return std::nullopt;
    // QString::trimmed drops the same blanks and line ends as the extension's
    // own trimming, Unicode spaces included.
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QJsonObject BridgeReply::toJson() const
{
    QJsonObject reply{{QStringLiteral("ok"), ok}};
    if (ok) {
        reply.insert(QStringLiteral("title"), title);
        if (already)
            reply.insert(QStringLiteral("already"), true);
    } else {
        reply.insert(QStringLiteral("error"), error);
    }
    return reply;
}

} // namespace quillmar::bridge
