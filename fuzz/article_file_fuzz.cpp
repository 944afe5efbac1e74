// The article file reader, as the folder scan, the Inbox drain and the reload
// take files from a synced folder. Whatever it reads, the writer's text of it
// must read back as the same article: a save must never lose or change what
// the file held. Lines the reader does not understand ride along as they can;
// only they may come back changed.
#include "store/article_file.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<quillmar::Article> read = quillmar::readArticleFile(text, QStringLiteral("fuzz"));
    if (!read)
        return 0;
    // The first write settles what the format cannot hold (fractions of a
    // second, a missing date, blanks around a tag of a hand-written list);
    // the text the user reads never changes, and from then on a write and a
    // read change nothing.
    std::optional<quillmar::Article> settled = quillmar::readArticleFile(quillmar::writeArticleFile(*read), QStringLiteral("fuzz"));
    if (!settled || settled->body != read->body || settled->title != read->title || settled->url != read->url
        || settled->highlights != read->highlights)
        std::abort();
    std::optional<quillmar::Article> again = quillmar::readArticleFile(quillmar::writeArticleFile(*settled), QStringLiteral("fuzz"));
    if (!again)
        std::abort();
    settled->extra.clear();
    again->extra.clear();
    if (quillmar::Article::headerDiffers(*settled, *again) || settled->body != again->body)
        std::abort();
    return 0;
}
