/*
 * Runs the audio maker with a fake voice and a table of blocks, and checks the order of its jobs
 * and the files they leave. The fixture logs the ids asked of the source, the titles shown, the
 * jobs ended and the ids announced as made; comparing these lists tells skipped, speechless and
 * finished jobs apart. Jobs end asynchronously, so the tests wait for the number of ended jobs
 * before they look at files. The last test needs no job and looks at the object and script built
 * from an article.
 */
#include "listening/audio_maker.h"
#include "listening/tests/support/voice_fixtures.h"
#include "platform/notification_center.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::waitUntil;

// Answers each article's blocks from a table; "" for an article without any.
class TableSource final : public SpeakableSource {
public:
    // Holds pointers to the fixture's table and log, so a test can change the blocks after the
    // source maker is set, and the log carries on when another source is made.
    explicit TableSource(QHash<QString, QStringList>* blocks, QStringList* asked) : m_blocks(blocks), m_asked(asked) {}
    // Taking the article by value gives the coroutine its own copy. The answer comes without
    // waiting on anything.
    QCoro::Task<QStringList> blocksOf(Article article) override
    {
        m_asked->append(article.id);
        // An id missing from the table gives an empty list, which is how a test gets an article
        // without blocks.
        co_return m_blocks->value(article.id);
    }
    bool usable() const override { return true; }

private:
    QHash<QString, QStringList>* m_blocks;
    QStringList* m_asked;
};

Article article(const QString& id, const QString& title)
{
    Article a;
    a.id = id;
    a.title = title;
    a.body = QStringLiteral("Body.");
    return a;
}

class AudioMaking : public ::testing::Test {
protected:
    void SetUp() override
    {
        maker.setVoice(fake.voice.get());
        maker.setSourceMaker([this] { return std::make_unique<TableSource>(&blocks, &asked); });
        // The dash stands for no job, so the moment the queue runs dry appears in the list as
        // well.
        QObject::connect(&maker, &AudioMaker::changed, [this] { shown << maker.making().value_or(QStringLiteral("-")); });
        QObject::connect(&maker, &AudioMaker::jobEnded, [this](const QString& id) { ended << id; });
        NotificationCenter::shared().observe(QStringLiteral("quillmar.audioMade"), &maker,
                                             [this](const QVariant& id, const QVariantMap&) { made << id.toString(); });
        library = fake.folder.path() + QStringLiteral("/library");
    }
    QString audio(const QString& name) const { return library + QStringLiteral("/Audio/") + name; }

    testing::FakeVoice fake;
    AudioMaker maker;
    QHash<QString, QStringList> blocks;
    QStringList asked, shown, ended, made;
    QString library;
};

TEST_F(AudioMaking, JobsRunOneAtATimeInOrderAndLeaveTheirFiles)
{
    blocks[QStringLiteral("a")] = {QStringLiteral("First"), QStringLiteral("It begins here.")};
    blocks[QStringLiteral("b")] = {QStringLiteral("Second"), QStringLiteral("It goes on.")};
    blocks[QStringLiteral("c")] = {QStringLiteral("Third"), QStringLiteral("It ends.")};
    maker.enqueue(article(QStringLiteral("a"), QStringLiteral("First")), library);
    maker.enqueue(article(QStringLiteral("b"), QStringLiteral("Second")), library);
    maker.enqueue(article(QStringLiteral("b"), QStringLiteral("Second")), library);      // waiting already
    maker.enqueue(article(QStringLiteral("a"), QStringLiteral("Other title")), library); // being made
    maker.enqueue(article(QStringLiteral("c"), QStringLiteral("First")), library);       // same title, other id
    // Five calls make three jobs: the second `b` is already waiting and the second `a` already
    // under way. `c` shares its title with `a` but is made all the same, because ids decide.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(made, asked);
    // No dash stands between the titles, so one job must follow another without an idle state
    // being announced. "Other title" is absent because the repeated call did not touch the running
    // job.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("First"),
                                  QStringLiteral("-")}));
    EXPECT_FALSE(maker.making());
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_TRUE(QFile::exists(audio(QStringLiteral("%1.m4a").arg(id)))) << id;
        EXPECT_FALSE(QFile::exists(audio(QStringLiteral("%1.m4a.part").arg(id)))) << id;
        QFile times(audio(QStringLiteral("%1.json").arg(id)));
        ASSERT_TRUE(times.open(QIODevice::ReadOnly)) << id;
        const QJsonArray array = QJsonDocument::fromJson(times.readAll()).array();
        // One start time for each block: the first at 0, the second only after the first has been
        // spoken.
        ASSERT_EQ(array.size(), 2) << id;
        EXPECT_EQ(array[0].toDouble(), 0.0);
        EXPECT_GT(array[1].toDouble(), 0.9);
    }

    // A second make replaces both files and tells again.
    const QByteArray before = [&] {
        QFile f(audio(QStringLiteral("a.m4a")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The text has to differ: the same blocks could give the same bytes, and the comparison could
    // not show that the file was replaced.
    blocks[QStringLiteral("a")] = {QStringLiteral("First"), QStringLiteral("It begins somewhere else entirely now.")};
    maker.enqueue(article(QStringLiteral("a"), QStringLiteral("First")), library);
    // The logs run on from the first three jobs, so this one is the fourth.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 4; }));
    EXPECT_EQ(made.size(), 4);
    QFile after(audio(QStringLiteral("a.m4a")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_NE(after.readAll(), before);
    EXPECT_FALSE(QFile::exists(audio(QStringLiteral("a.m4a.part"))));
}

TEST_F(AudioMaking, ArticlesWithoutSpeechGetNoFilesAndTheQueueGoesOn)
{
    // Two ways to have no speech: `silent` has a block whose only character is an emoji, which is
    // not spoken, while `empty` is not in the table at all. Both jobs must still end, or the third
    // would never start.
    blocks[QStringLiteral("silent")] = {QStringLiteral("🙂")};
    blocks[QStringLiteral("spoken")] = {QStringLiteral("Words"), QStringLiteral("Said aloud.")};
    maker.enqueue(article(QStringLiteral("empty"), QStringLiteral("No blocks")), library);
    maker.enqueue(article(QStringLiteral("silent"), QStringLiteral("No speech")), library);
    maker.enqueue(article(QStringLiteral("spoken"), QStringLiteral("Speech")), library);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }));
    EXPECT_EQ(made, QStringList{QStringLiteral("spoken")});
    // Lists the whole folder, so a partial file or anything left by the two speechless articles
    // would fail the comparison too.
    QStringList files = QDir(library + QStringLiteral("/Audio")).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("spoken.json"), QStringLiteral("spoken.m4a")}));
}

TEST_F(AudioMaking, TheArticleObjectCarriesOnlyWhatTheArticleHas)
{
    Article a = article(QStringLiteral("x"), QStringLiteral("T"));
    // `site` is set to an empty string and `byline` is never set: the first must appear in the
    // object, the second must be left out.
    a.site = QString();
    a.lang = QStringLiteral("en");
    const QJsonObject object = speakableArticleObject(a);
    EXPECT_EQ(object.value(QStringLiteral("site")), QJsonValue(QString()));
    EXPECT_FALSE(object.contains(QStringLiteral("byline")));
    // The article's `body` goes under the key "markdown", and "read" is written as false although
    // the test never sets it.
    EXPECT_EQ(object.value(QStringLiteral("markdown")).toString(), QStringLiteral("Body."));
    EXPECT_EQ(object.value(QStringLiteral("read")), QJsonValue(false));
    // Only the two ends are compared, as the object between them is checked above. The article is
    // shown first, and the call for its speakable blocks comes last.
    EXPECT_TRUE(speakableScript(a).startsWith(QStringLiteral("vorrel.show({")));
    EXPECT_TRUE(speakableScript(a).endsWith(QStringLiteral("}); vorrel.speakable()")));
}

} // namespace
} // namespace quillmar
