// The feed reader against a public corpus of about 1,850 small feeds (from a
// widely used feed parser's test suite): well-formed ones read without a
// reader error, ill-formed ones end quietly, and the expectations the corpus
// states about what we keep (titles, links, dates of the first entry) hold.
#include "follows/feed_reader.h"
#include "platform/testing/corpora.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QString corpus()
{
    return quillmar::testing::corpusFolder(QStringLiteral("feeds"));
}

QStringList feedFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(corpus() + u'/' + folder, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QUrl base(QStringLiteral("http://example.org/feeds/"));

// One stated expectation about the first entry.
struct Expectation {
    QString key;   // title, link, updated, published
    QString value; // the text, or the date as ISO text in UTC
};

// Reads the simple forms of the corpus's Python expectations:
// entries[0]['title'] == u'text' and entries[0]['updated_parsed'] == (y, m, d, H, M, S, ...).
std::optional<Expectation> expectation(const QByteArray& data)
{
    static const QRegularExpression line(QStringLiteral("Expect:\\s*(.*)"));
    const QString head = QString::fromLatin1(data.left(2000));
    const QRegularExpressionMatch m = line.match(head);
    if (!m.hasMatch())
        return std::nullopt;
    const QString expect = m.captured(1).trimmed();
    static const QRegularExpression text(QStringLiteral(
        "^not bozo and entries\\[0\\]\\['(title|link)'\\] == u?'([^'\\\\]*)'$"));
    static const QRegularExpression date(QStringLiteral(
        "^not bozo and entries\\[0\\]\\['(updated|published)_parsed'\\] == \\(?(\\d+), (\\d+), (\\d+), (\\d+), (\\d+), (\\d+)"));
    if (const QRegularExpressionMatch t = text.match(expect); t.hasMatch())
        return Expectation{t.captured(1), t.captured(2)};
    if (const QRegularExpressionMatch d = date.match(expect); d.hasMatch()) {
        const QDateTime when(QDate(d.captured(2).toInt(), d.captured(3).toInt(), d.captured(4).toInt()),
                             QTime(d.captured(5).toInt(), d.captured(6).toInt(), d.captured(7).toInt()), Qt::UTC);
        return Expectation{d.captured(1), when.toString(Qt::ISODate)};
    }
    return std::nullopt;
}

// Whether the expectation is about something this reader keeps, the way it
// keeps it. The corpus's parser also sanitises and decodes markup in titles,
// honours xml:base and the Content-Location header, takes links from guids
// and titles from dc:title or media:title, and reads Atom 0.3's issued and
// modified dates; this reader does none of that by design: titles are the
// element's text, links resolve against the feed's own address, and the
// first pubDate, published, dc:date or updated of an entry is its date.
bool applies(const QString& path, const Expectation& expected)
{
    static const char* const unread[] = {"/sanitize/", "/base/", "base64", "inline_markup", "naked_markup",
                                         "dc_title", "media_title", "guid", "issued", "modified",
                                         "multiple_values"};
    for (const char* part : unread) {
        if (path.contains(QLatin1String(part)))
            return false;
    }
    return !(expected.key == u"title" && expected.value.contains(u'<'));
}

} // namespace

TEST(FeedCorpus, EveryWellFormedFeedReadsWithoutAReaderError)
{
    if (!quillmar::testing::haveCorpus(QStringLiteral("feeds")))
        return;
    // Also the feeds of the encodings folder that the corpus calls sound: Big5,
    // EUC-KR, Windows-1252, UTF-16 and UTF-32 without byte-order marks...
    QStringList files = feedFiles(QStringLiteral("wellformed"));
    for (const QString& path : feedFiles(QStringLiteral("encoding"))) {
        static const QRegularExpression sound(QStringLiteral("Expect:\\s+not bozo"));
        // One of them names its encoding only in an HTTP header, which the
        // body reader never sees.
        if (QString::fromLatin1(readAll(path).left(2000)).contains(sound) && !path.endsWith(u"http_text_xml_charset_2.xml"))
            files << path;
    }
    ASSERT_GT(files.size(), 1500);
    QStringList failures;
    for (const QString& path : files) {
        const detail::FeedDocument document = detail::readFeedDocument(readAll(path), base);
        if (!document.error.isEmpty())
            failures << path.mid(corpus().size()) + QStringLiteral(": ") + document.error;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << files.size() << "\n"
                                    << failures.join(u'\n').toStdString();
}

TEST(FeedCorpus, IllFormedAndForeignlyEncodedFeedsEndQuietly)
{
    if (!quillmar::testing::haveCorpus(QStringLiteral("feeds")))
        return;
    // No crash, no hang; whatever was completed before a break is kept.
    for (const QString& folder : {QStringLiteral("illformed"), QStringLiteral("encoding")}) {
        for (const QString& path : feedFiles(folder)) {
            const auto items = readFeedBody(readAll(path), base);
            if (items) {
                EXPECT_LE(items->size(), MaxFeedItems) << path.toStdString();
            }
        }
    }
}

TEST(FeedCorpus, StatedTitlesLinksAndDatesOfTheFirstEntryHold)
{
    if (!quillmar::testing::haveCorpus(QStringLiteral("feeds")))
        return;
    int checked = 0;
    QStringList failures;
    for (const QString& path : feedFiles(QStringLiteral("wellformed")) + feedFiles(QStringLiteral("encoding"))) {
        const QByteArray data = readAll(path);
        const std::optional<Expectation> expected = expectation(data);
        if (!expected || !applies(path, *expected))
            continue;
        // The corpus's entries often hold only the element under test, and an
        // entry without a title or a web link is not kept. So a stand-in title
        // and link go at the end of the first entry: the first of each kind
        // wins, so they change nothing the entry states itself.
        QByteArray completed = data;
        for (const char* close : {"</item>", "</entry>"}) {
            const qsizetype at = completed.indexOf(close);
            if (at >= 0) {
                completed.insert(at, "<title>stand-in</title><link>http://example.org/stand-in</link>");
                break;
            }
        }
        const QList<FeedItem> items = detail::readFeedDocument(completed, base).items;
        if (items.isEmpty())
            continue;
        const FeedItem& first = items.first();
        QString ours;
        if (expected->key == u"title")
            ours = first.title;
        else if (expected->key == u"link")
            ours = first.url == QUrl(expected->value) ? expected->value : first.url.toString();
        else
            ours = first.date ? first.date->toString(Qt::ISODate) : QStringLiteral("(none)");
        ++checked;
        if (ours != expected->value)
            failures << path.mid(corpus().size()) + QStringLiteral(": ") + expected->key + QStringLiteral(" ours [") + ours + QStringLiteral("] expected [") + expected->value + QStringLiteral("]");
    }
    EXPECT_GE(checked, 20);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << checked << "\n" << failures.join(u'\n').toStdString();
}
