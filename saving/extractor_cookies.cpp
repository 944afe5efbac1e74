/*
 * Keeps an in-memory list of the web profile's cookies, filled once from the SQLite cookie file
 * and then updated by the cookie store's signals. The constructor reads before it connects, so
 * later signals amend the loaded list. An entry is identified by name, domain and path together,
 * and a database that cannot be queried in place is read again from a temporary copy.
 */
#include "saving/extractor_cookies.h"

#include "platform/folders.h"
#include "platform/log.h"
#include "platform/web_profile.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace quillmar {
namespace {

bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    // Value and expiry are not compared, so a cookie set again with a new value matches its old
    // entry.
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

// One query on one private connection, closed before returning. False when the
// database could not be read at all (locked by the engine, or not a database).
bool queryCookies(const QString& path, QList<QNetworkCookie>& into)
{
    static QAtomicInt serial;
    // Connection names are process-wide, and adding a name already in use replaces that
    // connection; the counter gives quillmar-cookies-0, then quillmar-cookies-1.
    const QString connection = QStringLiteral("quillmar-cookies-%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // With no busy timeout a locked file fails at once, which lets the caller turn to the copy
        // instead of stalling.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT host_key, name, path FROM cookies"))) {
                ok = true;
                while (query.next()) {
                    QNetworkCookie cookie(query.value(1).toString().toUtf8());
                    cookie.setDomain(query.value(0).toString());
                    cookie.setPath(query.value(2).toString());
                    into.append(cookie);
                }
            } else {
                logLine(QStringLiteral("saving"),
                        QStringLiteral("cookie database not readable: %1").arg(query.lastError().text()));
            }
        }
        db.close();
    }
    // Comes after the inner block, since Qt wants no QSqlDatabase or QSqlQuery alive when their
    // connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

ProfileCookies& ProfileCookies::shared()
{
    static ProfileCookies* instance = new ProfileCookies;
    return *instance;
}

ProfileCookies::ProfileCookies()
{
    QWebEngineProfile& profile = webProfile();
    m_cookies = readCookieDatabase(profile.persistentStoragePath() + QStringLiteral("/Cookies"));
    QWebEngineCookieStore* store = profile.cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &ProfileCookies::add);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookies::remove);
}

QList<QNetworkCookie> ProfileCookies::all() const
{
    return m_cookies;
}

void ProfileCookies::add(const QNetworkCookie& cookie)
{
    // Drops any older entry first, so an updated cookie appears once.
    remove(cookie);
    m_cookies.append(cookie);
}

void ProfileCookies::remove(const QNetworkCookie& cookie)
{
    m_cookies.removeIf([&](const QNetworkCookie& known) { return sameCookie(known, cookie); });
}

QList<QNetworkCookie> ProfileCookies::readCookieDatabase(const QString& path)
{
    QList<QNetworkCookie> cookies;
    if (!QFileInfo(path).isFile())
        return cookies;
    if (queryCookies(path, cookies))
        return cookies;
    // The engine may hold the file under an exclusive lock: read a copy.
    cookies.clear();
    const QString copy = folders::privateTemporaryFolder() + QStringLiteral("/cookies-copy.sqlite");
    // QFile::copy refuses to overwrite, so a leftover copy would make it fail.
    QFile::remove(copy);
    if (QFile::copy(path, copy)) {
        queryCookies(copy, cookies);
        QFile::remove(copy);
    }
    return cookies;
}

} // namespace quillmar
