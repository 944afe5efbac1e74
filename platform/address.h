#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace quillmar {

// True for an absolute http or https address with a host: the only addresses
// the program ever loads or downloads from outside.
bool isWebAddress(const QUrl& url);

// True when `host` is `domain` or one of its sub-domains, label by label:
// "evilsubstack.com" is not "substack.com". Letter case and one leading dot
// (as cookie domains carry) do not count.
bool hostIsWithin(const QString& host, const QString& domain);

// True for "localhost" (and names under it), names under ".local" and
// ".internal", names of a single label, and literal addresses of this machine
// or its network: loopback, link-local, private and unique-local ranges, and
// the unspecified address. Addresses written in the short or numeric forms a
// browser accepts count too. A trailing dot does not count.
bool isLocalNetworkHost(const QString& host);

// "scheme://host:port" of a web address, lower-cased, the port written even
// when it is the scheme's own: what tells one site of this machine from
// another on the same host. Empty for anything but a web address.
QString webOrigin(const QUrl& url);

// Whether `admitted` names `url`: holds its origin (webOrigin), or its bare
// host (lower-cased), which admits that host on every port.
bool admitsAddress(const QSet<QString>& admitted, const QUrl& url);

// Whether a load no person asked for (a follow check, a feed's item, a feed
// discovery, a page head, a preview) may reach `url`: a web address whose
// host is not of this machine or its network, or that `admitted` names
// (admitsAddress). Loads made for one follow admit only that follow's own
// origins. Asked for the first address and for every redirect.
bool automaticLoadAllowed(const QUrl& url, const QSet<QString>& admitted = {});

// The same rule as a test over addresses, for requests and their redirects.
std::function<bool(const QUrl&)> automaticAddressTest(QSet<QString> admitted = {});

// Tests only: while one lives, these hosts (lower-cased) do not count as
// this machine's, so a server on 127.0.0.1 can stand for a public site and
// "localhost" for this machine. One at a time.
class PublicHostsForTesting final {
public:
    explicit PublicHostsForTesting(QSet<QString> hosts);
    ~PublicHostsForTesting();
    PublicHostsForTesting(const PublicHostsForTesting&) = delete;
    PublicHostsForTesting& operator=(const PublicHostsForTesting&) = delete;
};

} // namespace quillmar
