#pragma once

// Lines printed on every page (page numbers, running headers and footers)
// and the ways a PDF's title is found.

#include "imports/pdf_line.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar::PDFImport {

// Digits made "#", lower-cased: lines that differ only in their numbers match.
QString runningForm(const QString& text);

// The pages without their page numbers and running lines, nor the gap lines
// beside those or at either end of a page.
Pages removeRunningLines(const Pages& pages);
bool isContentLine(const Line& line, const QSet<QString>& running);
std::optional<QString> runningTitle(const Pages& pages, const QString& fileName);
int titleScore(const QString& candidate, const QStringList& fileWords);
std::optional<QString> metadataTitle(const std::optional<QString>& value);

// The file name's words: lower-cased, split at everything but letters and digits.
QStringList fileNameWords(const QString& fileName);

} // namespace quillmar::PDFImport
