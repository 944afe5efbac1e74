/*
 * Turns an article list into pointers, and pointers into copies or ids, and tests an address for
 * the library's own scheme; the pointers must not be null, as each is dereferenced.
 */
#include "list/article_refs.h"

namespace quillmar {

ArticleRefs refsTo(const QList<Article>& articles)
{
    ArticleRefs refs;
    refs.reserve(articles.size());
    // The loop variable must stay a reference: the address of a per-pass copy would dangle.
    for (const Article& article : articles)
        refs.append(&article);
    return refs;
}

QList<Article> copiesOf(const ArticleRefs& refs)
{
    QList<Article> copies;
    copies.reserve(refs.size());
    for (const Article* article : refs)
        copies.append(*article);
    return copies;
}

QStringList idsOf(const ArticleRefs& refs)
{
    QStringList ids;
    ids.reserve(refs.size());
    for (const Article* article : refs)
        ids.append(article->id);
    return ids;
}

bool isLibraryFile(const Article& article)
{
    // Exactly this scheme: an address without one is a web article here.
    return article.url.scheme() == u"quillmar-file";
}

} // namespace quillmar
