#pragma once

// Saving a link: the road from an address to an article file. Every function
// here runs on the main thread and works through the one Library.

#include "saving/extracted.h"
#include "saving/page_source.h"
#include "store/article.h"
#include "store/pending_save.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar {

class Library;

// The failure text of an address that is not http or https.
QString notWebAddressText();

// Answers the article already saved for the address's URL key at once;
// otherwise shows a pending row, waits for the extractor's turn, extracts and
// makes the article (addExtracted), then removes the row. A second save of a
// link in flight waits for the first (300 ms steps) and answers what it made.
// A failure leaves the row with its text, or, for a quiet save, no row at all,
// and answers nothing. Addresses other than http(s) fail at once.
QCoro::Task<std::optional<Article>> saveLink(Library& library, QUrl address, bool quiet = false,
                                             std::optional<QString> via = {},
                                             PageSource& source = PageSource::shared());

// "Try again" on a failed row: the row goes, the address is saved anew.
QCoro::Task<std::optional<Article>> tryAgain(Library& library, QString pendingID,
                                             PageSource& source = PageSource::shared());

// Makes the article of an extracted page, or merges the page into the
// article already saved for its address when the page has more words. The
// record's own `url` counts only when it is an absolute http(s) address.
Article addExtracted(Library& library, const Extracted& record, const QUrl& asked,
                     const std::optional<QString>& via = {});

// `text` cut to at most `length` characters, ending in "…" when cut.
QString cappedText(const QString& text, qsizetype length);

// The article an extracted page makes, saved now, with no id: its title
// (else the host, else "Untitled"), the page's own address when that is a web
// address (else `asked`), site, byline, excerpt, language, dates and body.
// Title, site, byline and excerpt are capped at lengths no real page needs.
Article articleFromPage(const Extracted& record, const QUrl& asked);

// The page's own words an article keeps beside its body, each trimmed, none
// when absent or nothing is left, and capped at the lengths of a new save.
struct PageTexts {
    std::optional<QString> title;
    std::optional<QString> site;
    std::optional<QString> byline;
    std::optional<QString> excerpt;
};
PageTexts pageTexts(const Extracted& record);

// A longer reading of the same page: body, word count, and a non-empty
// excerpt and byline. Title, address, site, language and dates stay.
void mergeExtracted(Article& article, const Extracted& record);

// The pending-row steps every kind of saving shares. A new row goes at the
// end, working (no error) or already failed; its id is answered. A failed row
// keeps its address and shows `text`; dismissing removes a row by id.
QString appendPendingRow(Library& library, const QUrl& address,
                         const std::optional<QString>& error = std::nullopt);
void failRow(Library& library, const QString& id, const QString& text);
// Whether the row `id` is a quiet save's (a follow's arrival, a built-in
// link): saved without a word, nobody waits for it.
bool isQuietRow(const QString& id);
void dismissPending(Library& library, const QString& id);

// The footer's status line, or nothing.
std::optional<QString> statusText(const QList<PendingSave>& pending,
                                  const std::optional<ImportProgress>& importing,
                                  const std::optional<QString>& refetching);
std::optional<QString> statusText(const Library& library);

// Hands the article to the audio maker when audio making is on and the
// article is in English, or has no language.
void makeAudio(Library& library, const QString& id);

} // namespace quillmar
