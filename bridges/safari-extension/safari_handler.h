#pragma once

#include "bridges/safari-extension/extension_request.h"
#include "bridges/save/article_placement.h"
#include "bridges/save/bridge_message.h"

#include <QJsonObject>

namespace quillmar::extension {

// The Safari extension's save: into the cloud library folder when the user's
// cloud is there (marked as a Safari arrival, and answered "already" for a
// page saved there the same day under the same title), else into the group
// container's Inbox.
QUILLMAR_EXTENSION_EXPORT bridge::BridgeReply saveFromSafari(const QJsonObject& message,
                                                             bridge::Durability durability = bridge::Durability::Synced);

// The message of a request: the dictionary under kMessageKey in the first
// item's user info; the empty message for anything else.
QUILLMAR_EXTENSION_EXPORT QJsonObject requestMessage(const QVariantList& inputItems);

// The plug-in's principal object: one per request, with no state of its own.
class QUILLMAR_EXTENSION_EXPORT SafariWebExtensionHandler final : public RequestHandling {
public:
    void beginRequest(ExtensionContext& context) override;
};

} // namespace quillmar::extension

extern "C" QUILLMAR_EXTENSION_EXPORT quillmar::extension::RequestHandling* quillmar_extension_principal();
