#pragma once

#include "platform/address.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// The newsletter platform whose publications share one sign-in. Its
// publications live on its sub-domains or on domains of their own.
inline constexpr char16_t NewsletterDomain[] = u"substack.com";
// The platform's session cookie: its presence means the user signed in there.
inline constexpr char16_t NewsletterSessionCookie[] = u"substack.lli";

// A publication's key: the host lower-cased, one leading "www." removed, and
// every host on the newsletter platform folded into the platform's domain.
QString signInHostKey(const std::optional<QString>& host);

// Remembers a publication on a domain of its own as one of the platform's.
void markSubstackHost(const std::optional<QString>& host);

// Whether the publication of `address` counts as signed in. Safe on any
// thread: it only reads settings.
bool isSignedIn(const QUrl& address);

// Records that the user signed in to these hosts' publications.
void markSignedIn(const QList<std::optional<QString>>& hosts);

// Whether the user has signed in to any publication at all.
bool hasSignedInHosts();

// Whether the platform's session cookie is among `cookies`.
bool hasNewsletterSessionCookie(const QList<QNetworkCookie>& cookies);

// Stores in `substackSession` whether the platform's session cookie is among
// `cookies` (the library's start hands it the web profile's cookies).
void noteNewsletterSession(const QList<QNetworkCookie>& cookies);

} // namespace quillmar
