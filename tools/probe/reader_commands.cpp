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
    if (!waitUntil([&] { return view.isPageReady(); }, 20000)) {
        err(QStringLiteral("the reader page never became ready\n"));
        return false;
    }
    view.setInputs({article, 17, std::nullopt, std::nullopt});
    return true;
}

const Registration speakable({"reader-speakable", "<article.md>: the page's speakable blocks, one a line",
                              [](const QStringList& args) {
                                  if (args.size() != 1)
                                      return 2;
                                  const auto article = readArticleAt(args[0]);
                                  if (!article)
                                      return 1;
                                  ReaderView view;
                                  if (!showInReader(view, *article))
                                      return 1;
                                  std::optional<SpeakableBlocks> blocks;
                                  ReaderBridge::shared().speakableBlocks(
                                      [&](const SpeakableBlocks& answer) { blocks = answer; });
                                  if (!waitUntil([&] { return blocks.has_value(); }, 10000))
                                      return 1;
                                  for (const QString& block : blocks->blocks)
                                      out(block + QLatin1Char('\n'));
                                  err(QStringLiteral("first: %1\n").arg(blocks->first));
                                  return 0;
                              },
                              true});

// The words the page shows for the article, as the engine renders them (its
// rendered text: nothing hidden, every block on lines of its own), one line
// each, blank lines left out.
const Registration visible({"reader-visible", "<article.md>: the text the page shows, one block a line",
                            [](const QStringList& args) {
                                if (args.size() != 1)
                                    return 2;
                                const auto article = readArticleAt(args[0]);
                                if (!article)
                                    return 1;
                                ReaderView view;
                                if (!showInReader(view, *article))
                                    return 1;
                                std::optional<QString> shown;
                                const auto ask = [&] {
                                    view.page()->runJavaScript(
                                        // Blocks far from the view skip their layout, and the
                                        // rendered text leaves skipped blocks out: lay them all
                                        // out first, so only what the page hides is missing.
                                        QStringLiteral("(function () { var a = document.getElementById('article');"
                                                       " if (!a || a.hidden) return null;"
                                                       " var b = document.getElementById('body');"
                                                       " for (var i = 0; i < b.children.length; ++i)"
                                                       "  b.children[i].style.setProperty('content-visibility', 'visible', 'important');"
                                                       " void b.offsetHeight;"
                                                       " return document.getElementById('title').innerText + '\\n' +"
                                                       " document.getElementById('body').innerText; })()"),
                                        [&](const QVariant& result) {
                                            if (result.typeId() == QMetaType::QString)
                                                shown = result.toString();
                                        });
                                };
                                // The page shows the article once it has rendered it.
                                QDeadlineTimer deadline(10000);
                                while (!shown && !deadline.hasExpired()) {
                                    ask();
                                    waitUntil([&] { return shown.has_value(); }, 200);
                                }
                                if (!shown)
                                    return 1;
                                for (const QString& line : shown->split(QLatin1Char('\n'))) {
                                    const QString words = line.simplified();
                                    if (!words.isEmpty())
                                        out(words + QLatin1Char('\n'));
                                }
                                return 0;
                            },
                            true});

} // namespace
} // namespace quillmar::probe
