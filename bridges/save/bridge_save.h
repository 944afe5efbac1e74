#pragma once

#include "bridges/save/bridge_message.h"
#include "platform/result.h"
#include "store/article.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace quillmar::bridge {

// The steps every bridge save shares, in the order the save runs them. Each
// program (the native-messaging host, the Safari handler) strings them
// together with its own choice of folders.

// A message that passed the two tests a save starts with.
struct BridgePage {
    QString markdown; // as received, untrimmed
    QUrl url;
    QString urlText;  // as received, for the fallback title
};

// "markdown" must be a non-empty text, then "url" an absolute http or https
// address; anything else is refused with the extension's fixed text. A mail
// address or a local file path is no page we could ever open again, so it is
// refused here rather than saved as an article without an address to read.
[[nodiscard]] Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message);
// The same tests for a message whose "markdown" text was read apart from its
// other members (none when it had no text there).
[[nodiscard]] Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message, std::optional<QString> markdown);
// The same tests for a message whose Markdown the caller holds as UTF-8 bytes;
// the page comes back with no Markdown of its own.
[[nodiscard]] Result<BridgePage, BridgeReply> checkMessage(const QJsonObject& message,
                                                           const std::optional<QByteArray>& markdown);

// The message's title, else the page's host as the extension wrote it,
// else "Untitled".
QString bridgeTitle(const QJsonObject& message, const BridgePage& page);

// "<local date>-<slug of the title>": the part of the id that stays the same
// for a page saved again on the same day under the same title.
QString bridgeIdPrefix(const QString& title, const QDateTime& moment);

// The prefix, "-" and the moment's whole seconds since 1970 modulo 100000.
QString bridgeId(const QString& prefix, const QDateTime& moment);

// The article a message becomes, saved at `moment`. A page passed as an
// rvalue gives its Markdown to the article without a copy.
Article bridgeArticle(const QJsonObject& message, BridgePage page,
                      const QString& title, const QString& id, const QDateTime& moment);

} // namespace quillmar::bridge
