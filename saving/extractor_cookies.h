#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

namespace quillmar {

// Every cookie of the application's web profile that this process knows of.
// The engine's cookie store cannot list what it holds (loadAllCookies reports
// nothing), so the profile's cookie database is read once, read-only, when
// this is made, and the store's added and removed signals keep it current.
// Main thread only.
class ProfileCookies final : public QObject {
    Q_OBJECT
public:
    static ProfileCookies& shared();

    QList<QNetworkCookie> all() const;

    // Domain and name of every cookie in a cookie database of the engine;
    // empty when the file is missing or unreadable. Never writes it.
    static QList<QNetworkCookie> readCookieDatabase(const QString& path);

private:
    ProfileCookies();
    void add(const QNetworkCookie& cookie);
    void remove(const QNetworkCookie& cookie);

    QList<QNetworkCookie> m_cookies;
};

} // namespace quillmar
