#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillmar {

// The neural voice never gets a whole paragraph: each block of speech text
// is cut into short pieces, so listening starts as soon as the first piece
// is spoken and pauses fall at sentence and clause ends. Lengths count
// characters as the user sees them (a letter with its accents counts once).

// The sentences of one block, long ones cut after a comma or semicolon and
// short ones joined to their neighbour; empty when nothing is speakable.
// A ".", "!", "?" or "…" ends a sentence only when white space, a closing
// mark or the end of the text follows, so "3.5" and "5 p.m" stay whole.
QStringList speechSentences(const QString& text);
// The clauses of a title, each cut as sentences; the title's sentences when
// it has no clause break.
QStringList speechClauses(const QString& text);

} // namespace quillmar
