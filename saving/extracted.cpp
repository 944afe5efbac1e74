/*
 * Converts between the extraction script's answer, its JSON text and the Extracted record.
 * resultFromScriptAnswer sorts out the failures and passes text to decodeExtracted, which reads
 * the optional keys through readString and readInteger; one refused value rejects the whole
 * record. encodeExtracted goes the other way. Nothing is kept between calls.
 */
#include "saving/extracted.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace quillmar {
namespace {

// False when the key holds a value of the wrong type; null and missing leave
// the field absent.
bool readString(const QJsonObject& object, const char* key, std::optional<QString>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

// Follows readString's contract: true with the field untouched means absent, false means the
// record is unreadable.
bool readInteger(const QJsonObject& object, const char* key, std::optional<qint64>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    // 12.0 survives the round trip through qint64 and is taken as 12; 12.5 comes back as 12 and is
    // refused. Going through double keeps integers exact only up to 2^53.
    const double number = value.toDouble();
    // A JSON integer decoder refuses fractions and numbers beyond 64 bits.
    if (number != double(qint64(number)))
        return false;
    field = qint64(number);
    return true;
}

} // namespace

std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // A text of white space alone, such as " \n", becomes none, so a present result is never
    // empty.
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<Extracted> decodeExtracted(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    // A missing or null markdown is no string either and fails here, unlike the optional keys; an
    // empty string passes.
    const QJsonValue markdown = object.value(QLatin1String("markdown"));
    if (!markdown.isString())
        return std::nullopt;

    Extracted extracted;
    extracted.markdown = markdown.toString();
    // The chain stops at the first refusal, leaving later fields unread, which is harmless because
    // the partly filled record is then dropped.
    const bool ok = readString(object, "title", extracted.title)
                    && readString(object, "byline", extracted.byline)
                    && readString(object, "excerpt", extracted.excerpt)
                    && readString(object, "siteName", extracted.siteName)
                    && readString(object, "lang", extracted.lang)
                    && readString(object, "publishedTime", extracted.publishedTime)
                    && readInteger(object, "length", extracted.length)
                    && readString(object, "url", extracted.url)
                    && readString(object, "error", extracted.error);
    if (!ok)
        return std::nullopt;
    return extracted;
}

QByteArray encodeExtracted(const Extracted& extracted)
{
    QJsonObject object;
    // An empty but present text is still written, so decoding keeps it apart from an absent one.
    // This matters for error, where presence alone means failure.
    const auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("title", extracted.title);
    put("byline", extracted.byline);
    put("excerpt", extracted.excerpt);
    put("siteName", extracted.siteName);
    put("lang", extracted.lang);
    put("publishedTime", extracted.publishedTime);
    if (extracted.length)
        object.insert(QLatin1String("length"), double(*extracted.length));
    object.insert(QLatin1String("markdown"), extracted.markdown);
    put("url", extracted.url);
    put("error", extracted.error);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

ExtractResult resultFromScriptAnswer(const QVariant& answer)
{
    // Must come before the string test below, which would report a failed evaluation as an empty
    // page. A map without a text under the key falls through to that answer.
    if (answer.typeId() == QMetaType::QVariantMap) {
        const QVariant reason = answer.toMap().value(QLatin1String(EvaluationErrorKey));
        if (reason.typeId() == QMetaType::QString)
            return ExtractError{QStringLiteral("Could not read the page: ") + reason.toString()};
    }
    if (answer.typeId() != QMetaType::QString)
        return ExtractError{QStringLiteral("The page was empty")};
    std::optional<Extracted> extracted = decodeExtracted(answer.toString().toUtf8());
    if (!extracted)
        return ExtractError{QStringLiteral("The article could not be read")};
    // Presence decides, so an empty error still fails, with an empty message, even when markdown
    // was delivered. A record with an error but no markdown never gets here, as decoding has
    // already refused it.
    if (extracted->error)
        return ExtractError{*extracted->error};
    return std::move(*extracted);
}

} // namespace quillmar
