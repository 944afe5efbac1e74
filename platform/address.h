#pragma once

#include <QString>
#include <QUrl>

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

} // namespace quillmar
