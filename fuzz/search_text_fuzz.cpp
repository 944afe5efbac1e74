// The list's search over a body it has never seen: the first line is what
// is searched for, the rest the body. Folding the body as the index does,
// reading it as the reader shows it and cutting a snippet must never fail,
// and any phrase of a paragraph as the reader shows it must be found.
#include "list/search_text.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf(u'\n');
    quillmar::Article article;
    article.id = QStringLiteral("fuzz");
    article.title = QStringLiteral("0");
    article.excerpt = QStringLiteral("0");
    article.body = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    const QString query = lineEnd < 0 ? QString() : input.left(lineEnd);
    (void)quillmar::articleMatches(article, query);
    (void)quillmar::searchSnippet(article, query);

    const QString shown = quillmar::detail::cleanedSnippet(article.body.section(QStringLiteral("\n\n"), 0, 0));
    // The first half of it, not cut inside a character.
    qsizetype half = (shown.size() + 1) / 2;
    if (half > 0 && half < shown.size() && shown.at(half - 1).isHighSurrogate())
        ++half;
    const QString phrase = shown.left(half).trimmed();
    if (!phrase.isEmpty() && !quillmar::articleMatches(article, phrase))
        std::abort();
    return 0;
}
