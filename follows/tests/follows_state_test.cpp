/*
 * Runs a Follows object against real files in a temporary directory. A test writes follows.json or
 * dismissed.json, builds the object, then rewrites the files behind its back, as another machine
 * sharing them would. Reading happens at creation and on load(), which takes over what the file
 * says; save() joins the file with memory before writing, and dismiss() writes its own file at
 * once. The `checked` date decides whether a follow belongs in the file at all, and the set of
 * dropped keys decides what a save takes out again.
 */
#include "follows/state/follows.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty directory and
// no file leaks into the next one.
class FollowsState : public ::testing::Test {
protected:
    void put(const QString& name, const QByteArray& bytes)
    {
        // ASSERT_TRUE returns from put() alone, not from the test that called it, and it needs a
        // void function to do so.
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    std::unique_ptr<Follows> make()
    {
        // The path is captured by value. Calling make() again over the same directory gives a
        // second object that knows only what reached the disk, which is how the tests stand in for
        // a restart.
        return std::make_unique<Follows>([path = dir.path()] { return path; });
    }

    QTemporaryDir dir;
};

// Between them the two entries cover the optional members: "aeon" has name, tries and blocked but
// no feed, and the section entry has a feed and an empty seen list. The section's key is the paper
// and the section in lower case, joined by " › ".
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
    // A member left out of the JSON comes back as an empty optional, not as an empty URL.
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
    // One bad entry fails the whole parse. Both source and seen are required; `checked` may be
    // missing, but when present it must be a date and time in whole seconds, so "09:30:00.5Z" and
    // a bare "2025-03-01" are refused.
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
    // A null optional member reads as absent. The entry has no `checked` either, which the parser
    // accepts; leaving such entries out is done later, when the table is taken into the object.
    EXPECT_TRUE(parseFollowsJSON(R"({"a": {"source": "https://a.example/", "seen": [], "name": null}})"));
}

TEST_F(FollowsState, LoadMergesAndKeepsFollowsBeingSetUp)
{
    put(QStringLiteral("follows.json"), kTwoFollows);
    auto follows = make();
    QSignalSpy changed(follows.get(), &Follows::changed);

    // Another Mac drops "aeon" and adds "essays"; a broken file changes nothing.
    put(QStringLiteral("follows.json"), "not json");
    // A file that can't be decoded must not look like an empty one, or a half-written file would
    // wipe both follows.
    follows->load();
    EXPECT_EQ(follows->states().size(), 2);
    EXPECT_EQ(changed.count(), 0);

    put(QStringLiteral("follows.json"), R"({"essays": {"source": "https://essays.example/", "seen": [],
                                            "checked": "2025-03-03T00:00:00Z"}})");
    follows->load();
    // Both earlier follows had been checked, so their absence from the file counts as removal
    // elsewhere. Two removals and one addition still give a single changed signal.
    EXPECT_EQ(follows->states().keys(), QStringList{"essays"});
    EXPECT_EQ(changed.count(), 1);

    // Loading the same file again announces nothing.
    follows->load();
    EXPECT_EQ(changed.count(), 1);

    // A missing file is an empty table.
    QFile::remove(dir.filePath(QStringLiteral("follows.json")));
    follows->load();
    // Unlike the undecodable file above, a file that isn't there does clear the follows that came
    // from it.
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
    // Has a source and nothing else, so writing it exercises the absent `checked`, feed and other
    // optional members.
    FollowState bare;
    bare.source = QUrl(QStringLiteral("https://b.example/"));
    table.insert(QStringLiteral("b"), bare);

    const QByteArray bytes = followsJSON(table);
    EXPECT_EQ(parseFollowsJSON(bytes), table);
    // Dates are written in UTC with whole seconds and a "Z", the one form the parser takes back.
    // The blank after the colon also ties the test to indented JSON.
    EXPECT_TRUE(bytes.contains("\"checked\": \"2025-01-02T03:04:05Z\""));
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("\"feed\""));
}


// Builds a follow that counts as set up. Without the `checked` date a save would leave it out of
// the file and the merge tests would have nothing to find.
FollowState checkedState(const char* source)
{
    FollowState state;
    state.source = QUrl(QString::fromLatin1(source));
    state.checked = QDateTime(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC);
    return state;
}

TEST_F(FollowsState, SaveMergesWithTheFileAndHonoursUnfollows)
{
    put(QStringLiteral("follows.json"), kTwoFollows);
    auto follows = make();
    follows->setState(QStringLiteral("mine"), checkedState("https://mine.example/"));
    // Another Mac adds "theirs" meanwhile.
    put(QStringLiteral("follows.json"),
        followsJSON({{"aeon", follows->states().value("aeon")}, {"theirs", checkedState("https://theirs.example/")}}));
    // The file now holds aeon and theirs, while memory holds aeon, mine and the section. Saving
    // keeps the union of four: an entry missing from the file isn't taken as removed here, as it
    // would be by load().
    follows->save();
    EXPECT_EQ(follows->states().keys(), (QStringList{"aeon", "mine", "the paper › leaders", "theirs"}));
    QFile file(dir.filePath("follows.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseFollowsJSON(file.readAll())->keys(), follows->states().keys());
    file.close();

    // Unfollowed here, written back elsewhere: every save removes it again.
    follows->unfollowSource(QStringLiteral("Theirs"));
    // Names are matched without regard to case: unfollowing "Theirs" removes the key "theirs", and
    // asking for "THEIRS" finds nothing.
    EXPECT_FALSE(follows->isFollowing(QStringLiteral("THEIRS")));
    EXPECT_TRUE(follows->dropped().contains("theirs"));
    put(QStringLiteral("follows.json"), followsJSON({{"theirs", checkedState("https://theirs.example/")}}));
    // Loading doesn't consult the dropped keys, so the follow comes back for a while; the save
    // below applies them and takes it out.
    follows->load();
    EXPECT_TRUE(follows->isFollowing(QStringLiteral("theirs")));
    follows->save();
    EXPECT_FALSE(follows->isFollowing(QStringLiteral("theirs")));

    // A section goes with every state reading its feed, under any key.
    follows->setState(QStringLiteral("leaders elsewhere"), [] {
        FollowState s = checkedState("https://paper.example/leaders.xml");
        // Same feed as the section being unfollowed, under a key that can't be derived from the
        // paper's and section's names. Only a comparison of feeds can find it.
        s.feed = QUrl(QStringLiteral("https://paper.example/leaders.xml"));
        return s;
    }());
    follows->save();
    follows->unfollowSection(QStringLiteral("The Paper"), QStringLiteral("Leaders"),
                             QUrl(QStringLiteral("https://paper.example/leaders.xml")));
    EXPECT_FALSE(follows->states().contains("leaders elsewhere"));
    EXPECT_FALSE(follows->states().contains("the paper › leaders"));
    // The key built from the two names is remembered as dropped, so a later save removes the entry
    // if another machine writes it back.
    EXPECT_TRUE(follows->dropped().contains("the paper › leaders"));
}

TEST_F(FollowsState, AFollowBeingSetUpIsNeverWrittenNorTakenFromTheFile)
{
    // An older file's entry without `checked` is not taken, and goes at the next save.
    put(QStringLiteral("follows.json"), R"({"old": {"source": "https://old.example/", "seen": []},
        "kept": {"source": "https://kept.example/", "seen": [], "checked": "2025-03-01T00:00:00Z"}})");
    auto follows = make();
    EXPECT_EQ(follows->states().keys(), QStringList{"kept"});

    FollowState setUp;
    setUp.source = QUrl(QStringLiteral("https://new.example/"));
    follows->setState(QStringLiteral("new"), setUp);
    // Neither entry without `checked` is written: "new" stays in memory only, and "old", which was
    // never taken in, vanishes because the file is rewritten from the merged table.
    follows->save();
    EXPECT_EQ(follows->states().keys(), (QStringList{"kept", "new"}));
    QFile file(dir.filePath("follows.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(parseFollowsJSON(written)->keys(), QStringList{"kept"}) << written.constData();

    // Still in memory after a load, and gone with a quit: a new object has none.
    follows->load();
    EXPECT_TRUE(follows->states().contains("new"));
    EXPECT_EQ(make()->states().keys(), QStringList{"kept"});
}

TEST_F(FollowsState, AnUndecodableFileIsKeptAsideBeforeItIsWritten)
{
    // Capturing starts before the object is made, so lines logged while the broken files are first
    // read are counted too.
    CapturedLog log;
    put(QStringLiteral("follows.json"), "{ half a file");
    put(QStringLiteral("dismissed.json"), "[\"x\"");
    auto follows = make();
    follows->setState(QStringLiteral("mine"), checkedState("https://mine.example/"));
    follows->save();
    // Dismissing writes dismissed.json at once, so its unreadable content has to be set aside
    // here, without any call to save().
    follows->dismiss(QUrl(QStringLiteral("https://a.example/1")));

    QFile keptFollows(dir.filePath("follows.unreadable.json"));
    ASSERT_TRUE(keptFollows.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFollows.readAll(), "{ half a file");
    QFile keptDismissed(dir.filePath("dismissed.unreadable.json"));
    ASSERT_TRUE(keptDismissed.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptDismissed.readAll(), "[\"x\"");
    EXPECT_EQ(log.lines("follows").size(), 2) << log.lines().join('\n').toStdString();

    // Broken again: a second copy, never replacing the first.
    put(QStringLiteral("follows.json"), "broken twice");
    // Memory still holds "mine", and the save writes it over the broken text once that has been
    // copied aside. The new object at the end reads it back.
    follows->save();
    EXPECT_TRUE(QFile::exists(dir.filePath("follows.unreadable-2.json")));
    // The first readAll left the position at the end of the file, so a second read without the
    // seek would return nothing.
    keptFollows.seek(0);
    EXPECT_EQ(keptFollows.readAll(), "{ half a file");
    EXPECT_EQ(make()->states().keys(), QStringList{"mine"});
}

TEST_F(FollowsState, DismissedKeepsTheNewest400InTheFile)
{
    QStringList keys;
    for (int i = 0; i < 400; ++i)
        keys << QStringLiteral("https://a.example/%1").arg(i);
    // Exactly 400 keys, oldest first, fill the file to its limit, so one more has to push one out.
    put(QStringLiteral("dismissed.json"), QJsonDocument(QJsonArray::fromStringList(keys)).toJson());
    auto follows = make();
    QSignalSpy changed(follows.get(), &Follows::changed);
    follows->dismiss(QUrl(QStringLiteral("https://a.example/400")));
    // The same key in another spelling adds nothing new.
    follows->dismiss(QUrl(QStringLiteral("HTTPS://www.a.example/400/?x=1#top")));
    EXPECT_EQ(follows->dismissed().size(), 401);
    EXPECT_EQ(changed.count(), 2);

    QFile file(dir.filePath("dismissed.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QStringList> written = parseDismissedList(file.readAll());
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 400);
    // The limit is applied on writing and cuts from the front: key 0 is gone and key 400 comes
    // last.
    EXPECT_EQ(written->first(), "https://a.example/1");
    EXPECT_EQ(written->last(), "https://a.example/400");

    follows->load();
    // Until now memory kept all 401. Loading replaces the set with the file's list, so the oldest
    // key is forgotten here as well.
    EXPECT_EQ(follows->dismissed().size(), 400);
    EXPECT_EQ(follows->dismissedOrder(), *written);
}

} // namespace
} // namespace quillmar
