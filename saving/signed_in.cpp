/*
 * Keeps sign-in state in three settings: the hosts signed in to, the platform's publications on
 * domains of their own, and whether its session cookie was last seen. Hosts go through
 * signInHostKey before being stored or looked up, so differing spellings meet in one key.
 * isSignedIn is where the three settings come together.
 */
#include "saving/signed_in.h"

#include "platform/address.h"

#include "platform/defaults.h"

#include <QStringList>

namespace quillmar {
namespace {

const QString SignedInHostsKey = QStringLiteral("signedInHosts");
const QString SubstackHostsKey = QStringLiteral("substackHosts");
const QString SubstackSessionKey = QStringLiteral("substackSession");

QString newsletterDomain()
{
    return QString::fromUtf16(NewsletterDomain);
}

// The settings file cannot tell an empty list from one empty string; the
// lists never hold empty keys, so any that read back are dropped.
QStringList readHostList(const QString& key)
{
    QStringList hosts = Defaults::shared().stringList(key);
    hosts.removeAll(QString());
    return hosts;
}

} // namespace

QString signInHostKey(const std::optional<QString>& host)
{
    QString key = host.value_or(QString()).toLower();
    if (key.startsWith(QStringLiteral("www.")))
        key.remove(0, 4);
    if (hostIsWithin(key, newsletterDomain()))
        return newsletterDomain();
    return key;
}

void markSubstackHost(const std::optional<QString>& host)
{
    const QString key = signInHostKey(host);
    // The platform's own domain needs no entry, as isSignedIn tests for it directly.
    if (key.isEmpty() || key == newsletterDomain())
        return;
    QStringList hosts = readHostList(SubstackHostsKey);
    if (hosts.contains(key))
        return;
    hosts.append(key);
    Defaults::shared().setValue(SubstackHostsKey, hosts);
}

bool isSignedIn(const QUrl& address)
{
    const QString key = signInHostKey(address.host());
    if (key.isEmpty())
        return false;
    const QStringList signedIn = readHostList(SignedInHostsKey);
    if (signedIn.contains(key))
        return true;
    // One platform sign-in, listed or shown by the cookie, covers all its publications; other
    // hosts need an entry of their own.
    if (key == newsletterDomain() || readHostList(SubstackHostsKey).contains(key)) {
        if (signedIn.contains(newsletterDomain()))
            return true;
        return Defaults::shared().boolean(SubstackSessionKey, false);
    }
    return false;
}

void markSignedIn(const QList<std::optional<QString>>& hosts)
{
    QStringList signedIn = readHostList(SignedInHostsKey);
    for (const std::optional<QString>& host : hosts) {
        const QString key = signInHostKey(host);
        if (key.isEmpty() || signedIn.contains(key))
            continue;
        signedIn.append(key);
    }
    Defaults::shared().setValue(SignedInHostsKey, signedIn);
}

bool hasSignedInHosts()
{
    return !readHostList(SignedInHostsKey).isEmpty();
}

bool hasNewsletterSessionCookie(const QList<QNetworkCookie>& cookies)
{
    for (const QNetworkCookie& cookie : cookies) {
        if (hostIsWithin(cookie.domain(), newsletterDomain())
            && QString::fromUtf8(cookie.name()) == QString::fromUtf16(NewsletterSessionCookie))
            return true;
    }
    return false;
}

void noteNewsletterSession(const QList<QNetworkCookie>& cookies)
{
    // Cookies without the session write false over an earlier true; hosts already listed as signed
    // in stay.
    Defaults::shared().setValue(SubstackSessionKey, hasNewsletterSessionCookie(cookies));
}

} // namespace quillmar
