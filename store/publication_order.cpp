#include "store/publication_order.h"

#include "platform/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar {
namespace {

// A JSON string literal with the escapes of the standard encoder: quote,
// backslash and "/" escaped, the usual short forms for control characters,
// \u00XX for the others; everything else raw.
void appendJSONString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out.append(QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
}

} // namespace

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
    order.insert(at < 0 ? order.size() : at, movedName);
    return order;
}

QByteArray publicationOrderJSON(const QStringList& order)
{
    QByteArray out("[\n");
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0)
            out.append(",\n");
        out.append("  ");
        appendJSONString(out, order.at(i));
    }
    out.append("\n]");
    return out;
}

std::optional<QStringList> parseStringArray(const QByteArray& bytes)
{
    return parseJsonStringArray(bytes);
}

std::optional<QMap<QString, QString>> parseFolderAssignments(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace quillmar
