/*
 * Judges addresses by their text alone, without looking any name up. An automatic load must first
 * be a web address; then its host must lie outside this machine and its network, or be named in
 * the caller's admitted set by host or origin. The local test reads IPv6, the reserved name
 * endings, the numeric IPv4 forms and single labels, in that order. The one shared state is the
 * set of test hosts, which is read and written under a mutex.
 */
#include "platform/address.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <arpa/inet.h>

#include <algorithm>

#include <optional>

namespace quillmar {

bool isWebAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace quillmar

namespace quillmar {

bool hostIsWithin(const QString& host, const QString& domain)
{
    QString h = host.toLower();
    QString d = domain.toLower();
    if (h.startsWith(u'.'))
        h.remove(0, 1);
    if (d.startsWith(u'.'))
        d.remove(0, 1);
    // Without this an empty domain would match an empty host, or one ending in a dot.
    if (h.isEmpty() || d.isEmpty())
        return false;
    return h == d || h.endsWith(u'.' + d);
}

namespace {

bool isLocalIPv4(quint32 a)
{
    auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0, 8) || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16)
        || in(0xa9fe0000, 16) || in(0x64400000, 10); // this network, loopback, private, link-local, shared
}

// An IPv4 host as a browser reads it: one to four parts, each decimal, octal
// (leading 0) or hexadecimal (0x), the last filling the remaining bytes, so
// "127.1", "0x7f.0.0.1" and "2130706433" all name the loopback address.
std::optional<quint32> browserIPv4(const QString& host)
{
    QStringList parts = host.split(u'.');
    // One trailing dot is allowed; any other empty part, as in "1..2", fails below.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    quint64 numbers[4] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        int base = 10;
        if (part.startsWith(u"0x")) {
            base = 16;
            part = part.mid(2);
            if (part.isEmpty())
                part = QStringLiteral("0");
        } else if (part.size() > 1 && part.startsWith(u'0')) {
            // The digits after the zero must now be octal, so "010" is 8 and "08" is no number at
            // all. A lone "0" stays decimal.
            base = 8;
            part = part.mid(1);
        }
        if (part.isEmpty() || part.size() > 20)
            return std::nullopt;
        bool ok = false;
        numbers[i] = part.toULongLong(&ok, base);
        if (!ok)
            return std::nullopt;
    }
    const qsizetype last = parts.size() - 1;
    quint64 address = 0;
    for (qsizetype i = 0; i < last; ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
        address |= numbers[i] << (8 * (3 - i));
    }
    // The last part may fill every byte the others left, but no more, or it would overwrite them.
    // In "127.1" the 127 goes to the top byte and the 1 must be below 2^24, giving 0x7f000001; a
    // single part may reach 2^32 - 1.
    if (numbers[last] >= (quint64(1) << (8 * (4 - last))))
        return std::nullopt;
    return quint32(address | numbers[last]);
}

} // namespace

namespace {

// Read from the main thread and the daily pick's worker alike.
QMutex testingMutex;
QSet<QString> publicForTesting;

bool publicForTests(const QString& host)
{
    QMutexLocker lock(&testingMutex);
    return !publicForTesting.isEmpty() && publicForTesting.contains(host);
}

} // namespace

PublicHostsForTesting::PublicHostsForTesting(QSet<QString> hosts)
{
    QMutexLocker lock(&testingMutex);
    publicForTesting = std::move(hosts);
}

PublicHostsForTesting::~PublicHostsForTesting()
{
    // Empties the whole set instead of restoring an earlier one, which is why two of these must
    // not overlap.
    QMutexLocker lock(&testingMutex);
    publicForTesting.clear();
}

QString webOrigin(const QUrl& url)
{
    if (!isWebAddress(url))
        return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

bool admitsAddress(const QSet<QString>& admitted, const QUrl& url)
{
    if (admitted.isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (!host.isEmpty() && admitted.contains(host))
        return true;
    const QString origin = webOrigin(url);
    return !origin.isEmpty() && admitted.contains(origin);
}

bool automaticLoadAllowed(const QUrl& url, const QSet<QString>& admitted)
{
    // Comes before the admitted set is asked, so naming a host there never admits another scheme
    // such as ftp.
    if (!isWebAddress(url))
        return false;
    return !isLocalNetworkHost(url.host().toLower()) || admitsAddress(admitted, url);
}

std::function<bool(const QUrl&)> automaticAddressTest(QSet<QString> admitted)
{
    // The test owns its copy of the set, so it may outlive the caller.
    return [admitted = std::move(admitted)](const QUrl& url) { return automaticLoadAllowed(url, admitted); };
}

bool isLocalNetworkHost(const QString& host)
{
    // The test hosts are compared before brackets and trailing dots are removed, so they must be
    // given in the form the caller passes.
    QString h = host.toLower();
    if (publicForTests(h))
        return false;
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    if (h.contains(u':')) {
        unsigned char b[16];
        if (inet_pton(AF_INET6, h.toLatin1().constData(), b) != 1)
            return false;
        const bool v4Mapped = std::all_of(b, b + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xff && b[11] == 0xff;
        if (v4Mapped)
            return isLocalIPv4(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 | b[15]);
        const bool zeroHead = std::all_of(b, b + 15, [](unsigned char c) { return c == 0; });
        return (zeroHead && b[15] <= 1)              // unspecified and loopback
            || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) // link-local
            || (b[0] & 0xfe) == 0xfc;                  // unique local
    }
    while (h.endsWith(u'.'))
        h.chop(1);
    if (h == u"localhost" || h.endsWith(u".localhost") || h.endsWith(u".local") || h.endsWith(u".internal"))
        return true;
    const std::optional<quint32> literal = browserIPv4(h);
    if (literal)
        return isLocalIPv4(*literal);
    // A name of one label reaches only what the local resolver's search list
    // makes of it: a machine of this network.
    return !h.isEmpty() && !h.contains(u'.');
}

} // namespace quillmar
