#include "follows/state/follows.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class FollowsState : public ::testing::Test {
protected:
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    std::unique_ptr<Follows> make()
    {
        return std::make_unique<Follows>([path = dir.path()] { return path; });
    }

    QTemporaryDir dir;
};

const QByteArray kTwoFollows = R"({
  "aeon": {"source": "https://aeon.co/", "seen": ["aeon.co/essays/a"], "checked": "2025-03-01T09:30:00Z",
           "name": "Aeon", "tries": {"aeon.co/x": 2}, "blocked": true},
  "the paper › leaders": {"source": "https://paper.example/leaders.xml", "seen": [],
           "checked": "2025-03-02T10:00:00Z", "feed": "https://paper.example/leaders.xml"}
})";

TEST_F(FollowsState, LoadsBothFilesAtCreation)
{
    put(QStringLiteral("follows.json"), kTwoFollows);
    put(QStringLiteral("dismissed.json"), R"(["example.org/a","example.org/b"])");
    auto follows = make();
    ASSERT_EQ(follows->states().size(), 2);
    const FollowState aeon = follows->states().value(QStringLiteral("aeon"));
    EXPECT_EQ(aeon.source, QUrl(QStringLiteral("https://aeon.co/")));
    EXPECT_EQ(aeon.seen, QStringList{"aeon.co/essays/a"});
    EXPECT_EQ(aeon.checked, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(aeon.name, QStringLiteral("Aeon"));
    EXPECT_EQ(aeon.tries, (QHash<QString, int>{{"aeon.co/x", 2}}));
    EXPECT_EQ(aeon.blocked, true);
    EXPECT_FALSE(aeon.feed);
    EXPECT_EQ(follows->states().value(QStringLiteral("the paper › leaders")).feed,
              QUrl(QStringLiteral("https://paper.example/leaders.xml")));
    EXPECT_EQ(follows->dismissed(), (QSet<QString>{"example.org/a", "example.org/b"}));
}

TEST_F(FollowsState, TheFileIsReadWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> broken = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"missing seen", R"({"a": {"source": "https://a.example/"}})"},
        {"missing source", R"({"a": {"seen": []}})"},
        {"date with fractions", R"({"a": {"source": "https://a.example/", "seen": [], "checked": "2025-03-01T09:30:00.5Z"}})"},
        {"date of another form", R"({"a": {"source": "https://a.example/", "seen": [], "checked": "2025-03-01"}})"},
        {"wrong type", R"({"a": {"source": "https://a.example/", "seen": "x"}})"},
    };
    for (const Case& c : broken)
        EXPECT_FALSE(parseFollowsJSON(c.bytes)) << c.name;
    EXPECT_TRUE(parseFollowsJSON(R"({"a": {"source": "https://a.example/", "seen": [], "name": null}})"));
}

TEST_F(FollowsState, LoadMergesAndKeepsFollowsBeingSetUp)
{
    put(QStringLiteral("follows.json"), kTwoFollows);
    auto follows = make();
    QSignalSpy changed(follows.get(), &Follows::changed);

    // Another Mac drops "aeon" and adds "essays"; a broken file changes nothing.
    put(QStringLiteral("follows.json"), "not json");
    follows->load();
    EXPECT_EQ(follows->states().size(), 2);
    EXPECT_EQ(changed.count(), 0);

    put(QStringLiteral("follows.json"), R"({"essays": {"source": "https://essays.example/", "seen": [],
                                            "checked": "2025-03-03T00:00:00Z"}})");
    follows->load();
    EXPECT_EQ(follows->states().keys(), QStringList{"essays"});
    EXPECT_EQ(changed.count(), 1);

    // Loading the same file again announces nothing.
    follows->load();
    EXPECT_EQ(changed.count(), 1);

    // A missing file is an empty table.
    QFile::remove(dir.filePath(QStringLiteral("follows.json")));
    follows->load();
    EXPECT_TRUE(follows->states().isEmpty());
}

TEST_F(FollowsState, RoundTripsWithOptionalMembersLeftOut)
{
    FollowTable table;
    FollowState state;
    state.source = QUrl(QStringLiteral("https://a.example/feed?x=1"));
    state.seen = {QStringLiteral("a.example/1")};
    state.checked = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    table.insert(QStringLiteral("a"), state);
    FollowState bare;
    bare.source = QUrl(QStringLiteral("https://b.example/"));
    table.insert(QStringLiteral("b"), bare);

    const QByteArray bytes = followsJSON(table);
    EXPECT_EQ(parseFollowsJSON(bytes), table);
    EXPECT_TRUE(bytes.contains("\"checked\": \"2025-01-02T03:04:05Z\""));
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("\"feed\""));
}

} // namespace
} // namespace quillmar
