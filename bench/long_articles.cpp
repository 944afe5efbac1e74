/*
 * Builds long Markdown articles of fixed content and waits for a web page to load, answer scripts
 * and draw. The same id and shape give the same article each time, so runs can be compared. The
 * waits turn the event loop instead of blocking, since the page's replies arrive through it; other
 * handlers may therefore run during a wait. The wait for frames polls the page through the script
 * answers.
 */
#include "bench/long_articles.h"

#include "reader/views/reader_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace quillmar::bench {

const QStringList& proseSentences()
{
    static const QStringList sentences = {
        QStringLiteral("The river ran slowly past the mill, and the town listened to it all night."),
        QStringLiteral("Nobody in the council had expected the bridge to cost quite so much, or to take so long."),
        QStringLiteral("By the spring the new road was open and the market had moved to the far side of the square."),
        QStringLiteral("Historians still argue about what the letters meant and who had written the last of them."),
        QStringLiteral("In the evenings the lamps along the quay were lit one by one, as they had been for a century."),
        QStringLiteral("She kept a notebook of every visitor, their names, their trades and the weather they brought."),
    };
    return sentences;
}

Article longArticle(const QString& id, int shape)
{
    const QStringList& sentences = proseSentences();
    // The many-box shapes: how many boxes, and paragraphs in each.
    const int boxes = shape == 4 ? 12 : shape == 5 ? 10 : shape == 6 ? 6 : 1;
    // Zero marks a shape without boxes; the code below checks perBox or the shape before it takes
    // a remainder by it.
    const int perBox = shape == 4 ? 250 : shape == 5 ? 280 : shape == 6 ? 500 : 0;
    const int count = shape == 1 ? 3000 : shape == 7 ? 2000 : perBox > 0 ? boxes * perBox : 1200;
    Article article;
    article.id = id;
    article.title = QStringLiteral("The Whole River");
    article.url = QUrl(QStringLiteral("https://example.com/") + id);
    QString body;
    if (shape == 7)
        body += QStringLiteral("| Reach | Account |\n| --- | --- |\n");
    for (int i = 0; i < count; ++i) {
        if (shape < 2 && i % 40 == 0)
            body += QStringLiteral("## Reach %1\n\n").arg(i / 40 + 1);
        if (perBox > 0 && i % perBox == 0) {
            if (i > 0 && shape == 6)
                body += QStringLiteral("</div>\n</div>\n</div>\n\n");
            body += QStringLiteral("## Reach %1\n\n").arg(i / perBox + 1);
            // The blank line after the tags ends the HTML block, so the paragraphs inside are read
            // as Markdown.
            if (shape == 6)
                body += QStringLiteral("<div>\n<div>\n<div>\n\n");
        }
        QString text = QStringLiteral("Paragraph %1. ").arg(i);
        // Every seventh paragraph takes all six sentences, the others one to three: paragraph 8
        // takes 1 + 8 % 3 = 3, from index 2 on.
        for (int s = 0; s < (i % 7 == 0 ? 6 : 1 + i % 3); ++s)
            text += sentences[(i + s) % sentences.size()] + QLatin1Char(' ');
        text = text.trimmed();
        // A lone > between paragraphs keeps them in one quote; a blank line ends the box, in shape
        // 4 first after paragraph 249.
        if (shape == 2 || shape == 4)
            body += QStringLiteral("> ") + text + (shape == 4 && (i + 1) % perBox == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n>\n"));
        else if (shape == 3 || shape == 5)
            body += QStringLiteral("- ") + text + (shape == 5 && (i + 1) % perBox == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
        else if (shape == 7)
            body += QStringLiteral("| %1 | ").arg(i) + text + QStringLiteral(" |\n");
        else
            body += text + QStringLiteral("\n\n");
    }
    if (shape == 6)
        body += QStringLiteral("</div>\n</div>\n</div>\n");
    article.body = body;
    article.wordCount = countWords(body);
    // Three quarters in: a table row holds two blocks.
    article.place = QStringLiteral("%1:0.250").arg(shape == 7 ? count * 3 / 2 : count * 3 / 4);
    article.progress = 0.75;
    return article;
}

bool waitForReaderPage(const ReaderView& view)
{
    QDeadlineTimer deadline(20000);
    while (!view.isPageReady() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return view.isPageReady();
}

QVariant pageAnswer(QWebEnginePage* page, const QString& script)
{
    // The optional tells "no answer yet" from an answer that is itself an invalid QVariant. The
    // loop has no time limit, so the page must still be answering.
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    while (!answer->has_value())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return **answer;
}

void waitForTwoFrames(QWebEnginePage* page)
{
    // The flag stays on the window between calls, so it is cleared first. The inner callback is
    // requested inside the outer one and so runs a frame later.
    page->runJavaScript(QStringLiteral("window.benchDrawn = false;"
                                       "requestAnimationFrame(function(){requestAnimationFrame(function(){benchDrawn = true;});})"));
    while (!pageAnswer(page, QStringLiteral("window.benchDrawn === true")).toBool()) {
    }
}

} // namespace quillmar::bench
