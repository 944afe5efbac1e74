// Probes of the reader's widgets: the fitting of a quote card, an article's
// share link, a translation as the page would get it, the installed
// translation modes, the contents rows of a "contents" message, and what the
// sign-in browser makes of a typed address.
#include "tools/probe/probe.h"

#include "platform/files.h"
#include "reader/contents_rows.h"
#include "reader/quote_card_text.h"
#include "reader/reader_page.h"
#include "reader/translation.h"
#include "reader/views/quote_card.h"
#include "saving/browser_model.h"
#include "store/article_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace quillmar::probe {
namespace {

// Each probe here is a namespace-level Registration that holds a name, a usage text and a lambda
// over the arguments, whose return value is 2 for arguments it refuses, 1 for a file it cannot use
// and 0 otherwise. The lambdas share no state: they pass their input to the reader's and saving
// code and print the answer as compact JSON or plain lines. The two translation probes get their
// answer through a callback, so they run the event loop until it arrives.
QString compactWidgetJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// "--name value" pairs; other words in `rest`.
QHash<QString, QString> options(const QStringList& args, QStringList* rest = nullptr)
{
    // A "--" word takes the next word whatever it looks like: "--title --site X" gives title the
    // value "--site" and leaves X in `rest`. A repeated name keeps its last value.
    QHash<QString, QString> found;
    for (int i = 0; i < args.size(); ++i) {
        // A "--" word at the very end has no value to take, so it is treated as an ordinary word
        // and goes to `rest`, or is dropped when the caller passed none.
        if (args[i].startsWith(QLatin1String("--")) && i + 1 < args.size()) {
            found.insert(args[i].mid(2), args[i + 1]);
            ++i;
        } else if (rest) {
            rest->append(args[i]);
        }
    }
    return found;
}

// Prints the failure itself, so callers only return 1. An empty result means the read failed; an
// empty text is still a value.
std::optional<QString> fileText(const QString& path)
{
    QString text;
    if (!readUtf8File(path, &text)) {
        err(QStringLiteral("cannot read %1\n").arg(path));
        return std::nullopt;
    }
    return text;
}

// Gives an explicit null for a missing address, so the member stays in the printed object instead
// of disappearing.
QJsonValue urlOrNull(const std::optional<QUrl>& url)
{
    return url ? QJsonValue(url->toString()) : QJsonValue(QJsonValue::Null);
}

const Registration quoteCard(
    {"quote-card",
     "--title T [--site S] [--byline B] --text FILE [--before FILE] [--after FILE] [--out PNG]: the card's fitting",
     [](const QStringList& args) {
         const auto o = options(args);
         // Only presence is tested, so an empty title passes.
         if (!o.contains(QStringLiteral("title")) || !o.contains(QStringLiteral("text")))
             return 2;
         SharedQuote quote;
         quote.title = o.value(QStringLiteral("title"));
         quote.site = o.value(QStringLiteral("site"));
         // Without the option, the byline keeps the state SharedQuote gives it, while the site
         // above is assigned an empty string.
         if (o.contains(QStringLiteral("byline")))
             quote.byline = o.value(QStringLiteral("byline"));
         const auto text = fileText(o.value(QStringLiteral("text")));
         if (!text)
             return 1;
         // Each line feed becomes one space, so "a\n\nb" turns into "a", two spaces and "b", and a
         // final line feed leaves a trailing space. The context read below keeps its line feeds.
         quote.text = QString(*text).replace(QLatin1Char('\n'), QLatin1Char(' '));
         // Both sides are optional, but a named file that cannot be read ends the probe. The
         // choice of member below goes through QByteArray because == on two char pointers would
         // compare addresses, not text.
         for (const char* side : {"before", "after"}) {
             if (!o.contains(QLatin1String(side)))
                 continue;
             const auto context = fileText(o.value(QLatin1String(side)));
             if (!context)
                 return 1;
             (QByteArray(side) == "before" ? quote.before : quote.after) = *context;
         }
         // Painted even without --out, because the printed width and height come from the image.
         const QImage image = paintQuoteCard(quote, productWebDomain());
         if (o.contains(QStringLiteral("out"))) {
             QFile file(o.value(QStringLiteral("out")));
             // The write is tried only once the file is open. It returns -1 on an error, and 0
             // bytes counts as a failure too.
             if (!file.open(QIODevice::WriteOnly) || file.write(quoteCardPng(image)) <= 0) {
                 err(QStringLiteral("cannot write %1\n").arg(file.fileName()));
                 return 1;
             }
         }
         // QJsonObject sorts its members by key, so the printed line starts with "after" whatever
         // the order here.
         out(compactWidgetJson({{QStringLiteral("before"), fittedBefore(quote)},
                      {QStringLiteral("quote"), fittedQuote(quote)},
                      {QStringLiteral("after"), fittedAfter(quote)},
                      {QStringLiteral("fontSize"), quoteFontSize(quote)},
                      {QStringLiteral("footer"), quoteFooterLine(quote)},
                      {QStringLiteral("width"), image.width()},
                      {QStringLiteral("height"), image.height()}})
             + QLatin1Char('\n'));
         return 0;
     },
     true});

const Registration shareLink({"share-link", "<article.md>: the article's share link, or none",
                              [](const QStringList& args) {
                                  if (args.size() != 1)
                                      return 2;
                                  const auto text = fileText(args[0]);
                                  if (!text)
                                      return 1;
                                  // Only the last suffix is cut from the name passed along:
                                  // "a.b.md" gives "a.b".
                                  const auto article = readArticleFile(*text, QFileInfo(args[0]).completeBaseName());
                                  if (!article) {
                                      err(QStringLiteral("%1 is no article file\n").arg(args[0]));
                                      return 1;
                                  }
                                  const auto link = articleShareLink(*article);
                                  // An article without a share link is a valid answer, printed as
                                  // "none" with status 0; status 1 is kept for a file that cannot
                                  // be read as an article.
                                  out((link ? QString::fromUtf8(link->toEncoded()) : QStringLiteral("none"))
                                      + QLatin1Char('\n'));
                                  return 0;
                              }});

const Registration translate(
    {"translate", "--lang L [--into CODE] [--user CODE] TEXT: the translation the page would get",
     [](const QStringList& args) {
         QStringList rest;
         const auto o = options(args, &rest);
         // Exactly one free word is accepted, so a text with spaces has to be quoted in the shell.
         if (!o.contains(QStringLiteral("lang")) || rest.size() != 1)
             return 2;
         const QString lang = o.value(QStringLiteral("lang"));
         const QString into = o.value(QStringLiteral("into"));
         const QString user = o.value(QStringLiteral("user"), currentUserLanguage());
         // The engine is declared first because the translator is built on it; locals are
         // destroyed in reverse order, so the engine outlives it.
         ApertiumEngine engine;
         Translator translator(engine);
         std::optional<QString> reply;
         QString mode;
         // The lambda writes to locals by reference, which works because request and the event
         // loop both run inside this function.
         QObject::connect(&translator, &Translator::replied, [&](const QString& m, const QString& json) {
             mode = m;
             reply = json;
             QCoreApplication::quit();
         });
         translator.request(rest[0], lang, into, user);
         // The reply may already have come during request(). The quit() would then have had no
         // loop to end, and exec() would wait for a second reply.
         if (!reply)
             QCoreApplication::exec();
         // Source and target come from a plan worked out here from the same languages, while mode
         // and reply are what the translator sent.
         const TranslationPlan plan = translationPlan(lang, into, user, {});
         out(compactWidgetJson({{QStringLiteral("source"), plan.source},
                      {QStringLiteral("target"), plan.target},
                      {QStringLiteral("mode"), mode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(mode)},
                      {QStringLiteral("reply"), reply.value_or(QString())}})
             + QLatin1Char('\n'));
         return 0;
     }});

const Registration modes({"translation-modes", ": the installed translation modes, one a line",
                          [](const QStringList&) {
                              ApertiumEngine engine;
                              std::optional<QStringList> found;
                              // As with a translation, the list may arrive before or after this
                              // call returns, so the loop is entered only while `found` is unset.
                              engine.listModes([&](QStringList list) {
                                  found = std::move(list);
                                  QCoreApplication::quit();
                              });
                              if (!found)
                                  QCoreApplication::exec();
                              for (const QString& mode : *found)
                                  out(mode + QLatin1Char('\n'));
                              return 0;
                          }});

const Registration contents(
    {"contents-rows", "[--current N]: the rows of a \"contents\" body read on standard input",
     [](const QStringList& args) {
         const auto o = options(args);
         // Without the option this is -1; a value that is not a whole number becomes 0, as toInt()
         // does on failure.
         const int current = o.value(QStringLiteral("current"), QStringLiteral("-1")).toInt();
         // Input that is not a JSON object becomes an empty object, so "headings" is then
         // undefined rather than an error.
         const QJsonObject body = QJsonDocument::fromJson(readStandardInput().toUtf8()).object();
         for (const ContentsRow& row : contentsRows(headingsFromMessage(body.value(QStringLiteral("headings"))), current)) {
             out(compactWidgetJson({{QStringLiteral("id"), row.id},
                          {QStringLiteral("text"), row.text},
                          {QStringLiteral("indent"), row.indent},
                          {QStringLiteral("weight"), row.medium ? QStringLiteral("medium") : QStringLiteral("regular")},
                          {QStringLiteral("colour"), contentsColourName(row.colour)}})
                 + QLatin1Char('\n'));
         }
         return 0;
     }});

const Registration signInAddress({"sign-in-address", "TEXT: what the sign-in browser loads for a typed address",
                                  [](const QStringList& args) {
                                      if (args.size() != 1)
                                          return 2;
                                      // The second address is derived from the first, so "piece"
                                      // is null whenever "load" is. A "load" with a null "piece"
                                      // means articlePageURL() gave nothing for it.
                                      const std::optional<QUrl> load = typedAddress(args[0]);
                                      out(compactWidgetJson({{QStringLiteral("load"), urlOrNull(load)},
                                                   {QStringLiteral("piece"),
                                                    urlOrNull(load ? articlePageURL(*load) : std::nullopt)}})
                                          + QLatin1Char('\n'));
                                      return 0;
                                  }});

} // namespace
} // namespace quillmar::probe
