// The article file reader, as the folder scan, the Inbox drain and the reload
// take files from a synced folder. Whatever it reads, the writer's text of it
// must read back as the same article: a save must never lose or change what
// the file held. Lines the reader does not understand ride along as they can;
// only they may come back changed.
#include "platform/clock.h"
#include "platform/text.h"
#include "store/article_file.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using quillmar::Article;

// A moment with a fraction of a second, so a file without a saved date is
// read at a moment the format cannot hold whole.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1767322245678, Qt::UTC);

QDateTime wholeSeconds(const QDateTime& date)
{
    return date.addMSecs(-date.time().msec());
}

std::optional<QDateTime> wholeSeconds(const std::optional<QDateTime>& date)
{
    return date ? std::optional<QDateTime>(wholeSeconds(*date)) : std::nullopt;
}

// A value written as it is stands on one line, its line breaks as spaces, and
// is read trimmed.
std::optional<QString> asOneLine(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString line = *value;
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    const QStringView trimmed = quillmar::trimBlanks(line);
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed.toString());
}

std::optional<QString> filled(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// What the first write keeps of an article read from any text: everything but
// what the format cannot hold (fractions of a second, a progress of more than
// three decimals or none above 0, an empty site or language, line breaks in
// a value written as it is). Lines the reader does not understand are not
// compared here.
Article settledForm(const Article& read)
{
    Article settled = read;
    settled.savedAt = wholeSeconds(read.savedAt);
    settled.publishedAt = wholeSeconds(read.publishedAt);
    settled.readAt = wholeSeconds(read.readAt);
    settled.archivedAt = wholeSeconds(read.archivedAt);
    settled.progress = read.progress > 0 ? QString::asprintf("%.3f", read.progress).toDouble() : 0;
    settled.site = filled(read.site);
    settled.lang = filled(read.lang);
    settled.place = asOneLine(read.place);
    settled.via = asOneLine(read.via);
    return settled;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quillmar::Clock::setForTesting([] { return kNow; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Article> read = quillmar::readArticleFile(text, QStringLiteral("fuzz"));
    // The folder scan's read takes the text over as the body; it must read
    // the same article.
    const std::optional<Article> moved = quillmar::readArticleFile(QString(text), QStringLiteral("fuzz"));
    if (read.has_value() != moved.has_value())
        std::abort();
    if (!read)
        return 0;
    if (moved->id != read->id || Article::headerDiffers(*read, *moved))
        std::abort();

    // The first write settles what the format cannot hold; every other field
    // reads back as it was read.
    const QString written = quillmar::writeArticleFile(*read);
    std::optional<Article> settled = quillmar::readArticleFile(written, QStringLiteral("fuzz"));
    if (!settled)
        std::abort();
    Article expected = settledForm(*read);
    expected.extra = settled->extra;
    if (Article::headerDiffers(expected, *settled))
        std::abort();

    // The library's and the browser host's writers give the same bytes, the
    // host's with the body held apart among other bytes.
    const QByteArray bytes = written.toUtf8();
    if (quillmar::writeArticleFileUtf8(*read) != bytes)
        std::abort();
    const QByteArray body = read->body.toUtf8();
    const QByteArray around = QByteArrayLiteral("\n\n  ");
    QByteArray held = around + body + around;
    if (quillmar::writeArticleFileUtf8(*read, std::move(held), around.size(), body.size()) != bytes)
        std::abort();

    // From then on a write and a read change nothing.
    std::optional<Article> again = quillmar::readArticleFile(quillmar::writeArticleFile(*settled), QStringLiteral("fuzz"));
    if (!again)
        std::abort();
    settled->extra.clear();
    again->extra.clear();
    if (Article::headerDiffers(*settled, *again) || settled->body != again->body)
        std::abort();
    return 0;
}
