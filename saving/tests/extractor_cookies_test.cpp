/*
 * Checks reading cookies straight from an SQLite file with a `cookies` table, and that an absent
 * or foreign file gives an empty list. A helper writes the small database that the first test
 * reads back.
 */
#include "saving/extractor_cookies.h"

#include "platform/folders.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

QString makeCookieDatabase(const QString& name)
{
    const QString path = folders::privateTemporaryFolder() + u'/' + name;
    {
        // The connection and its query live in this inner scope because Qt needs both gone before
        // removeDatabase(), which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral(
            "CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT, path TEXT)")));
        // One domain begins with a dot and the other does not; the dot must come back as stored,
        // since it is part of the cookie's domain.
        EXPECT_TRUE(query.exec(QStringLiteral(
            "INSERT INTO cookies VALUES (1, '.substack.com', 'substack.lli', 'secret', '/'),"
            " (2, 'example.com', 'sid', 'x', '/app')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return path;
}

TEST(CookieDatabase, ReadsDomainsAndNamesOfTheEnginesFile)
{
    const QString path = makeCookieDatabase(QStringLiteral("Cookies"));
    const QList<QNetworkCookie> cookies = ProfileCookies::readCookieDatabase(path);
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].domain(), QStringLiteral(".substack.com"));
    EXPECT_EQ(cookies[0].name(), QByteArray("substack.lli"));
    EXPECT_EQ(cookies[1].path(), QStringLiteral("/app"));
}

TEST(CookieDatabase, MissingOrForeignFilesReadAsNoCookies)
{
    EXPECT_TRUE(ProfileCookies::readCookieDatabase(QStringLiteral("/nonexistent/Cookies")).isEmpty());
    const QString junk = folders::privateTemporaryFolder() + QStringLiteral("/junk");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();
    EXPECT_TRUE(ProfileCookies::readCookieDatabase(junk).isEmpty());
}

} // namespace
} // namespace quillmar
