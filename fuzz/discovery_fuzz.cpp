// A site's page, read for the feeds it links to.
#include "follows/discovery.h"

#include <QString>
#include <QUrl>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QUrl base(QStringLiteral("https://example.com/news/"));
    // Invalid UTF-8 becomes replacement characters, so any input bytes still give a string to
    // read.
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QUrl> links = quillmar::alternateFeedLinks(html, base);
    const QList<QUrl> candidates = quillmar::detail::discoveryCandidates(base, quillmar::detail::siteRoot(base), html);
    (void)links;
    (void)candidates;
    // The lists are not checked: a run fails only when the code above crashes or hangs.
    return 0;
}
