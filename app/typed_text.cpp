#include "app/typed_text.h"

#include "app/app_data.h"
#include "platform/files.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::typedText {

namespace {

// A field holds one short line: more than this was never typed into it.
constexpr qint64 kTypedTextLimit = 64 * 1024;

const QString kTypedArticle = QStringLiteral("article");
const QString kTypedText = QStringLiteral("text");

// How a field's file is written: the text alone (the add-link row's, as
// the first versions wrote it), or a JSON object, whose end shows that the
// file is whole, with the article's id for a field about one.
enum class FieldForm { plain, object, objectForArticle };

// Where each field is written down, in which form, and under which area a
// failure is logged. Names and forms stay as earlier versions wrote them.
struct FieldFile {
    const char* name;
    const char* area;
    FieldForm form;
};

FieldFile fieldFile(TypedField field)
{
    switch (field) {
    case TypedField::link:
        return {"typed-link", "links", FieldForm::plain};
    case TypedField::tag:
        return {"typed-tag", "tags", FieldForm::objectForArticle};
    case TypedField::title:
        return {"typed-title", "library", FieldForm::objectForArticle};
    case TypedField::address:
        return {"typed-address", "follows", FieldForm::object};
    }
    return {"typed-link", "links", FieldForm::plain};
}

QByteArray bytesOf(const FieldFile& file, const TypedText& typed)
{
    const bool forArticle = file.form == FieldForm::objectForArticle;
    if (typed.text.isEmpty() || (forArticle && typed.article.isEmpty()))
        return {};
    if (file.form == FieldForm::plain)
        return typed.text.toUtf8();
    QJsonObject object{{kTypedText, typed.text}};
    if (forArticle)
        object.insert(kTypedArticle, typed.article);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TypedText typedOf(const FieldFile& file, const QByteArray& bytes)
{
    if (file.form == FieldForm::plain)
        return isValidUtf8(bytes) ? TypedText{QString(), QString::fromUtf8(bytes)} : TypedText();
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonValue text = object.value(kTypedText);
    if (!text.isString())
        return {};
    if (file.form == FieldForm::object)
        return {QString(), text.toString()};
    const QJsonValue article = object.value(kTypedArticle);
    if (!article.isString() || article.toString().isEmpty())
        return {};
    return {article.toString(), text.toString()};
}

} // namespace

QString path(TypedField field)
{
    return appData::path(QString::fromLatin1(fieldFile(field).name));
}

bool keep(TypedField field, const TypedText& typed)
{
    const FieldFile file = fieldFile(field);
    return appData::keep(path(field), bytesOf(file, typed), QString::fromLatin1(file.area));
}

TypedText read(TypedField field)
{
    const std::optional<QByteArray> bytes = readRegularFile(path(field), kTypedTextLimit);
    return bytes ? typedOf(fieldFile(field), *bytes) : TypedText();
}

} // namespace quillmar::typedText
