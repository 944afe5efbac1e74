#pragma once

#include "store/article.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar {

// The search text without spaces and tabs at either end (line breaks stay);
// none when nothing is left, which means no search.
std::optional<QString> trimmedQuery(const QString& query);

// Text in the form the list's search compares: full Unicode case folding, so
// "STRASSE" finds "Straße". Letter case is all it ignores; accents count.
QString foldedForSearch(QStringView text);

// The fields a search looks through, in the order they are tested: title,
// site, the address's host without "www.", byline, excerpt, body.
inline constexpr int kSearchFieldCount = 6;
inline constexpr int kSearchBodyField = 5;
struct SearchFields {
    QString field[kSearchFieldCount];
};
SearchFields searchFieldsOf(const Article& article);
SearchFields foldedSearchFieldsOf(const Article& article);
// One field of `fields` folded as a search compares it. In the body a line
// break or a block's edge written as a tag ("one<br>two") is a space, as the
// reader shows the words apart, so "one two" finds them; and the body is
// also compared as the reader shows it, without the marks, tags and link
// addresses between its words, so "the lazy dog" finds "the *lazy* dog".
QString foldedSearchField(const SearchFields& fields, int field);

// True when one of the article's fields holds `query` ignoring letter case.
bool articleMatches(const Article& article, const QString& query);

// For a search that found the article somewhere other than its title or
// excerpt: the body as the reader sees it (without tags, pictures, link
// targets, escapes and Markdown marks), about 70 characters of it before the
// first match (ignoring case and accents) and 90 after, with "…" where it
// goes on. None without a search, when the title or excerpt already shows
// the match, or when the body lacks it, or holds it only where it does not
// show (in an address).
std::optional<QString> searchSnippet(const Article& article, const QString& query);

// True when two texts are equal; an article read again unchanged shares its
// strings with the last copy, which answers without comparing a character.
inline bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

namespace detail {
// A piece of a body as the reader sees it, on one line; exposed for tests.
QString cleanedSnippet(const QString& piece);
// The same, untrimmed: a space where blanks, a break or a block's edge part
// the words.
QString shownText(QStringView piece);
void appendShownText(QStringView piece, QString& shown);
// `text` with each line break or block edge written as a tag made a space
// (tags in a row, with the blanks around them, make one);
// with, for every character of the result, the offset in `text` of the
// character it came from (a space: the tag's "<").
QString tagBreaksAsSpaces(const QString& text, QList<qsizetype>* origin);
// Text with case folded and accents dropped, with, for every character of
// the result, the offset in `text` of the character it came from.
QString looseKey(QStringView text, QList<qsizetype>* origin);
} // namespace detail

} // namespace quillmar
