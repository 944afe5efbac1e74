/*
 * Holds the state behind a popup that lists one publication's feed items. load() fills the item
 * list once, and rows() and mark() work out what to show at each call from that list, the library
 * and the addresses clicked here, so neither result is stored. click() and notForMe() change those
 * inputs rather than the rows. Discovery and saving may outlast the object, so load() checks that
 * it still exists after waiting.
 */
#include "follows/latest.h"

#include "follows/discovery.h"
#include "follows/pace.h"
#include "follows/state/follows.h"
#include "platform/address.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QLocale>
#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quillmar {

LatestServices LatestServices::network()
{
    LatestServices out;
    // The person opened the list of this publication: its own host may be
    // read, on this machine or its network too, and no other host there.
    out.discover = [](QUrl url, std::chrono::milliseconds timeout, std::function<bool()> stopped) {
        // Taken before url is moved from in the call below.
        const QString own = url.host().toLower();
        return discoverFeed(std::move(url), timeout, markSubstackHost, std::move(stopped), automaticAddressTest({own}));
    };
    out.noteFast = [](const QList<FeedItem>& items, const QUrl& url) { return noteFastPublisher(items, url); };
    return out;
}

QString latestDate(const QDateTime& date)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"yMMMd"), locale, status));
    // When ICU can't build a format for the locale, Qt's short date stands in, so a date is still
    // shown.
    if (U_FAILURE(status) || !format)
        return QLocale().toString(date.date(), QLocale::ShortFormat);
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    // Both string types hold UTF-16, so the buffer is copied as it is; the length is passed
    // because ICU doesn't promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

int latestListHeight(qsizetype itemsRead)
{
    // Seven items give 7 * 56 = 392; eight would give 448 and are held to 430. The limit is
    // applied before narrowing to int.
    return int(std::min<qsizetype>(itemsRead * LatestRowHeight, LatestMostHeight));
}

LatestMark latestMark(const Library& library, const QUrl& url, const QSet<QUrl>& asked)
{
    if (library.articleForURL(url))
        return LatestMark::saved;
    const auto& pending = library.pending();
    // A failed save doesn't count, so the item falls back to asked or none and can be clicked
    // again.
    if (std::any_of(pending.cbegin(), pending.cend(),
                    [&](const PendingSave& save) { return save.url == url && !save.error; }))
        return LatestMark::saving;
    return asked.contains(url) ? LatestMark::asked : LatestMark::none;
}

QString latestEmptyText(const QString& name, bool tooFast)
{
    if (tooFast)
        return name + QStringLiteral(
                          " publishes too much each day for a list of its latest to be useful, so it won't be "
                          "shown again.");
    return QStringLiteral("Quillmar can't find a list of this publication's new articles.");
}

LatestView::LatestView(QString name, QUrl source, Library& library, LatestServices services, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_source(std::move(source)), m_library(library),
      m_services(std::move(services))
{
}

LatestView::~LatestView()
{
    // Discovery asks no further address once the popup has closed.
    *m_gone = true;
}

QCoro::Task<> LatestView::load()
{
    QPointer<LatestView> self(this);
    // The stop test holds its own share of the flag, so discovery can still call it once the view
    // is destroyed.
    std::shared_ptr<bool> gone = m_gone;
    auto task = m_services.discover(m_source, LatestWait, [gone] { return *gone; });
    std::optional<QList<FeedItem>> items = co_await task;
    // No member may be touched between the wait and this test.
    if (!self)
        co_return;
    // Here m_items stays unset, so rows() is empty and tooFast() tells this case from a feed that
    // wasn't found.
    if (items && !items->isEmpty() && m_services.noteFast && m_services.noteFast(*items, m_source)) {
        m_tooFast = true;
        m_looked = true;
        emit changed();
        emit closeRequested();
        co_return;
    }
    m_items = std::move(items);
    m_looked = true;
    emit changed();
}

QList<FeedItem> LatestView::rows() const
{
    QList<FeedItem> out;
    if (!m_items)
        return out;
    const QSet<QString>& dismissed = m_library.follows().dismissed();
    for (const FeedItem& item : *m_items) {
        // The dismissed set holds keys, not addresses, so each item's address goes through the
        // same key function.
        if (!dismissed.contains(articleURLKey(item.url)))
            out.append(item);
    }
    return out;
}

LatestMark LatestView::mark(const FeedItem& item) const
{
    return latestMark(m_library, item.url, m_asked);
}

void LatestView::click(const FeedItem& item)
{
    const LatestMark now = mark(item);
    if (now == LatestMark::saved || now == LatestMark::saving)
        return;
    // Marked before the save starts; latestMark() tests saved and pending first, so the mark moves
    // on as the library catches up.
    m_asked.insert(item.url);
    emit changed();
    // Not awaited: the save belongs to the library and outlives the popup.
    if (m_services.save)
        m_services.save(item.url);
}

void LatestView::notForMe(const FeedItem& item)
{
    m_library.follows().dismiss(item.url);
}

} // namespace quillmar
