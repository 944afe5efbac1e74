// The readability test pages, served from the local server and read by the
// extractor: the metadata must equal what Readability's own test expects.
#include "saving/extractor.h"
#include "saving/tests/support/extraction_driver.h"
#include "platform/testing/corpora.h"
#include "platform/testing/local_http_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;

QString corpusFolder()
{
    return testing::corpusFolder(QStringLiteral("readability-test-pages"));
}

std::optional<QString> expectedText(const QJsonObject& expected, const char* key)
{
    const QJsonValue value = expected.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

TEST(ReadabilityCorpus, MetadataMatchesReadabilitysOwnExpectations)
{
    if (!testing::haveCorpus(QStringLiteral("readability-test-pages")))
        return;
    const QStringList pages = QDir(corpusFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_GE(pages.size(), 100) << "corpus missing at " << corpusFolder().toStdString();

    // A short settle, for speed; the watchdogs keep the product's times, so
    // each page is read once it has loaded, however busy the machine.
    Extractor::Timings timings;
    timings.settleMs = 50;
    Extractor::shared().setTimingsForTesting(timings);

    // Where a page sets the author and the date in elements of their own,
    // the byline reads them with a space between and leaves out what the
    // page marks as a date; Readability runs them together.
    const QHash<QString, std::optional<QString>> ownBylines = {
        {QStringLiteral("breitbart"), QStringLiteral("by Lucas Nolan 651")},
        {QStringLiteral("seattletimes-1"), std::nullopt},
        // A date written after the name, unmarked, is left out too.
        {QStringLiteral("lwn-1"), QStringLiteral("By Nathan Willis")},
        {QStringLiteral("yahoo-3"), QStringLiteral("By GILLIAN MOHNEY")},
    };

    LocalHttpServer server;
    int compared = 0;
    QStringList differences;
    for (const QString& page : pages) {
        QFile source(corpusFolder() + u'/' + page + QStringLiteral("/source.html"));
        QFile expectedFile(corpusFolder() + u'/' + page + QStringLiteral("/expected-metadata.json"));
        if (!source.open(QIODevice::ReadOnly) || !expectedFile.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
        const QString path = QStringLiteral("/test/%1/page.html").arg(page);
        server.route(path, LocalHttpServer::Response::html(source.readAll()));

        const ExtractResult result = testing::extractNow(server.url(path));
        if (!result.ok()) {
            differences << page + QStringLiteral(": failed: ") + result.error().message;
            continue;
        }
        ++compared;
        const Extracted& got = result.value();
        // A link never splits over blank lines (guardian-1 links its
        // pictures around boxes of their own).
        for (const QString& line : got.markdown.split(u'\n')) {
            if (line.trimmed() == u'[' || line.trimmed().startsWith(QStringLiteral("](")))
                differences << page + QStringLiteral(": a link split over lines: ") + line;
        }
        const std::pair<const char*, std::optional<QString>> fields[] = {
            {"title", got.title},       {"byline", got.byline}, {"excerpt", got.excerpt},
            {"siteName", got.siteName}, {"lang", got.lang},
        };
        for (const auto& [key, value] : fields) {
            const std::optional<QString> want = qstrcmp(key, "byline") == 0 && ownBylines.contains(page)
                                                    ? ownBylines.value(page)
                                                    : expectedText(expected, key);
            if (value == want)
                continue;
            differences << QStringLiteral("%1/%2: expected %3, got %4")
                               .arg(page, QLatin1String(key), want.value_or(QStringLiteral("<none>")),
                                    value.value_or(QStringLiteral("<none>")));
        }
    }
    EXPECT_GE(compared, 100);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    Extractor::shared().setTimingsForTesting({});
}

} // namespace
} // namespace quillmar
