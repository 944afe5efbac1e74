/*
 * Converts the list of links to import to JSON and back. The writer appends the text piece by
 * piece, while the reader goes through Qt's JSON parser and gives up on the whole list at the
 * first element it cannot accept. Dates count from 2001 in the JSON and from 1970 in
 * dateFromUnixSeconds, so both directions shift by kReferenceDateOffset.
 */
#include "imports/import_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>


namespace quillmar {

std::optional<QDateTime> dateFromUnixSeconds(double seconds)
{
    // Years 1 to 9999: what an article header can hold.
    constexpr double first = -62135596800.0;
    constexpr double last = 253402300799.0;
    // The range is checked before the conversion, since rounding a NaN or a huge value to an
    // integer has no defined result.
    if (!std::isfinite(seconds) || seconds < first || seconds > last)
        return std::nullopt;
    // Rounded, not truncated: a fraction that comes back from the file a hair under its
    // millisecond would otherwise lose one.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

namespace {

// A JSON string, written by hand: the queue of a large import is rewritten
// after every pair, and building QJsonObjects for 10,000 links cost several
// times the write itself.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += "0123456789abcdef"[uchar(c) >> 4];
                out += "0123456789abcdef"[uchar(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

QByteArray importItemsJSON(const QList<ImportItem>& items)
{
    QByteArray out;
    out.reserve(items.size() * 120 + 2);
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ImportItem& item = items.at(i);
        if (i)
            out += ',';
        out += "{\"url\":";
        appendString(out, item.url.toString(QUrl::FullyEncoded));
        if (item.title) {
            out += ",\"title\":";
            appendString(out, *item.title);
        }
        if (item.date) {
            // One and a half seconds into 2001 gives 1.5; dates before 2001 come out negative.
            const double seconds = double(item.date->toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateOffset);
            out += ",\"date\":";
            // The shortest digits that read back as the same double.
            out += QByteArray::number(seconds, 'g', QLocale::FloatingPointShortest);
        }
        // Both flags are written even when false, because decodeImportItems refuses an element
        // without them.
        out += item.archived ? ",\"archived\":true" : ",\"archived\":false";
        out += item.starred ? ",\"starred\":true}" : ",\"starred\":false}";
    }
    out += ']';
    return out;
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
        // Missing and null both mean no title; a value of another kind fails the whole list.
        const QJsonValue title = object.value(QStringLiteral("title"));
        if (title.isString())
            item.title = title.toString();
        else if (!title.isUndefined() && !title.isNull())
            return std::nullopt;
        const QJsonValue date = object.value(QStringLiteral("date"));
        // A number outside the years 1 to 9999 only leaves the item without a date, unlike a value
        // of the wrong kind.
        if (date.isDouble())
            item.date = dateFromUnixSeconds(date.toDouble() + double(kReferenceDateOffset));
        else if (!date.isUndefined() && !date.isNull())
            return std::nullopt;
        items.append(std::move(item));
    }
    return items;
}

} // namespace quillmar
