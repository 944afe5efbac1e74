/*
 * Builds the script calls that drive the reader page and decodes the values the page sends back.
 * On the way out, an article or a mode becomes a JSON object, then compact text, then the argument
 * of a `vorrel` call; the caller gets a string and has to run it. On the way in, each decoder
 * checks types and ranges before it fills a place, a highlight or a heading. The two directions
 * meet in the reading place: placeTextFromMessage writes the "block:offset" text that
 * placeFromText parses when the article is shown.
 */
#include "reader/reader_page.h"

#include "platform/defaults.h"
#include "platform/setting_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace quillmar {
namespace {

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& text : list)
        array.append(text);
    return array;
}

QJsonArray highlightArray(const QList<Highlight>& highlights)
{
    QJsonArray array;
    for (const Highlight& highlight : highlights) {
        QJsonObject object{{QStringLiteral("t"), highlight.t}, {QStringLiteral("n"), highlight.n}};
        // The key is left out when there is no note, so the page never sees a null here.
        if (highlight.note)
            object.insert(QStringLiteral("note"), *highlight.note);
        array.append(object);
    }
    return array;
}

// Walks nested arrays and objects to the bottom, since one NaN or infinity at any depth has no
// JSON form. Strings, booleans and nulls pass.
bool holdsOnlyFiniteNumbers(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (!holdsOnlyFiniteNumbers(element))
                return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!holdsOnlyFiniteNumbers(it.value()))
                return false;
    }
    return true;
}

// The argument goes into the script as it stands, with no quoting. Callers must hand over finished
// script text, such as the output of jsonArgument or decimalText, and never raw article text.
QString withArgument(const char* function, const QString& argument)
{
    return QLatin1String(function) + QLatin1Char('(') + argument + QLatin1Char(')');
}

} // namespace

QString readerExtraScript()
{
    return Defaults::shared().argument(QStringLiteral("readerJS")).toString();
}

// A snapshot: a setting changed later shows only in a newly made ReaderMode.
ReaderMode ReaderMode::fromSettings()
{
    ReaderMode mode;
    mode.mode = settingText(QStringLiteral("readingMode"));
    mode.turn = settingText(QStringLiteral("pageTurn"));
    mode.look = settingText(QStringLiteral("look"));
    mode.accent = settingText(QStringLiteral("accent"));
    mode.wide = settingBool(QStringLiteral("wideReading"));
    mode.justify = settingBool(QStringLiteral("justify"));
    return mode;
}

// Joins all six values in a fixed order, so a change of any one of them shows in the text. A mode
// that is wide but not justified ends in "|true|false".
QString ReaderMode::key() const
{
    const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{mode, turn, look, accent, word(wide), word(justify)}.join(QLatin1Char('|'));
}

// The prefix is the only mark of a preview; the objects below use it to withhold tag suggestions
// and to set the preview fields.
bool isPreviewID(const QString& id)
{
    return id.startsWith(QLatin1String("preview-"));
}

namespace {

// The article object but its text.
QJsonObject articleFields(const Article& article, const ShowContext& context)
{
    // `foreign` below is true when the article's language differs from the user's, but also
    // whenever translateInto is set, whatever the language.
    const bool preview = isPreviewID(article.id);
    QJsonObject object{
        {QStringLiteral("id"), article.id},
        {QStringLiteral("title"), article.title},
        {QStringLiteral("url"), article.url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("minutes"), article.readingMinutes()},
        {QStringLiteral("progress"), article.progress},
        {QStringLiteral("archived"), article.isArchived()},
        {QStringLiteral("read"), article.isRead()},
        {QStringLiteral("foreign"), isForeignLanguage(article.lang, context.userLanguage) || context.translateInto},
        {QStringLiteral("tags"), stringArray(article.tags)},
        {QStringLiteral("suggest"), stringArray(preview ? QStringList() : context.suggest)},
    };
    // From here on, optional values are added only when present; the page sees a missing key, not
    // a null.
    if (context.nextTitle)
        object.insert(QStringLiteral("next"), *context.nextTitle);
    // The stored place is text and may fail to parse; the article is then sent without one.
    if (const auto place = placeFromText(article.place))
        object.insert(QStringLiteral("place"),
                      QJsonObject{{QStringLiteral("block"), place->block}, {QStringLiteral("offset"), place->offset}});
    if (!article.highlights.isEmpty())
        object.insert(QStringLiteral("highlights"), highlightArray(article.highlights));
    // `passage` qualifies the search text, so it is sent only along with a search that is not
    // empty.
    if (context.find && !context.find->isEmpty()) {
        object.insert(QStringLiteral("find"), *context.find);
        if (context.passage)
            object.insert(QStringLiteral("passage"), true);
    }
    if (article.site)
        object.insert(QStringLiteral("site"), *article.site);
    if (article.byline)
        object.insert(QStringLiteral("byline"), *article.byline);
    if (article.lang)
        object.insert(QStringLiteral("lang"), *article.lang);
    if (article.publishedAt && article.publishedAt->isValid()) {
        // Converted to UTC and cut to whole seconds: 10:15:30.750 at two hours ahead of UTC is
        // sent as 08:15:30 with a closing "Z".
        QDateTime whole = article.publishedAt->toUTC();
        whole.setTime(QTime(whole.time().hour(), whole.time().minute(), whole.time().second()));
        object.insert(QStringLiteral("published"), whole.toString(Qt::ISODate));
    }
    if (preview) {
        object.insert(QStringLiteral("preview"), true);
        object.insert(QStringLiteral("praised"), context.praised);
    }
    return object;
}

// Text as a JSON string, written straight from its UTF-16 as the JSON
// writer would write it (a lone surrogate escaped): the writer took tens of
// milliseconds over a long article's text.
void appendJsonString(QString& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    // Room for the text, its two quotation marks and one extra character in sixteen for escapes.
    // Text with more escapes still comes out right, at the price of another allocation.
    out.reserve(out.size() + text.size() + text.size() / 16 + 2);
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    // Start of the run not yet copied. Plain characters only move i on; an escape first copies the
    // run as one piece. For a"b the quotation mark at index 1 copies a, writes the escape and sets
    // this to 2, and the b is copied after the loop.
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                // Steps over the low half, so a proper pair stays in the run unescaped and its
                // second half is not taken for a lone surrogate.
                ++i;
                continue;
            }
            // What is left to escape by number is a control character without a short form, or a
            // surrogate without its partner.
            if (c >= 0x20 && !QChar::isSurrogate(c))
                continue;
        }
        out += text.mid(from, i - from);
        from = i + 1;
        if (escape) {
            out += QLatin1String(escape);
        } else {
            const char code[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
            out += QLatin1String(code, sizeof code);
        }
    }
    // Copies what follows the last escape, or the whole text if there was none.
    out += text.mid(from);
    out += QLatin1Char('"');
}

} // namespace

// Holds the same members that call::show writes, with the text placed in the object like any other
// value.
QJsonObject articleObject(const Article& article, const ShowContext& context)
{
    QJsonObject object = articleFields(article, context);
    object.insert(QStringLiteral("markdown"), article.body);
    return object;
}

// The part of an article that can change while it is on screen, without text, place or highlights.
// `preview` is always present here, as true or false, whereas the full article object has it only
// when true.
QJsonObject updateObject(const Article& article, const ShowContext& context)
{
    const bool preview = isPreviewID(article.id);
    QJsonObject object{
        {QStringLiteral("id"), article.id},
        {QStringLiteral("archived"), article.isArchived()},
        {QStringLiteral("read"), article.isRead()},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("tags"), stringArray(article.tags)},
        {QStringLiteral("suggest"), stringArray(preview ? QStringList() : context.suggest)},
    };
    if (context.nextTitle)
        object.insert(QStringLiteral("next"), *context.nextTitle);
    return object;
}

QJsonObject modeObject(const ReaderMode& mode)
{
    return {
        {QStringLiteral("mode"), mode.mode},     {QStringLiteral("turn"), mode.turn},
        {QStringLiteral("look"), mode.look},     {QStringLiteral("accent"), mode.accent},
        {QStringLiteral("wide"), mode.wide},     {QStringLiteral("justify"), mode.justify},
    };
}

// `q` is always present; no search is sent as an empty string.
QJsonObject findObject(const std::optional<QString>& find, bool passage)
{
    QJsonObject object{{QStringLiteral("q"), find.value_or(QString())}};
    if (passage)
        object.insert(QStringLiteral("passage"), true);
    return object;
}

QString jsonArgument(const QJsonObject& object)
{
    // QJsonDocument would quietly write a NaN progress as null; the page is
    // better served by an empty object than by a half-true one.
    if (!holdsOnlyFiniteNumbers(object))
        return QStringLiteral("{}");
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Always written with a point, whatever the user's locale. 17 becomes "17.0" and 0.5 stays "0.5";
// a number in exponent form, such as "1e+20", is left alone, since ".0" after the exponent would
// break it.
QString decimalText(double value)
{
    // "nan" or "inf" in a script would be read as the name of a variable, so such values are sent
    // as zero.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

namespace call {
QString theme(bool dark) { return dark ? QStringLiteral("vorrel.theme('dark')") : QStringLiteral("vorrel.theme('light')"); }
QString size(double points) { return withArgument("vorrel.size", decimalText(points)); }
QString mode(const ReaderMode& mode) { return withArgument("vorrel.mode", jsonArgument(modeObject(mode))); }
QString find(const std::optional<QString>& find, bool passage)
{
    return withArgument("vorrel.find", jsonArgument(findObject(find, passage)));
}
QString show(const Article& article, const ShowContext& context)
{
    // The text is written apart from the other fields, ahead of them.
    const QString fields = jsonArgument(articleFields(article, context));
    // The fields always include an id, so an empty object can only mean that jsonArgument refused
    // a number, such as a NaN progress. The page then gets the empty object, without the text.
    if (fields == QLatin1String("{}"))
        return withArgument("vorrel.show", fields);
    // One buffer for the whole call: a copy of a long text costs as much
    // as writing it.
    QString script;
    // The last 32 characters cover the call's fixed text and the quotation marks around the
    // article's text.
    script.reserve(fields.size() + article.body.size() + article.body.size() / 16 + 32);
    script += QLatin1String("vorrel.show({\"markdown\":");
    appendJsonString(script, article.body);
    script += QLatin1Char(',');
    // Leaves out the fields' opening brace, since one was written before "markdown"; their closing
    // brace ends the joined object.
    script += QStringView(fields).mid(1);
    script += QLatin1Char(')');
    return script;
}
QString update(const Article& article, const ShowContext& context)
{
    return withArgument("vorrel.update", jsonArgument(updateObject(article, context)));
}
QString clear() { return QStringLiteral("vorrel.clear()"); }
QString buttons(double leading, double trailing, double top, double bottom)
{
    QString arguments = decimalText(leading) + QStringLiteral(", ") + decimalText(trailing) + QStringLiteral(", ")
                        + decimalText(top);
    // The fourth argument is sent only when above zero: 80, 0, 28 and 0 give vorrel.buttons(80.0,
    // 0.0, 28.0).
    if (bottom > 0)
        arguments += QStringLiteral(", ") + decimalText(bottom);
    return withArgument("vorrel.buttons", arguments);
}
QString highlightSelection() { return QStringLiteral("vorrel.highlightSelection()"); }
QString shareSelection() { return QStringLiteral("vorrel.shareSelection()"); }
QString goToHeading(int index) { return withArgument("vorrel.goToHeading", QString::number(index)); }
QString translated(const QString& text, const QString& note)
{
    QJsonObject reply{{QStringLiteral("text"), text}};
    if (!note.isEmpty())
        reply.insert(QStringLiteral("note"), note);
    return withArgument("vorrel.translated", jsonArgument(reply));
}
QString speakable() { return QStringLiteral("vorrel.speakable()"); }
QString keepTypedNote() { return QStringLiteral("vorrel.keepTypedNote()"); }
QString speaking(int block) { return withArgument("vorrel.speaking", QString::number(block)); }
QString turn(int step) { return withArgument("vorrel.turn", QString::number(step)); }
} // namespace call

// Reads "12:0.350" as block 12, offset 0.35. The split is at the first colon, so a second one
// lands in the offset and makes it fail. Any fault in either half gives no place at all, not a
// partial one.
std::optional<ReaderPlace> placeFromText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString blockText = text->left(colon);
    const QString offsetText = text->mid(colon + 1);
    // A decimal integer: an optional sign and digits, nothing else.
    qsizetype digitsFrom = (blockText.startsWith(QLatin1Char('+')) || blockText.startsWith(QLatin1Char('-'))) ? 1 : 0;
    // Refuses an empty block, as in ":0.5", and a sign with no digits after it.
    if (blockText.size() <= digitsFrom)
        return std::nullopt;
    // Checked by hand because toInt would accept white space around the number.
    for (qsizetype i = digitsFrom; i < blockText.size(); ++i)
        if (blockText[i] < QLatin1Char('0') || blockText[i] > QLatin1Char('9'))
            return std::nullopt;
    bool blockOk = false;
    // Digits alone do not make an int: 9999999999 is too large, and blockOk stays false.
    const int block = blockText.toInt(&blockOk);
    bool offsetOk = false;
    // Surrounding white space is refused here too, by comparing with the trimmed text. The
    // conversion may still accept words such as "inf", which is why finiteness is tested next.
    const double offset = offsetText.trimmed() == offsetText ? QLocale::c().toDouble(offsetText, &offsetOk) : 0;
    if (!blockOk || !offsetOk || !std::isfinite(offset))
        return std::nullopt;
    return ReaderPlace{block, offset};
}

// JSON has one kind of number, read here as a double, so 3 and 3.0 both give 3 while 2.5 gives
// nothing. The range is tested before the cast, because casting a double that does not fit an int
// is undefined.
std::optional<int> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

// The block is required, but a missing or unusable offset becomes 0, the start of the block. Block
// 4 with offset 0.25 is written "4:0.250"; finer detail than three decimals is lost.
std::optional<QString> placeTextFromMessage(const QJsonValue& place)
{
    if (!place.isObject())
        return std::nullopt;
    const QJsonObject object = place.toObject();
    const auto block = jsonInteger(object.value(QStringLiteral("block")));
    if (!block)
        return std::nullopt;
    const QJsonValue offsetValue = object.value(QStringLiteral("offset"));
    const double offset = offsetValue.isDouble() && std::isfinite(offsetValue.toDouble()) ? offsetValue.toDouble() : 0;
    return QString::number(*block) + QLatin1Char(':') + QString::asprintf("%.3f", offset);
}

std::optional<QList<Highlight>> highlightsFromMessage(const QJsonValue& list)
{
    if (!list.isArray())
        return std::nullopt;
    const QJsonArray array = list.toArray();
    // Checked over the whole list before anything is built: one element that is not an object
    // rejects the list, whereas an object without text is only skipped below.
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return std::nullopt;
    QList<Highlight> highlights;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const QJsonValue text = object.value(QStringLiteral("t"));
        if (!text.isString())
            continue;
        Highlight highlight;
        highlight.t = text.toString();
        highlight.n = jsonInteger(object.value(QStringLiteral("n"))).value_or(0);
        const QJsonValue note = object.value(QStringLiteral("note"));
        // An empty note is stored as no note, so highlightArray leaves the key out when the
        // article is next sent.
        if (note.isString() && !note.toString().isEmpty())
            highlight.note = note.toString();
        highlights.append(highlight);
    }
    return highlights;
}

// A list holding anything but objects gives no headings at all. A heading without text is kept
// with an empty one, so that each id equals the heading's position in the page's message; a
// missing level counts as 2.
QList<Heading> headingsFromMessage(const QJsonValue& headings)
{
    if (!headings.isArray())
        return {};
    const QJsonArray array = headings.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return {};
    QList<Heading> result;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        Heading heading;
        heading.id = int(result.size());
        heading.text = object.value(QStringLiteral("text")).isString() ? object.value(QStringLiteral("text")).toString()
                                                                       : QString();
        heading.level = jsonInteger(object.value(QStringLiteral("level"))).value_or(2);
        result.append(heading);
    }
    return result;
}

// Compares only the first two letters, in lower case: "de-AT" is not foreign to a user language of
// "de". An unknown or empty language is not called foreign. userLanguage is compared as given, so
// it must already be in lower case.
bool isForeignLanguage(const std::optional<QString>& lang, const QString& userLanguage)
{
    if (!lang)
        return false;
    const QString firstTwo = lang->toLower().left(2);
    if (firstTwo.isEmpty())
        return false;
    return firstTwo != userLanguage;
}

QString currentUserLanguage()
{
    const QLocale locale;
    // The C locale names no real language, so English stands in for it, as it does below when the
    // language has no code.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    const QString code = QLocale::languageToCode(locale.language()).toLower();
    return code.isEmpty() ? QStringLiteral("en") : code;
}

} // namespace quillmar
