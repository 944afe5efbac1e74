/*
 * Turns typed text and page events into loads and a copy of the page's state. Typed text and
 * new-window addresses both end in loadAddress, which drops schemes other than http and https. The
 * getters answer from members that refresh copies from the page, so they lag behind it until the
 * next refresh.
 */
#include "saving/browser_model.h"

#include "platform/log.h"

namespace quillmar {

std::optional<QUrl> typedAddress(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    QString address = text.mid(from, to - from);
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!isBrowsableAddress(url)) {
        logLine(QStringLiteral("saving"), QStringLiteral("the sign-in browser does not load %1: addresses")
                                              .arg(url.scheme()));
        return std::nullopt;
    }
    return url;
}

bool isBrowsableAddress(const QUrl& address)
{
    const QString scheme = address.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QUrl> articlePageURL(const QUrl& address)
{
    const QString path = address.path();
    // "/a-long-title" has 13 characters and a hyphen, so it passes; "/about-us" has 9 and does
    // not.
    if (address.scheme().startsWith(QLatin1String("http")) && path.size() > 12 && path.contains(QLatin1Char('-')))
        return address;
    return std::nullopt;
}

// Reads m_start, not the moved-from parameter; this relies on m_start being declared before
// m_host.
BrowserModel::BrowserModel(std::optional<QUrl> start, QObject* parent)
    : QObject(parent), m_start(std::move(start)), m_host(m_start ? m_start->host() : QString())
{
}

void BrowserModel::loadAddress(const QUrl& address)
{
    if (!m_page)
        return;
    // Addresses from openInPlace have not been through typedAddress, so the scheme is checked here
    // too.
    if (!isBrowsableAddress(address)) {
        logLine(QStringLiteral("saving"),
                QStringLiteral("the sign-in browser does not load %1: addresses").arg(address.scheme()));
        return;
    }
    m_page->load(address);
}

void BrowserModel::go(const QString& text)
{
    if (const std::optional<QUrl> address = typedAddress(text))
        loadAddress(*address);
}

void BrowserModel::openInPlace(const QUrl& address)
{
    if (!address.isEmpty())
        loadAddress(address);
}

void BrowserModel::refresh()
{
    if (!m_page)
        return;
    const QUrl url = m_page->url();
    // A blank page has no host; the last known one stays for doneHosts.
    if (!url.host().isEmpty())
        m_host = url.host();
    m_canGoBack = m_page->canGoBack();
    m_loading = m_page->isLoading();
    m_piece = url.isEmpty() ? std::nullopt : articlePageURL(url);
    // A saved mark lasts only while the page stays at the saved address, and a failure goes at the
    // next refresh. A save still working is kept, since finishSaving will replace it.
    if (m_saving && m_saving->kind == SaveState::Kind::saved && (url.isEmpty() || m_saving->url != url))
        m_saving.reset();
    if (m_saving && m_saving->kind == SaveState::Kind::failed)
        m_saving.reset();
    emit changed();
}

std::optional<QUrl> BrowserModel::beginSaving()
{
    if (!m_page || m_page->url().isEmpty())
        return std::nullopt;
    m_saving = SaveState::working();
    emit changed();
    return m_page->url();
}

void BrowserModel::finishSaving(const SaveState& state)
{
    m_saving = state;
    emit changed();
}

// Gives two entries, which may be equal. The first is none without a start address; the second is
// then an empty text until a page shows a host.
QList<std::optional<QString>> BrowserModel::doneHosts() const
{
    std::optional<QString> startHost;
    if (m_start)
        startHost = m_start->host();
    return {startHost, m_host};
}

} // namespace quillmar
