#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace quillmar::bridge {

// Reads a frame's body as JSON (RFC 8259, UTF-8, an optional byte-order mark
// skipped) and answers its top-level object; none for anything else.
//
// QJsonDocument::fromJson builds every string that holds an escape one
// character at a time, which makes a page of Markdown (a "\n" every few
// dozen bytes) cost milliseconds per 100 KB; this reader decodes the runs
// between escapes in bulk. It is stricter than Qt's parser where Qt bends the
// standard (raw control characters in strings, "1.", unknown escapes such
// as "\x"), and gives the same values wherever both accept.
std::optional<QJsonObject> parseMessageObject(QByteArrayView json);

// The same object with one top-level text member held apart as the QString
// it was decoded into. A QJsonValue keeps its text in a form of its own: the
// whole text is converted into it, copied again when the value is inserted
// into an object, and converted back by every toString(). For a page's
// Markdown of tens of megabytes that was most of a save.
struct HeldMessage {
    QJsonObject object;          // every other member (and `key` when it is no text)
    std::optional<QString> held; // the member `key` when its value is a text
};
std::optional<HeldMessage> parseMessageHolding(QByteArrayView json, QLatin1StringView key);

// The same, with the held text as UTF-8 bytes decoded in place in `json`'s own
// buffer (copied first only when shared), which becomes `held`: a frame of
// 50 MB is then held once, not again as 100 MB of UTF-16. The bytes are the
// held QString's toUtf8(), a lone surrogate escape written as "?".
struct HeldUtf8Message {
    QJsonObject object;
    std::optional<QByteArray> held;
};
std::optional<HeldUtf8Message> parseMessageHoldingUtf8(QByteArray json, QLatin1StringView key);

namespace detail {
// Any top-level JSON value; none when the text is not JSON.
std::optional<QJsonValue> parseJson(QByteArrayView json);
} // namespace detail

} // namespace quillmar::bridge
