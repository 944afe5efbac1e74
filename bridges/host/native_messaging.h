#pragma once

#include "bridges/host/message_json.h"
#include "bridges/save/article_placement.h"
#include "bridges/save/bridge_message.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace quillmar::bridge {

// The browsers' native-messaging wire: every frame is a 4-byte length in the
// machine's own byte order, then that many bytes of UTF-8 JSON.

// A frame from the browser must hold 1 to kMaxMessageLength bytes.
inline constexpr std::uint32_t kMaxMessageLength = 0x4000000 - 1;

// Reads one frame from `fd` and answers its JSON object; none at the end of
// input, for a length of 0 or over the limit (its body is left unread), and
// for a body that is not a JSON object. A body cut short by the end of input
// is parsed as far as it came. Never reads past the frame.
std::optional<QJsonObject> readMessage(int fd);
// The same frame with its "markdown" text held apart as UTF-8, in the frame's
// own buffer: the host's own way of reading, which never copies a page's
// Markdown through a QJsonValue or into UTF-16.
std::optional<HeldUtf8Message> readHeldMessage(int fd);

// Writes one reply frame: the length, then the JSON in a second write.
// Answers false when the other end has gone.
bool writeReply(int fd, const QJsonObject& reply);

// The host's save: the bridge save into the group container's Inbox.
// The Markdown is written from the buffer it was read into.
BridgeReply saveFromHost(HeldUtf8Message message, Durability durability = Durability::Synced);

// Answers frames from `in` on `out` until a frame cannot be taken.
void serveMessages(int in, int out, Durability durability = Durability::Synced);

// The program: ignores a closed pipe, serves standard input and output,
// and ends with status 0 whatever happened.
int hostMain();

} // namespace quillmar::bridge
