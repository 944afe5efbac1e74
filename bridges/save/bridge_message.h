#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmar::bridge {

// The fixed refusals a browser extension shows to the user.
inline constexpr QLatin1StringView kNoArticleText{"No article text"};
inline constexpr QLatin1StringView kNoPageAddress{"No page address"};
inline constexpr QLatin1StringView kNoSharedFolder{"No shared folder"};

// An optional text field of a bridge message: the value when it is a JSON
// string, trimmed; none when it is missing, of another type, or blank.
std::optional<QString> messageString(const QJsonObject& message, QLatin1StringView key);

// What a bridge answers for one message. The extension reads "ok" first, then
// "title" (saved) or "error" (refused or failed to write).
struct BridgeReply {
    bool ok = false;
    QString title;
    bool already = false;
    QString error;

    static BridgeReply saved(const QString& title) { return {true, title, false, {}}; }
    static BridgeReply alreadySaved(const QString& title) { return {true, title, true, {}}; }
    static BridgeReply refused(const QString& error) { return {false, {}, false, error}; }

    QJsonObject toJson() const;

    bool operator==(const BridgeReply&) const = default;
};

} // namespace quillmar::bridge
