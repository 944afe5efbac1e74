// Reader probes: the script texts the reader sends for an article file, the
// command a page key asks for, and the speakable blocks the live reader page
// gives an article (the same page the window and the audio maker load).
#include "tools/probe/probe.h"

#include "platform/files.h"
#include "reader/reader_keys.h"
#include "reader/reader_page.h"
#include "reader/views/reader_bridge.h"
#include "reader/views/reader_view.h"
#include "store/article_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <optional>

namespace quillmar::probe {
namespace {

std::optional<Article> readArticleAt(const QString& path)
{
    QString text;
    if (!readUtf8File(path, &text)) {
        err(QStringLiteral("cannot read %1\n").arg(path));
        return std::nullopt;
    }
    auto article = readArticleFile(text, QFileInfo(path).completeBaseName());
    if (!article)
        err(QStringLiteral("%1 is no article file\n").arg(path));
    return article;
}

// How long the probe waits for the page to become ready or to answer: long
// enough that a machine busy with other work only slows it.
constexpr int PagePatienceMs = 120'000;

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

const Registration showCall({"reader-show", "<article.md>: the vorrel.show( call for the article",
                             [](const QStringList& args) {
                                 if (args.size() != 1)
                                     return 2;
                                 const auto article = readArticleAt(args[0]);
                                 if (!article)
                                     return 1;
                                 ShowContext context;
                                 context.userLanguage = currentUserLanguage();
                                 out(call::show(*article, context) + QLatin1Char('\n'));
                                 return 0;
                             }});

const Registration keyCommand({"reader-key", "<key> [shift] [ctrl] [single]: what a key of the page asks for",
                               [](const QStringList& args) {
                                   if (args.isEmpty())
                                       return 2;
                                   const ReaderKey key{args[0], args.contains("shift"), args.contains("ctrl"),
                                                       args.contains("single")};
                                   const ReaderKeyAction action = readerKeyAction(key);
                                   switch (action.kind) {
                                   case ReaderKeyAction::Kind::command:
                                       out(readerCommandName(action.command) + QLatin1Char('\n'));
                                       break;
                                   case ReaderKeyAction::Kind::saveLink:
                                       out(QStringLiteral("saveLink\n"));
                                       break;
                                   case ReaderKeyAction::Kind::nothing:
                                       out(QStringLiteral("nothing\n"));
                                       break;
                                   }
                                   return 0;
                               }});

// Shows the article in a reader page of its own, as the window would at the
// default text size; false, said on standard error, when the page never
// becomes ready.
bool showInReader(ReaderView& view, const Article& article)
{
    view.resize(900, 700);
    view.show();
    if (!waitUntil([&] { return view.isPageReady(); }, PagePatienceMs)) {
        err(QStringLiteral("the reader page never became ready\n"));
        return false;
    }
    view.setInputs({article, 17, std::nullopt, std::nullopt});
    return true;
}

// Runs `each` for every article file named in `args` (one at least), shown
// in turn in one reader page; with more than one, each article's lines
// follow a line "== <file>". `each` answers false when the page never shows
// the article.
int forEachShown(const QStringList& args, const std::function<bool(ReaderView&, const Article&)>& each)
{
    if (args.isEmpty())
        return 2;
    ReaderView view;
    bool ready = false;
    for (const QString& path : args) {
        const auto article = readArticleAt(path);
        if (!article)
            return 1;
        if (!ready && !(ready = showInReader(view, *article)))
            return 1;
        view.setInputs({*article, 17, std::nullopt, std::nullopt});
        if (args.size() > 1)
            out(QStringLiteral("== ") + path + QLatin1Char('\n'));
        if (!each(view, *article)) {
            err(QStringLiteral("the page never showed %1\n").arg(path));
            return 1;
        }
    }
    return 0;
}

// The article's title as the page shows it: the page has the article once
// its first block reads so.
QString shownTitle(const Article& article)
{
    return article.title.simplified();
}

const Registration speakable({"reader-speakable", "<article.md>...: the page's speakable blocks, one a line",
                              [](const QStringList& args) {
                                  return forEachShown(args, [](ReaderView&, const Article& article) {
                                      std::optional<SpeakableBlocks> blocks;
                                      QDeadlineTimer deadline(PagePatienceMs);
                                      while (!deadline.hasExpired()) {
                                          // Each question has an answer of its own: a late one
                                          // about an earlier article lands where no one reads.
                                          const auto answer = std::make_shared<std::optional<SpeakableBlocks>>();
                                          ReaderBridge::shared().speakableBlocks(
                                              [answer](const SpeakableBlocks& reply) { *answer = reply; });
                                          if (!waitUntil([&] { return answer->has_value(); }, PagePatienceMs))
                                              return false;
                                          blocks = *answer;
                                          if (!blocks->blocks.isEmpty()
                                              && blocks->blocks.first().simplified() == shownTitle(article))
                                              break;
                                          waitUntil([] { return false; }, 50);
                                      }
                                      if (!blocks || blocks->blocks.isEmpty()
                                          || blocks->blocks.first().simplified() != shownTitle(article))
                                          return false;
                                      for (const QString& block : blocks->blocks)
                                          out(block + QLatin1Char('\n'));
                                      err(QStringLiteral("first: %1\n").arg(blocks->first));
                                      return true;
                                  });
                              },
                              true});

// Asks the page for `script`, a function of the shown title, until it
// answers a text, and prints that text's lines, blank ones left out.
bool printShown(ReaderView& view, const Article& article, const QString& script, bool simplify)
{
    const QString title = QString::fromUtf8(QJsonDocument(QJsonArray{shownTitle(article)}).toJson(QJsonDocument::Compact));
    // Held by the answers too: one that comes after this call has gone
    // writes to no one's stack.
    const auto shownText = std::make_shared<std::optional<QString>>();
    auto& shown = *shownText;
    const auto ask = [&] {
        view.page()->runJavaScript(QStringLiteral("(%1).apply(null, %2)").arg(script, title),
                                   [shownText](const QVariant& result) {
                                       if (result.typeId() == QMetaType::QString)
                                           *shownText = result.toString();
                                   });
    };
    // The page shows the article once it has rendered it.
    QDeadlineTimer deadline(PagePatienceMs);
    while (!shown && !deadline.hasExpired()) {
        ask();
        waitUntil([&] { return shown.has_value(); }, 200);
    }
    if (!shown)
        return false;
    for (const QString& line : shown->split(QLatin1Char('\n'))) {
        const QString words = simplify ? line.simplified() : line;
        if (!words.trimmed().isEmpty())
            out(words + QLatin1Char('\n'));
    }
    return true;
}

// The page's script that answers null until the article titled `title` is
// shown, then lays out every block: blocks far from the view skip their
// layout, and the rendered text leaves skipped blocks out, so only what the
// page hides is missing.
const char* const ShownArticle =
    "var a = document.getElementById('article');"
    " if (!a || a.hidden) return null;"
    " if (document.getElementById('title').innerText.replace(/\\s+/g, ' ').trim() !== title) return null;"
    " var b = document.getElementById('body');"
    " for (var i = 0; i < b.children.length; ++i)"
    "  b.children[i].style.setProperty('content-visibility', 'visible', 'important');"
    " b.querySelectorAll('.part').forEach(function (e) { e.style.setProperty('content-visibility', 'visible', 'important'); });"
    " void b.offsetHeight;";

// The words the page shows for the article, as the engine renders them (its
// rendered text: nothing hidden, every block on lines of its own), one line
// each, blank lines left out.
const Registration visible({"reader-visible", "<article.md>...: the text the page shows, one block a line",
                            [](const QStringList& args) {
                                return forEachShown(args, [](ReaderView& view, const Article& article) {
                                    return printShown(view, article,
                                                      QStringLiteral("function (title) { %1"
                                                                     " return document.getElementById('title').innerText + '\\n' +"
                                                                     " b.innerText; }")
                                                          .arg(QLatin1String(ShownArticle)),
                                                      true);
                                });
                            },
                            true});

// The look of each block the page shows: the boxes it sits in that give
// text a look of their own (headings, quotes, lists), outermost first, a
// "|" and the block's words.
const Registration boxes({"reader-boxes", "<article.md>...: each shown block's boxes, \"|\" and its words",
                          [](const QStringList& args) {
                              return forEachShown(args, [](ReaderView& view, const Article& article) {
                                  return printShown(
                                      view, article,
                                      QStringLiteral("function (title) { %1"
                                                     " var boxes = /^(?:h[1-6]|blockquote|li|ul|ol|dl|dd|dt|figure|figcaption)$/;"
                                                     " var blocks = 'p,div,li,h1,h2,h3,h4,h5,h6,blockquote,pre,figcaption,td,th,dt,dd';"
                                                     " var lines = [];"
                                                     " b.querySelectorAll(blocks).forEach(function (node) {"
                                                     "  if (node.querySelector(blocks)) return;"
                                                     "  var words = node.innerText.replace(/\\s+/g, ' ').trim();"
                                                     "  if (!words) return;"
                                                     "  var names = [];"
                                                     "  for (var n = node; n && n !== b; n = n.parentNode)"
                                                     "   if (boxes.test(n.localName)) names.unshift(n.localName);"
                                                     "  lines.push(names.join(' ') + '|' + words); });"
                                                     " return lines.join('\\n'); }")
                                          .arg(QLatin1String(ShownArticle)),
                                      false);
                              });
                          },
                          true});

} // namespace
} // namespace quillmar::probe
