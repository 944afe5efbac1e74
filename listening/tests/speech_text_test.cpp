// The whole speech-text pipeline on the worked examples, grouped by rule
// family, each read in both regions where the region matters.
#include "listening/speech_pass.h"
#include "listening/speech_pronunciations.h"
#include "listening/speech_text.h"
#include "platform/testing/corpora.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// The unnamed namespace keeps this type apart from the struct of the same name in the number
// tests, so the two cannot clash if they are linked into one program.
struct Case {
    const char* input;
    const char* expected;
    const char* expectedInUS = nullptr; // when the American reading differs
};

// Shared by the whole file and passed by address. It is const, so the threads in the concurrency
// test can all read it.
const PronunciationRules noRules;

QString speak(const char* input, bool us)
{
    return normalizeForSpeech(QString::fromUtf8(input), SpeechInputs{us, &noRules});
}

// Reads each row in both regions; a null American string means that the British answer must hold
// there too.
void expectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(speak(c.input, false), QString::fromUtf8(c.expected)) << "British: " << c.input;
        const char* american = c.expectedInUS ? c.expectedInUS : c.expected;
        EXPECT_EQ(speak(c.input, true), QString::fromUtf8(american)) << "American: " << c.input;
    }
}

} // namespace

TEST(SpeechText, CleaningTakesOutWhatShouldNotBeHeard)
{
    // A credit that fills the block leaves an empty string, one in parentheses goes with its
    // parentheses, and one at the end goes with its slash or bar. A web address takes the full
    // stop after it along, but not a closing parenthesis. The "Stra…e" literals are split before
    // the "e" because a hex escape takes in every hex digit that follows it, and "e" is one.
    expectAll({
        {"Reading", "Reeding"},
        {"  Reading  ", "Reeding"},
        {"Reading list", "Reeding list"},
        {"READING LIST", "Reeding LIST"},
        {"Reading the news", "Reading the news"},
        {"Photo by Jane Doe", ""},
        {"Credit: Jane Doe", ""},
        {"PHOTOGRAPH BY JANE DOE", ""},
        {"Stra\xC3\x9F" "e (PHOTO: Jane Doe)", "Stra\xC3\x9F" "e"},
        {"The mayor (Photo: Jane Doe) spoke.", "The mayor spoke."},
        {"The mayor spoke / Getty Images", "The mayor spoke"},
        {"The mayor spoke | Reuters", "The mayor spoke"},
        {"The mayor spoke AP Photo", "The mayor spoke"},
        {"See https://example.com/a. Then go.", "See Then go."},
        {"Read it at www.example.com", "Read it at"},
        {"(see https://example.com/x)", "(see )"},
        {"Mail me at jane@example.org now", "Mail me at now"},
        {"A claim[12] and x^3 with y² and z† here", "A claim and x with y and z here"},
        {"It was bad [sic] really", "It was bad really"},
        {"**bold** and _under_ and `code` and #1", "bold and under and code and 1"},
        {"“Quote” and \"straight\" and «guillemets»", "Quote and straight and guillemets"},
        {"don't 'quoted' James' car", "don't quoted James car"},
        {"Fine© work™ • done ✓", "Fine work done"},
        {"Party \xF0\x9F\x8E\x89 time \xE2\x9D\xA4\xEF\xB8\x8F and \xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", "Party time and"},
        {"", ""},
        {"https://example.com/only", ""},
    });
}

TEST(SpeechText, AgencyCreditMustBeAWordOfItsOwn)
{
    // Without a word boundary the credit rule ate the end of words in
    // capitals: "ASAP" lost its "AP", "NAPA" its "PA".
    expectAll({
        {"Respond ASAP", "Respond ASAP"},
        {"Wine from NAPA", "Wine from NAPA"},
        {"Storm damage/AFP", "Storm damage"},
    });
}

TEST(SpeechText, DomainNamesAreReadWithDots)
{
    // A name is read with "dot" only in small letters and with an ending the rule accepts, so
    // "Example.com" and "file.txt" stay. Before a path the dots stay as well, and the slash is
    // read by the general "or" rule.
    expectAll({
        {"Visit example.co.uk today", "Visit example dot co dot uk today"},
        {"on substack.com and my-site.blog.", "on substack dot com and my-site dot blog."},
        {"Example.com stays capitalised", "Example.com stays capitalised"},
        {"see example.com/path", "see example.com or path"},
        {"file.txt is not a site", "file.txt is not a site"},
    });
}

TEST(SpeechText, TidyingDashesEllipsesSlashesAndSpaces)
{
    // A hyphen becomes a pause only with spaces around it, so "well-known" is untouched. The long
    // dashes count without spaces too when they stand between words; between rising numbers they
    // make a range instead.
    expectAll({
        {"word — word", "word; word"},
        {"word–word", "word; word"},
        {"word - word", "word; word"},
        {"a well-known case", "a well-known case"},
        {"Wait...", "Wait."},
        {"Wait…", "Wait."},
        {"yes/no", "yes or no"},
        {"a , b .", "a, b."},
        {"too    many   spaces", "too many spaces"},
    });
}

TEST(SpeechText, RemovedMaterialLeavesNothingToSay)
{
    // What is left must be a truly empty string, with no spaces remaining from the removed parts.
    expectAll({
        {"   ", ""},
        {"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", ""},
        {"Source: Reuters", ""},
    });
}

TEST(SpeechText, StagesRunInOrder)
{
    // Pronunciations first (so a respelling is then cleaned like any text),
    // numbers before abbreviations (so "No. 5" keeps its digit), capitals last.
    const PronunciationRules rules({{QStringLiteral("Nvidia"), QStringLiteral("en vidia")}});
    // Holds a pointer to the rules above, which therefore have to outlive every call made with it.
    const SpeechInputs inputs{false, &rules};
    EXPECT_EQ(normalizeForSpeech(QStringLiteral("Nvidia rose 5% to $4.99 on 3/4/2024, says Dr. Lee of the BBC."), inputs),
              QStringLiteral("en vidia rose 5 percent to 4 dollars 99 on 3 April 2024, says Doctor Lee of the B B C."));
}

TEST(SpeechText, CraftedBlockDoesNotStallAndKeepsTheRest)
{
    // One long run of "@" without a dot makes the e-mail rule backtrack for
    // minutes; that rule gives up on this block and every other rule still
    // runs (the money rule, and the one that reads "@" before a letter as "at").
    QString crafted = QStringLiteral("Price £5 today ");
    // Adds 40,000 characters, with no dot anywhere in the run.
    for (int i = 0; i < 20000; ++i)
        crafted += QStringLiteral("a@");
    const QString spoken = normalizeForSpeech(crafted, SpeechInputs{false, &noRules});
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("Price 5 pounds today aat aat "))) << spoken.left(40).toStdString();
    // Each "@" followed by a letter becomes "at" and a space, so "a@a@" gives "aat a@". The last
    // one has no letter after it and stays.
    EXPECT_TRUE(spoken.endsWith(QStringLiteral("aat a@")));
}

// Four threads read three blocks thirty times each, 360 readings in all. They share whatever the
// normaliser keeps between calls, so the test guards that state against use from several threads.
TEST(SpeechText, SeveralThreadsAtOnceGiveTheSameAnswers)
{
    const std::vector<Case> cases = {
        {"Henry VIII paid £5m on 3/4/2024, e.g. to Dr Smith at 5pm.",
         "Henry the eighth paid 5 million pounds on 3 April 2024, for example to Doctor Smith at 5 p.m."},
        {"NASA and the BBC met at 10 Baker St.", "NASA and the B B C met at 10 Baker Street."},
        {"Drive to Mt Fuji (Photo: AP) ~5 km/h", "Drive to Mount Fuji about 5 kilometres an hour"},
    };
    // The workers only count their mistakes, and the one expectation is checked on the main thread
    // after they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so the cases and the counter must stay alive until
        // every thread is joined.
        threads.emplace_back([&] {
            for (int round = 0; round < 30; ++round) {
                for (const Case& c : cases) {
                    if (speak(c.input, false) != QString::fromUtf8(c.expected))
                        ++wrong;
                }
            }
        });
    }
    // Needed before the vector goes out of scope, since destroying a thread that is still joinable
    // ends the program. It also makes sure that the count below is final.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

// The paragraphs, headings and list items of the reference articles of real
// pages, as plain text.
QStringList corpusBlocks()
{
    QStringList blocks;
    const QDir pages(quillmar::testing::corpusFolder(QStringLiteral("readability-test-pages")));
    // The back reference makes the closing tag match the opening one, and the word boundary keeps
    // "<p" from matching "<pre". Matches do not overlap, so a paragraph inside a list item is part
    // of that item's block and is not returned again.
    const QRegularExpression block(QStringLiteral("<(p|h[1-6]|li|blockquote)\\b[^>]*>(.*?)</\\1>"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (const QString& page : pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(pages.filePath(page + QStringLiteral("/expected.html")));
        // A page folder without a readable reference article is passed over; the check on the
        // number of blocks in the test below catches the case where too many are missing.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(file.readAll());
        for (auto it = block.globalMatch(html); it.hasNext();) {
            // Inner tags are removed without putting a space in their place, so a word that is
            // partly bold stays one word.
            QString text = it.next().captured(2).remove(tag).simplified();
            // Only these few entities are decoded. Others stay in the text as written, which does
            // not upset the comparison, because both readings get the same block.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
            if (!text.isEmpty())
                blocks << text;
        }
    }
    return blocks;
}

} // namespace

TEST(SpeechText, PreChecksNeverSkipAPassThatWouldMatch)
{
    // Without the corpus on disk the test returns early and counts as passed, having compared
    // nothing.
    if (!quillmar::testing::haveCorpus(QStringLiteral("readability-test-pages")))
        return;
    // Every block of the reference pages, and every example above, read with
    // and without the pre-checks that skip passes: the answers must agree.
    QStringList blocks = corpusBlocks();
    // Keeps the comparison from passing on next to nothing, for instance when the folder's layout
    // has changed.
    ASSERT_GT(blocks.size(), 1000);
    for (const char* extra : {"Mon 5 Jan. The", "50 m² for £5-10m", "Respond ASAP", "NASA CEOs B2B", "w/milk",
                              "READING LIST", "example.co.uk", "Henry VIII", "5.30pm", "x ≥5 ~5 → 2×3", "Q3 H1 FY24"})
        blocks << QString::fromUtf8(extra);
    // All the readings with pre-checks are made first, because the switch below is not tied to a
    // single call.
    QStringList fast;
    for (const QString& b : blocks)
        fast << normalizeForSpeech(b, SpeechInputs{false, &noRules});
    // The setting outlasts this test unless it is put back. Nothing between here and the call that
    // turns it on again may leave the function, so the loop reports with ADD_FAILURE and not with
    // an ASSERT, which would return.
    speech::detail::setPreChecksEnabled(false);
    int differ = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QString slow = normalizeForSpeech(blocks[i], SpeechInputs{false, &noRules});
        // The counter goes up only when the two readings differ. All differences are counted, but
        // only the first five are printed.
        if (slow != fast[i] && ++differ <= 5)
            ADD_FAILURE() << "block: " << blocks[i].toStdString() << "\n with pre-checks: " << fast[i].toStdString()
                          << "\n without: " << slow.toStdString();
    }
    speech::detail::setPreChecksEnabled(true);
    EXPECT_EQ(differ, 0);
}

TEST(SpeechText, TransformPassByPatternTextCompilesItOnce)
{
    const QString pattern = QStringLiteral("\\b(\\d+) apples\\b");
    // Group 0 is the whole match and group 1 the number. Returning no value leaves the match as it
    // was, so "0 apples" stays. The optional is spelled out because nullopt and a plain string
    // have no common type for the conditional.
    auto pears = [](const QStringList& groups) -> std::optional<QString> {
        return groups[1] == u"0" ? std::nullopt : std::optional<QString>(groups[1] + QStringLiteral(" pears"));
    };
    EXPECT_EQ(replaceMatches(pattern, QStringLiteral("3 apples, 0 apples"), pears), QStringLiteral("3 pears, 0 apples"));
    // Taken after the first call, which may compile the pattern. The fifty calls below use the
    // same pattern text on different inputs and must not raise the count.
    const quint64 before = detail::patternsCompiled();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(replaceMatches(pattern, QStringLiteral("%1 apples").arg(i + 1), pears), QStringLiteral("%1 pears").arg(i + 1));
    EXPECT_EQ(detail::patternsCompiled(), before);
    // A pattern that does not compile changes nothing: the text comes back as it went in.
    EXPECT_EQ(replaceMatches(QStringLiteral("(unclosed"), QStringLiteral("text"), pears), QStringLiteral("text"));
}
