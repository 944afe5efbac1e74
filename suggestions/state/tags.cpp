/*
 * Counts how many articles carry each tag, and keeps the tags declined for each article in one map
 * in the application's defaults. Reading checks the type of the map and of the entry, so a
 * malformed value reads as empty. Declining reads the whole map, changes one entry and writes the
 * map back.
 */
#include "suggestions/state/tags.h"

#include "platform/defaults.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

namespace quillmar {
namespace {

const QString kDeclinedTags = QStringLiteral("declinedTags");

// A stored value counts only when it is a list whose every element is text.
std::optional<QStringList> textList(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::QStringList)
        return value.toStringList();
    // Text lists are accepted in the generic variant form too; there a single element that is not
    // text rejects the whole list.
    if (type != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

QVariantMap declinedMap()
{
    const QVariant stored = Defaults::shared().value(kDeclinedTags);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    return stored.toMap();
}

} // namespace

QList<QPair<QString, int>> tagCounts(const QList<Article>& articles)
{
    QHash<QString, int> counts;
    for (const Article& article : articles) {
        for (const QString& tag : article.tags)
            ++counts[tag];
    }
    QList<QPair<QString, int>> pairs;
    pairs.reserve(counts.size());
    for (auto it = counts.begin(); it != counts.end(); ++it)
        pairs.append({it.key(), it.value()});
    return pairs;
}

QStringList loadDeclinedTags(const QString& id)
{
    return textList(declinedMap().value(id)).value_or(QStringList());
}

void declineTag(const QString& id, const QString& tag)
{
    QVariantMap map = declinedMap();
    QStringList tags = loadDeclinedTags(id);
    if (!tags.contains(tag))
        tags.append(tag);
    // Only this id's entry is replaced; the other articles' entries travel along in the copied
    // map.
    map.insert(id, tags);
    Defaults::shared().setValue(kDeclinedTags, map);
}

} // namespace quillmar
