#pragma once

// Lines printed on every page (page numbers, running headers and footers)
// and the ways a PDF's title is found.

#include "imports/pdf/pdf_line.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar::PDFImport {

// Digits made "#", lower-cased: lines that differ only in their numbers match.
QString runningForm(const QString& text);

// The running form with the line's size and weight, where it has them: the
// key by which running lines are counted.
QString runningKey(const QString& text, double size, bool bold = false);
// A short line of signs alone ("* * *", "⁂", a rule of dashes): a break the
// author set between two parts of the text. Never a running line.
bool isOrnament(const QString& text);

// The pages without their page numbers and running lines, nor the gap lines
// left at either end of a page. A running line is set no larger than the
// page's text and comes back at the same place: on a fifth of the pages, or
// as the first or last line of pages near each other (a chapter's running
// head), or it stands alone at the very top or foot of a page where the
// pages nearby have their running lines. A document of fewer than 4 pages
// loses only its page numbers.
Pages removeRunningLines(const Pages& pages);
bool isContentLine(const Line& line, const QSet<QString>& running);
// Marks the notes a page ends in (small type, first the number or sign of
// a mark raised in the page's text) as footnotes, taking the gap above them
// with them. A note the page before left unfinished goes on at the foot.
void markFootnotes(Pages& pages, double body);
// A note begins with its mark, a number (in brackets or not, or in
// lower-case roman numerals) or a sign, then its words.
bool startsFootnote(const QString& text);
std::optional<QString> runningTitle(const Pages& pages, const QString& fileName);
int titleScore(const QString& candidate, const QStringList& fileWords);
std::optional<QString> metadataTitle(const std::optional<QString>& value);

// The file name's words: lower-cased, split at everything but letters and digits.
QStringList fileNameWords(const QString& fileName);

} // namespace quillmar::PDFImport
