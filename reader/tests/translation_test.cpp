#include "reader/translation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

const QStringList installed{QStringLiteral("eng-spa"), QStringLiteral("spa-eng"), QStringLiteral("en-gl"),
                            QStringLiteral("eng-spa-tagger")};

// An engine that answers only when told to, and counts its stops.
class FakeEngine final : public TranslationEngine {
public:
    QStringList modes = installed;
    QList<QPair<QString, QString>> started;
    std::function<void(std::optional<QString>)> running;
    int stops = 0;
    int listings = 0;

    void listModes(std::function<void(QStringList)> done) override
    {
        ++listings;
        done(modes);
    }
    void start(const QString& mode, const QString& text, std::function<void(std::optional<QString>)> done) override
    {
        started.append({mode, text});
        running = std::move(done);
    }
    void stop() override
    {
        ++stops;
        running = nullptr;
    }
};

} // namespace

TEST(Translation, SourceTargetAndMode)
{
    struct Case {
        const char* lang;
        const char* translateInto;
        const char* user;
        const char* source;
        const char* target;
        std::optional<const char*> mode;
    };
    const Case cases[] = {
        // British English into the chosen Spanish.
        {"en-GB", "es", "en", "en", "es", "eng-spa"},
        // Foreign text comes into the user's language; a region is ignored.
        {"es-MX", "es", "en", "es", "en", "spa-eng"},
        {"es", "", "en", "es", "en", "spa-eng"},
        // Three letters in, two-letter mode out.
        {"eng", "gl", "en", "eng", "gl", "en-gl"},
        // French has no installed pair.
        {"fr", "es", "en", "fr", "en", std::nullopt},
        // No source: the engine cannot guess it.
        {"", "es", "en", "", "en", std::nullopt},
        // Same language on both sides.
        {"en", "", "en", "en", "en", std::nullopt},
        // A tag outside our table never becomes a mode.
        {"x;rm", "", "en", "x;rm", "en", std::nullopt},
    };
    for (const Case& c : cases) {
        const TranslationPlan plan = translationPlan(QString::fromUtf8(c.lang), QString::fromUtf8(c.translateInto),
                                                     QString::fromUtf8(c.user), installed);
        EXPECT_EQ(plan.source, QString::fromUtf8(c.source)) << c.lang;
        EXPECT_EQ(plan.target, QString::fromUtf8(c.target)) << c.lang;
        EXPECT_EQ(plan.mode, c.mode ? std::optional<QString>(QString::fromUtf8(*c.mode)) : std::nullopt) << c.lang;
    }
    EXPECT_EQ(parseApertiumModes(" eng-spa\nspa-eng \n\n"), (QStringList{"eng-spa", "spa-eng"}));
    EXPECT_EQ(translationReply(std::nullopt), QStringLiteral("{\"text\":\"\"}"));
    EXPECT_EQ(translationReply(QStringLiteral("\"hola\"")), QStringLiteral("{\"text\":\"\\\"hola\\\"\"}"));
}

TEST(Translator, RepliesOnceAndANewerRequestWins)
{
    FakeEngine engine;
    Translator translator(engine);
    QSignalSpy replies(&translator, &Translator::replied);
    const QString en = QStringLiteral("en");

    // Nothing to translate: no reply at all.
    translator.request(QString(), QStringLiteral("es"), {}, en);
    EXPECT_EQ(replies.size(), 0);

    translator.request(QStringLiteral("uno"), QStringLiteral("es"), {}, en);
    translator.request(QStringLiteral("dos"), QStringLiteral("es"), {}, en);
    EXPECT_EQ(engine.listings, 1);
    ASSERT_EQ(engine.started.size(), 2);
    EXPECT_EQ(engine.stops, 1);
    engine.running(QStringLiteral("two"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0][0].toString(), QStringLiteral("spa-eng"));
    EXPECT_EQ(replies[0][1].toString(), QStringLiteral("{\"text\":\"two\"}"));

    // No pair and a passage over the limit fail at once, the engine untouched.
    translator.request(QStringLiteral("bonjour"), QStringLiteral("fr"), {}, en);
    translator.request(QString(translationCharacterLimit + 1, QLatin1Char('a')), QStringLiteral("es"), {}, en);
    EXPECT_EQ(engine.started.size(), 2);
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[1][1].toString(), QStringLiteral("{\"text\":\"\"}"));
    // The long passage is told why.
    EXPECT_EQ(replies[2][1].toString(),
              QStringLiteral("{\"note\":\"This passage is too long to translate. Select a shorter part of it.\",\"text\":\"\"}"));
}

TEST(Translator, AnEngineThatNeverAnswersIsStoppedAtTheLimit)
{
    FakeEngine engine;
    Translator translator(engine);
    translator.setLimit(20);
    QSignalSpy replies(&translator, &Translator::replied);
    translator.request(QStringLiteral("hola"), QStringLiteral("es"), {}, QStringLiteral("en"));
    ASSERT_TRUE(replies.wait(5000));
    EXPECT_EQ(replies[0][1].toString(), QStringLiteral("{\"text\":\"\"}"));
    EXPECT_EQ(engine.stops, 1);
}

// The engine's program is a shell pipeline: stopping must end its children
// too, not only the shell.
TEST(ApertiumEngine, StoppingEndsTheWholeProcessGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    const QString program = dir.filePath(QStringLiteral("fake-apertium"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ncat > /dev/null\nsleep 600 &\necho $! > '%1'\nwait\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ApertiumEngine engine(program);
    int answers = 0;
    engine.start(QStringLiteral("spa-eng"), QStringLiteral("hola"), [&](std::optional<QString>) { ++answers; });
    QDeadlineTimer deadline(10000);
    qint64 child = 0;
    while (!deadline.hasExpired()) {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly) && (child = file.readAll().trimmed().toLongLong()) > 0)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_GT(child, 0);
    engine.stop();
    deadline.setRemainingTime(10000);
    // The killed child lingers as a zombie of the shell's until reaped; a
    // process that is gone or a zombie no longer runs.
    const auto running = [child] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        return !stat.readAll().contains(") Z ");
    };
    while (running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(running());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}
