// The audio maker against the real reader page, kept off screen, with the
// fake voice: the page's blocks become the file's pieces and times.
#include "listening/audio_maker.h"
#include "listening/tests/support/voice_fixtures.h"
#include "listening/views/speakable_page.h"
#include "platform/notification_center.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::waitUntil;

Article article(const QString& id, const QString& title, const QString& markdown)
{
    Article a;
    a.id = id;
    a.title = title;
    a.body = markdown;
    return a;
}

// A file that cannot be opened reads as empty bytes, so times() gives an empty array for a missing
// times file and a size check fails plainly there.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture wires one maker to a fake voice and real pages. Each test enqueues articles, turns
// the event loop until enough jobs have ended, then looks at the Audio folder, the ended and made
// lists and the page count.
class AudioMakerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        maker.setVoice(fake.voice.get());
        // The count goes up before makePage runs, so a test's own makePage sees 1 on its first
        // call. With makePage left unset the real reader page is used.
        maker.setSourceMaker([this]() -> std::unique_ptr<SpeakableSource> {
            ++pagesMade;
            return makePage ? makePage() : std::make_unique<SpeakablePage>();
        });
        // This signal also comes for jobs that made no file, while the notification below comes
        // for finished files. Comparing the two lists shows which jobs gave nothing.
        QObject::connect(&maker, &AudioMaker::jobEnded, [this](const QString& id) { ended << id; });
        NotificationCenter::shared().observe(QStringLiteral("quillmar.audioMade"), &maker,
                                             [this](const QVariant& id, const QVariantMap&) { made << id.toString(); });
        library = fake.folder.path() + QStringLiteral("/library");
    }
    QString audio(const QString& name) const { return library + QStringLiteral("/Audio/") + name; }
    QStringList audioFiles() const
    {
        // Hidden files are listed too, so a leftover dot file in the folder would break the exact
        // comparisons.
        QStringList files = QDir(library + QStringLiteral("/Audio")).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }
    QJsonArray times(const QString& id) const
    {
        return QJsonDocument::fromJson(contentsOf(audio(id + QStringLiteral(".json")))).array();
    }
    QStringList spoken() const
    {
        QStringList texts;
        for (const auto& call : fake.engine->calls())
            texts << call.text;
        return texts;
    }

    // The maker gets a bare pointer to the fake's voice. Declared after the fake, it is destroyed
    // before it.
    testing::FakeVoice fake;
    AudioMaker maker;
    std::function<std::unique_ptr<SpeakableSource>()> makePage;
    int pagesMade = 0;
    QStringList ended, made;
    QString library;
};

TEST_F(AudioMakerPage, ArticlesAreMadeInOrderFromThePagesBlocksAndAMakeAgainReplacesBothFiles)
{
    maker.enqueue(article("a", "Harbour Walls", "The wall went up in a winter.\n\nNobody had seen the sea."), library);
    maker.enqueue(article("b", "Second", "## Tides\n\nThe tide came in twice a day."), library);
    // Article b is still waiting and a is already being made, so both repeated requests are
    // dropped. That is why the wait below counts three ended jobs out of five calls.
    maker.enqueue(article("b", "Second", "Asked twice while waiting."), library);
    maker.enqueue(article("a", "Harbour Walls", "Asked again while being made."), library);
    maker.enqueue(article("c", "Third", "- one item\n- another item"), library);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }, 60000)) << ended.join(u' ').toStdString();
    EXPECT_EQ(ended, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(made, ended);
    // One page serves all three articles; a page is replaced only in the test where it fails to
    // get ready.
    EXPECT_EQ(pagesMade, 1);
    EXPECT_EQ(audioFiles(), (QStringList{"a.json", "a.m4a", "b.json", "b.m4a", "c.json", "c.m4a"}));
    // One time per speakable block: the title, then the body's blocks.
    EXPECT_EQ(times("a").size(), 3);
    EXPECT_EQ(times("b").size(), 3);
    // The title and the two list items, each item being a block of its own.
    EXPECT_EQ(times("c").size(), 3);
    EXPECT_EQ(times("a")[0].toDouble(), 0.0);
    // The title starts at 0 and is followed by a pause of 0.9 s, so the next block has to start
    // later than that, whatever the title's own length.
    EXPECT_GT(times("a")[1].toDouble(), 0.9);
    // The texts of the first articles, not those asked for again.
    const QStringList texts = spoken();
    EXPECT_TRUE(texts.contains("Nobody had seen the sea.")) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains("Tides")) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.join(u' ').contains("twice while")) << texts.join(u'|').toStdString();

    // Both files are kept as bytes before the second make, because the same names are written
    // again and only the contents can show the replacement.
    const QByteArray sound = contentsOf(audio("a.m4a"));
    const QByteArray oldTimes = contentsOf(audio("a.json"));
    // The job for a has ended by now, so the same id is accepted again, unlike the repeated
    // requests above.
    maker.enqueue(article("a", "Harbour Walls", "A shorter wall."), library);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 4; }, 60000));
    EXPECT_EQ(made.size(), 4);
    EXPECT_NE(contentsOf(audio("a.m4a")), sound);
    EXPECT_NE(contentsOf(audio("a.json")), oldTimes);
    // The title and one paragraph are left, so the old three times must be gone.
    EXPECT_EQ(times("a").size(), 2);
    EXPECT_EQ(audioFiles(), (QStringList{"a.json", "a.m4a", "b.json", "b.m4a", "c.json", "c.m4a"}));
}

TEST_F(AudioMakerPage, AnArticleWithoutBlocksGetsNothingAndTheNextIsMade)
{
    // With neither title nor body there are no blocks. The job still ends, which lets the queue go
    // on, but it announces nothing and leaves no file.
    maker.enqueue(article("empty", "", ""), library);
    maker.enqueue(article("next", "Next", "Words to say."), library);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 60000));
    EXPECT_EQ(made, QStringList{"next"});
    EXPECT_EQ(audioFiles(), (QStringList{"next.json", "next.m4a"}));
}

TEST_F(AudioMakerPage, APageThatNeverGetsReadyFailsItsJobAndIsMadeAgainForTheNext)
{
    // A page without the reader's scripts never says "ready".
    QTemporaryDir silent;
    QDir().mkpath(silent.path() + QStringLiteral("/web"));
    QFile page(silent.path() + QStringLiteral("/web/reader.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><p>Nothing here speaks.</p>");
    page.close();
    // The first call sees pagesMade at 1 and builds the silent page; the second sees 2 and builds
    // a real one.
    makePage = [&]() -> std::unique_ptr<SpeakableSource> {
        if (pagesMade > 1)
            return std::make_unique<SpeakablePage>();
        // The page takes its address from the resource folder as it is made.
        const QByteArray real = qgetenv("QUILLMAR_RESOURCE_DIR");
        qputenv("QUILLMAR_RESOURCE_DIR", QFile::encodeName(silent.path()));
        auto made = std::make_unique<SpeakablePage>(500);
        // The folder is put back straight after the page is constructed, so the page made for the
        // second article finds the real reader.
        qputenv("QUILLMAR_RESOURCE_DIR", real);
        return made;
    };
    maker.enqueue(article("first", "First", "Never heard."), library);
    maker.enqueue(article("second", "Second", "Heard after all."), library);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 60000));
    // The page that failed is not used again: two articles need two pages here, where three shared
    // one in the first test.
    EXPECT_EQ(pagesMade, 2);
    EXPECT_EQ(made, QStringList{"second"});
    EXPECT_EQ(audioFiles(), (QStringList{"second.json", "second.m4a"}));
}

} // namespace
} // namespace quillmar
