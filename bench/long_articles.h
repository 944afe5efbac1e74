#pragma once

// The reader benchmarks' articles and their wait for a drawn page.

#include "store/article.h"

#include <QStringList>
#include <QVariant>

class QWebEnginePage;

namespace quillmar {
class ReaderView;
}

namespace quillmar::bench {

// Sentences of plain prose the benchmark articles are written with.
const QStringList& proseSentences();

// A long article of one shape, opened at a place stored three quarters in:
// 1,200 paragraphs (0), 3,000 paragraphs (1), 1,200 paragraphs quoted in one
// quote (2), a list of 1,200 items (3), 12 quotes of 250 paragraphs (4), 10
// lists of 280 items (5), 6 boxes in boxes in boxes of markup holding 500
// paragraphs each (6), a table of 2,000 rows (7); a heading before each
// box.
Article longArticle(const QString& id, int shape);

// Waits, up to 20 s, until the reader's page is loaded and set up; false
// when it never is.
bool waitForReaderPage(const ReaderView& view);

// The answer of a script run in the page.
QVariant pageAnswer(QWebEnginePage* page, const QString& script);

// Waits until the page has drawn twice after the scripts it was handed so
// far: what they showed is on screen and the page takes input.
void waitForTwoFrames(QWebEnginePage* page);

} // namespace quillmar::bench
