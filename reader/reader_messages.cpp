/*
 * Reads the messages the reader page posts and passes each one on to a window callback, a service
 * or a notification. JSON text is parsed first and then takes the same path as a ready-made value:
 * the type picks the branch, and the branch checks the fields it needs. A missing or wrongly typed
 * field either drops the message or takes a default, depending on the branch. Handlers are called
 * directly, before the function returns.
 */
#include "reader/reader_messages.h"

#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "reader/reader_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar {
namespace {

// An absent key and a value of another type both give the fallback; a number is not converted to
// text.
QString stringOr(const QJsonObject& body, const char* key, const QString& fallback = {})
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Only a JSON true or false counts; 1 or "true" gives the fallback.
bool booleanOr(const QJsonObject& body, const char* key, bool fallback)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// Calling an empty std::function throws, so this test is what lets the window leave handlers
// unset.
template <typename Fn, typename... Args>
void notify(const Fn& fn, Args&&... args)
{
    if (fn)
        fn(std::forward<Args>(args)...);
}

void handleTag(const QJsonObject& body, const std::optional<QString>& id, const ReaderServices& services)
{
    const QString name = stringOr(body, "name");
    const QJsonValue act = body.value(QStringLiteral("act"));
    const QString actText = act.isString() ? act.toString() : QString();
    if (act.isString() && actText == QLatin1String("add")) {
        if (id)
            notify(services.addTag, *id, name);
    } else if (act.isString() && actText == QLatin1String("show")) {
        // Showing a tag concerns the whole library, so this branch works without an article id.
        NotificationCenter::shared().post(QString::fromLatin1(showTagNotification), name);
    } else if (act.isString() && actText == QLatin1String("decline")) {
        if (!id)
            return;
        // One message can decline several tags: "news||tech" gives two calls, for "news" and
        // "tech", the empty piece being skipped. The change signal follows once, after the last of
        // them, so views re-read when all are declined.
        for (const QString& piece : name.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            notify(services.declineTag, *id, piece);
        notify(services.libraryChanged);
    } else if (id) {
        // Reached when `act` is absent or is none of the words above: the message then asks for
        // the article's tag editor.
        NotificationCenter::shared().post(QString::fromLatin1(editTagsNotification), *id);
    }
}

} // namespace

bool handleReaderMessage(const QJsonValue& value, const ReaderCallbacks& callbacks, const ReaderServices& services)
{
    if (!value.isObject())
        return false;
    const QJsonObject body = value.toObject();
    const QJsonValue typeValue = body.value(QStringLiteral("type"));
    if (!typeValue.isString())
        return false;
    const QString type = typeValue.toString();
    const QJsonValue idValue = body.value(QStringLiteral("id"));
    // An absent id is kept apart from an empty one; branches that concern one article do nothing
    // without an id.
    const std::optional<QString> id = idValue.isString() ? std::optional(idValue.toString()) : std::nullopt;
    const auto is = [&type](const char* name) { return type == QLatin1String(name); };

    if (is("ready"))
        return true;
    if (is("end")) {
        if (id)
            notify(callbacks.onEnd, *id);
    } else if (is("progress")) {
        const QJsonValue fraction = body.value(QStringLiteral("fraction"));
        // A place that cannot be read does not hold back the progress; the callback then gets no
        // place.
        if (id && fraction.isDouble())
            notify(callbacks.onProgress, *id, fraction.toDouble(), placeTextFromMessage(body.value(QStringLiteral("place"))));
    } else if (is("archive")) {
        if (id)
            notify(callbacks.onArchive, *id);
    } else if (is("keep")) {
        if (id)
            notify(callbacks.onKeep, *id);
    } else if (is("good")) {
        if (id)
            notify(callbacks.onGood, *id);
    } else if (is("nav")) {
        // Any direction but "previous", even a missing one, steps forward.
        notify(callbacks.onNav, stringOr(body, "dir") == QLatin1String("previous") ? -1 : 1);
    } else if (is("speakFrom")) {
        if (const auto index = jsonInteger(body.value(QStringLiteral("index"))))
            notify(services.jumpToBlock, *index);
    } else if (is("highlights")) {
        // A malformed list gives nothing and is dropped, while a valid empty list is passed on.
        // The callback can therefore take an empty list to mean that the article has no highlights
        // left.
        const auto highlights = highlightsFromMessage(body.value(QStringLiteral("list")));
        if (id && highlights)
            notify(callbacks.onHighlights, *id, *highlights);
    } else if (is("share")) {
        const QJsonValue text = body.value(QStringLiteral("text"));
        if (id && text.isString())
            notify(callbacks.onShare, *id, QuoteSelection{text.toString(), stringOr(body, "before"), stringOr(body, "after")});
    } else if (is("tag")) {
        handleTag(body, id, services);
    } else if (is("chrome")) {
        notify(callbacks.onChrome, booleanOr(body, "show", true));
    } else if (is("contents")) {
        notify(callbacks.onContents, headingsFromMessage(body.value(QStringLiteral("headings"))));
    } else if (is("section")) {
        // A missing or fractional index is still reported, as -1, whereas "speakFrom" above drops
        // such a message.
        notify(callbacks.onSection, jsonInteger(body.value(QStringLiteral("index"))).value_or(-1));
    } else if (is("copy")) {
        const QJsonValue text = body.value(QStringLiteral("text"));
        if (text.isString())
            notify(services.copyText, text.toString());
    } else if (is("translate")) {
        // The notification carries no object; text and language travel in its named values, as
        // empty strings when the page left them out.
        NotificationCenter::shared().post(QString::fromLatin1(translateSelectionNotification), {},
                                          {{QStringLiteral("text"), stringOr(body, "text")},
                                           {QStringLiteral("lang"), stringOr(body, "lang")}});
    } else if (is("key")) {
        performReaderKey(ReaderKey{stringOr(body, "key"), booleanOr(body, "shift", false),
                                   booleanOr(body, "ctrl", false), booleanOr(body, "single", false)});
    } else if (is("log")) {
        if (Defaults::shared().boolean(QStringLiteral("logReader")))
            logLine(QStringLiteral("reader"), stringOr(body, "text"));
    }
    return false;
}

bool handleReaderMessageText(const QString& json, const ReaderCallbacks& callbacks, const ReaderServices& services)
{
    // Text that does not parse gives a null document, so the object test also covers syntax
    // errors.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return false;
    return handleReaderMessage(document.object(), callbacks, services);
}

} // namespace quillmar
