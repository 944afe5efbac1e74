/*
 * Stores one typed tag and its article id as a compact JSON object in a single file. Writing and
 * reading share the path and the two keys, so after a change to either key a file already on disk
 * reads as empty.
 */
#include "app/typed_tag.h"

#include "app/app_data.h"
#include "platform/files.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::typedTag {

namespace {

// A field holds one short line: more than this was never typed into it.
constexpr qint64 kTypedTagLimit = 64 * 1024;

const QString kTypedTagArticle = QStringLiteral("article");
const QString kTypedTagText = QStringLiteral("text");

} // namespace

QString path()
{
    return appData::path(QStringLiteral("typed-tag"));
}

bool keep(const TypedTag& typed)
{
    if (typed.text.isEmpty())
        return appData::keep(path(), {}, QStringLiteral("tags"));
    const QJsonObject object{{kTypedTagArticle, typed.article}, {kTypedTagText, typed.text}};
    return appData::keep(path(), QJsonDocument(object).toJson(QJsonDocument::Compact), QStringLiteral("tags"));
}

TypedTag read()
{
    const std::optional<QByteArray> bytes = readRegularFile(path(), kTypedTagLimit);
    if (!bytes)
        return {};
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue article = object.value(kTypedTagArticle);
    const QJsonValue text = object.value(kTypedTagText);
    // Bytes cut short do not parse and give an empty object, whose missing values are not strings,
    // so they end here too.
    if (!article.isString() || article.toString().isEmpty() || !text.isString())
        return {};
    return {article.toString(), text.toString()};
}

} // namespace quillmar::typedTag
