#include "imports/import_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>


namespace quillmar {

std::optional<QDateTime> dateFromUnixSeconds(double seconds)
{
    // Years 1 to 9999: what an article header can hold.
    constexpr double first = -62135596800.0;
    constexpr double last = 253402300799.0;
    if (!std::isfinite(seconds) || seconds < first || seconds > last)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QByteArray importItemsJSON(const QList<ImportItem>& items)
{
    QJsonArray array;
    for (const ImportItem& item : items) {
        QJsonObject object;
        object.insert(QStringLiteral("url"), item.url.toString(QUrl::FullyEncoded));
        if (item.title)
            object.insert(QStringLiteral("title"), *item.title);
        if (item.date)
            object.insert(QStringLiteral("date"),
                          double(item.date->toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateOffset));
        object.insert(QStringLiteral("archived"), item.archived);
        object.insert(QStringLiteral("starred"), item.starred);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ImportItem>> decodeImportItems(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<ImportItem> items;
    const QJsonArray array = document.array();
    items.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue url = object.value(QStringLiteral("url"));
        const QJsonValue archived = object.value(QStringLiteral("archived"));
        const QJsonValue starred = object.value(QStringLiteral("starred"));
        if (!url.isString() || !archived.isBool() || !starred.isBool())
            return std::nullopt;
        ImportItem item;
        item.url = QUrl(url.toString(), QUrl::StrictMode);
        if (!item.url.isValid() || item.url.isEmpty())
            return std::nullopt;
        item.archived = archived.toBool();
        item.starred = starred.toBool();
        const QJsonValue title = object.value(QStringLiteral("title"));
        if (title.isString())
            item.title = title.toString();
        else if (!title.isUndefined() && !title.isNull())
            return std::nullopt;
        const QJsonValue date = object.value(QStringLiteral("date"));
        if (date.isDouble())
            item.date = dateFromUnixSeconds(date.toDouble() + double(kReferenceDateOffset));
        else if (!date.isUndefined() && !date.isNull())
            return std::nullopt;
        items.append(std::move(item));
    }
    return items;
}

} // namespace quillmar
