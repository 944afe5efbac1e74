/*
 * Works out the publication order after a move and converts the side files between JSON and Qt
 * containers. A move builds the whole order anew, in lower case, from the names shown, so a name
 * that is not shown drops out of it.
 */
#include "store/publication_order.h"

#include "platform/json_values.h"
#include "store/article_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar {

std::optional<QStringList> movedPublicationOrder(const QString& moved, const QString& before,
                                                 const QStringList& shown)
{
    const QString movedName = moved.toLower();
    const QString target = before.toLower();
    if (movedName == target)
        return std::nullopt;
    QStringList order;
    order.reserve(shown.size() + 1);
    for (const QString& name : shown) {
        QString lower = name.toLower();
        if (lower != movedName)
            order.append(std::move(lower));
    }
    const qsizetype at = order.indexOf(target);
    // The moved name was left out above, so the index fits the shortened list: moving C before A
    // in A, B, C gives c, a, b. A target that is not shown sends it to the end.
    order.insert(at < 0 ? order.size() : at, movedName);
    return order;
}

QByteArray publicationOrderJSON(const QStringList& order)
{
    QString out = QStringLiteral("[\n");
    // The comma goes before each entry but the first; an empty order still gives a valid empty
    // array.
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0)
            out += QLatin1StringView(",\n");
        out += QLatin1StringView("  ");
        appendJSONString(out, order.at(i), true);
    }
    out += QLatin1StringView("\n]");
    return out.toUtf8();
}

std::optional<QStringList> parseStringArray(const QByteArray& bytes)
{
    return parseJsonStringArray(bytes);
}

std::optional<QMap<QString, QString>> parseFolderAssignments(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty input is a parse error and ends here too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a string rejects the whole object, never leaving a partial map.
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace quillmar
