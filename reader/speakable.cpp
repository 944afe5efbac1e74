/*
 * Turns the page's JSON reply into speakable blocks, answering an empty result at the first part
 * of the list that does not fit.
 */
#include "reader/speakable.h"

#include "reader/reader_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar {

SpeakableBlocks parseSpeakableReply(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(reply.toString().toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QJsonValue blocks = object.value(QStringLiteral("blocks"));
    if (!blocks.isArray())
        return {};
    SpeakableBlocks result;
    for (const QJsonValue& block : blocks.toArray()) {
        // One element that is no string drops the whole list; skipping it would shift the
        // positions of the blocks after it.
        if (!block.isString())
            return {};
        result.blocks << block.toString();
    }
    // A missing or fractional number becomes 0 and the blocks are kept.
    result.first = jsonInteger(object.value(QStringLiteral("first"))).value_or(0);
    return result;
}

} // namespace quillmar
