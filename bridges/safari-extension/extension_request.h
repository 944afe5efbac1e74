#pragma once

// The request interface between Safari's stand-in and the extension handler
// plug-in. The browser hands each message its extension's scripts send to the
// native side over as one request; the handler answers it by completing the
// request, exactly once, with one item that carries the reply.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

#define QUILLMAR_EXTENSION_EXPORT __attribute__((visibility("default")))

namespace quillmar::extension {

// The key under which an item's user info holds the message or the reply.
inline constexpr QLatin1StringView kMessageKey{"message"};

// One item of a request or of its answer.
struct ExtensionItem {
    std::optional<QVariantMap> userInfo;
};

// The browser's side of one request.
class QUILLMAR_EXTENSION_EXPORT ExtensionContext {
public:
    virtual ~ExtensionContext() = default;
    // The items the request came with. An item is normally an ExtensionItem
    // (QVariant::fromValue), but the browser may hand over anything.
    virtual QVariantList inputItems() const = 0;
    // Ends the request with the answer's items.
    virtual void completeRequest(const QList<ExtensionItem>& items) = 0;
};

// What the plug-in's principal object does.
class QUILLMAR_EXTENSION_EXPORT RequestHandling {
public:
    virtual ~RequestHandling() = default;
    // Handles the request synchronously on the calling thread; returns once
    // it is completed.
    virtual void beginRequest(ExtensionContext& context) = 0;
};

// The name of the plug-in's entry: a function that makes a new principal
// object for one request; the caller owns it.
inline constexpr char kPrincipalEntry[] = "quillmar_extension_principal";
using PrincipalFunction = RequestHandling* (*)();

} // namespace quillmar::extension

Q_DECLARE_METATYPE(quillmar::extension::ExtensionItem)
