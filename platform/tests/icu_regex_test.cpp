#include "platform/icu_regex.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace quillmar;

TEST(IcuRegex, TemplatesFollowTheEngineConventions)
{
    struct Case { const char* pattern; const char* replacement; const char* input; const char* expected; };
    const Case cases[] = {
        {"(a)(b)", "$2$1", "xaby", "xbay"},
        {"(a)|(b)", "[$2]", "ab", "[][b]"},           // a group that took no part is empty
        {"(a)", "\\$1", "a", "$1"},                   // a backslash makes the dollar literal
        {"(\\d+)", "$", "5", "$"},                    // a dollar with no digit is a plain dollar
        {"(\\d+)", "$ $1", "5", "$ 5"},
        {"(\\d+)", "$1x$", "5", "5x$"},
        {"(a)", "$12", "a", "a2"},                    // digits join the number only while it names a group
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11", "abcdefghijk", "k"},
        {"(a)", "$0!", "a", "a!"},
        {"(a)", "\\\\", "a", "\\"},
        {"a", "b", "", ""},
    };
    for (const Case& c : cases) {
        const IcuRegex regex(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(regex.isValid()) << c.pattern;
        const auto result = regex.replaceAll(QString::fromUtf8(c.input), IcuTemplate(QString::fromUtf8(c.replacement)));
        ASSERT_TRUE(result.ok()) << c.pattern;
        EXPECT_EQ(result.value(), QString::fromUtf8(c.expected)) << c.pattern << " / " << c.replacement;
    }
}

TEST(IcuRegex, LiteralTemplateInsertsItsTextExactly)
{
    const IcuRegex regex(QStringLiteral("x"));
    const auto result = regex.replaceAll(QStringLiteral("axb"), IcuTemplate::literal(QStringLiteral("$1\\n")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), QStringLiteral("a$1\\nb"));
}

TEST(IcuRegex, CallbackReplacesOrDeclinesEachMatch)
{
    const IcuRegex regex(QStringLiteral("(\\d+)-(\\d+)"));
    const auto result = regex.replaceAll(QStringLiteral("1-2, 5-3 and 7-9"), [](const IcuMatch& m) -> std::optional<QString> {
        if (m.group(2).toInt() < m.group(1).toInt())
            return std::nullopt;
        const QStringList groups = m.groups();
        return groups[1] + QStringLiteral(" to ") + groups[2];
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), QStringLiteral("1 to 2, 5-3 and 7 to 9"));
}

TEST(IcuRegex, OffsetsCountUtf16UnitsAcrossAstralCharacters)
{
    // An emoji takes two UTF-16 units; matches after it must still land on
    // the right characters of the QString.
    const IcuRegex emoji(QStringLiteral("[\\x{1F300}-\\x{1FAFF}]"));
    const auto cleaned = emoji.replaceAll(QString::fromUtf8("a \xF0\x9F\x98\x80 b \xF0\x9F\x8E\x89"), IcuTemplate());
    ASSERT_TRUE(cleaned.ok());
    EXPECT_EQ(cleaned.value(), QStringLiteral("a  b "));

    const IcuRegex word(QStringLiteral("\\b(\\w+)\\b"));
    const auto found = word.findAll(QString::fromUtf8("\xF0\x9F\x98\x80 caf\xC3\xA9 ok"));
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.value().size(), 2u);
    EXPECT_EQ(found.value()[0].group(1), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(found.value()[1].start(), 8);
}

TEST(IcuRegex, CaseFlagAndLookBehindsOfAnyLength)
{
    const IcuRegex insensitive(QStringLiteral("\\bam\\b"), IcuRegex::Case::Insensitive);
    EXPECT_EQ(orUnchanged(insensitive.replaceAll(QStringLiteral("5 AM, 6 am"), IcuTemplate(QStringLiteral("x"))), {}),
              QStringLiteral("5 x, 6 x"));
    const IcuRegex sensitive(QStringLiteral("\\bam\\b"));
    EXPECT_EQ(orUnchanged(sensitive.replaceAll(QStringLiteral("5 AM, 6 am"), IcuTemplate(QStringLiteral("x"))), {}),
              QStringLiteral("5 AM, 6 x"));
    // A look-behind of varying length, which PCRE2 refuses.
    const IcuRegex hours(QStringLiteral("hrs?\\b(?<=\\d\\s?hrs?)"));
    EXPECT_EQ(orUnchanged(hours.replaceAll(QStringLiteral("5 hrs, 6hr, hrs"), IcuTemplate(QStringLiteral("h"))), {}),
              QStringLiteral("5 h, 6h, hrs"));
}

TEST(IcuRegex, InvalidPatternReportsAndLeavesTextAlone)
{
    const IcuRegex broken(QStringLiteral("(unclosed"));
    EXPECT_FALSE(broken.isValid());
    const auto result = broken.replaceAll(QStringLiteral("unclosed"), IcuTemplate(QStringLiteral("x")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, IcuRegexError::Code::InvalidPattern);
    EXPECT_EQ(orUnchanged(result, QStringLiteral("unclosed")), QStringLiteral("unclosed"));
}

TEST(IcuRegex, EscapedTextMatchesItself)
{
    const QString key = QStringLiteral("a.b*c (d) [e] $f ^g \\h |i {2} +?");
    const IcuRegex regex(IcuRegex::escape(key));
    ASSERT_TRUE(regex.isValid()) << regex.errorText().toStdString();
    EXPECT_TRUE(regex.contains(QStringLiteral("x ") + key + QStringLiteral(" y")).value());
    EXPECT_FALSE(regex.contains(QStringLiteral("aXb*c (d) [e] $f ^g \\h |i {2} +?")).value());
}

TEST(IcuRegex, CraftedBacktrackingHitsTheLimitAndKeepsTheText)
{
    // "\S+@\S+\.\S+" over one long word full of "@" and no dot backtracks
    // cubically: unbounded it runs for minutes.
    QString crafted;
    for (int i = 0; i < 20000; ++i)
        crafted += QStringLiteral("a@");
    const IcuRegex mail(QStringLiteral("\\S+@\\S+\\.\\S+"));
    const auto result = mail.replaceAll(crafted, IcuTemplate());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, IcuRegexError::Code::TimedOut);
    EXPECT_EQ(orUnchanged(result, crafted), crafted);

    // The same matcher serves the next, ordinary pass normally.
    EXPECT_EQ(orUnchanged(mail.replaceAll(QStringLiteral("write to a@b.org now"), IcuTemplate()), {}),
              QStringLiteral("write to  now"));
}

TEST(IcuRegex, SharedPatternOnSeveralThreadsAtOnce)
{
    const IcuRegex range(QStringLiteral("\\b(\\d{1,4})\\s?[–-]\\s?(\\d{1,4})\\b"));
    const IcuTemplate to(QStringLiteral("$1 to $2"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Each thread also makes and drops patterns of its own, so its
            // matcher cache is swept while the shared one stays in use.
            for (int i = 0; i < 400; ++i) {
                const QString input = QStringLiteral("pages %1-%2 of the book").arg(t).arg(i);
                const QString expected = QStringLiteral("pages %1 to %2 of the book").arg(t).arg(i);
                if (orUnchanged(range.replaceAll(input, to), {}) != expected)
                    ++wrong;
                const IcuRegex local(QStringLiteral("book%1").arg(i));
                if (!local.contains(QStringLiteral("a book%1").arg(i)).value())
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(IcuRegex, AThreadKeepsMatchersOnlyForPatternsInUse)
{
    // A thread that makes and drops many patterns (a pronunciation list
    // read again, rules built per call) must not keep a matcher, or a slot,
    // for each of them.
    const IcuRegex kept(QStringLiteral("kept"));
    qsizetype most = 0;
    bool keptWorks = false;
    std::thread worker([&] {
        EXPECT_TRUE(kept.contains(QStringLiteral("kept here")).value());
        for (int i = 0; i < 5000; ++i) {
            const IcuRegex shortLived(QStringLiteral("word%1").arg(i));
            EXPECT_TRUE(shortLived.contains(QStringLiteral("a word%1").arg(i)).value());
            most = std::max(most, detail::threadMatcherCount());
        }
        keptWorks = kept.contains(QStringLiteral("still kept")).value();
    });
    worker.join();
    EXPECT_LE(most, 257);
    EXPECT_TRUE(keptWorks);
}
