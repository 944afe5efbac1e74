#include "suggestions/tag_sense.h"

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/log.h"
#include "store/library.h"

#include <QDir>

namespace quillmar {

void writeTagReport(const Library& library)
{
    const QVariant setting = Defaults::shared().value(QStringLiteral("tagReport"));
    if (!setting.isValid())
        return;
    QString path = setting.toString();
    if (path.startsWith(u'~'))
        path = QDir::homePath() + path.mid(1);

    // One list of the tagged articles for the whole report: made per article
    // it would cost a pass over the library for each line.
    const QList<Article>& articles = library.articles();
    const TaggedArticles tagged(articles);
    QStringList lines;
    lines.reserve(articles.size());
    for (const Article& article : articles) {
        Article untagged = article;
        untagged.tags.clear();
        const QStringList suggested = TagSense::shared().suggest(untagged, tagged, {});
        lines.append(article.tags.join(u',') + QStringLiteral(" | ") + suggested.join(u',') + QStringLiteral(" | ") +
                     article.title);
    }
    if (!writeFileAtomically(path, lines.join(u'\n').toUtf8()))
        logLine(QStringLiteral("suggestions"), QStringLiteral("tag report not written: %1").arg(path));
}

} // namespace quillmar
