/*
 * Checks how a note's text becomes an ImportedNote, and which picture files a note may bring
 * along. The first tests feed small texts through noteOf, which needs no file on disk, and compare
 * title, tags, author, date, body and marks. The next ones build real folders to try the picture
 * search, including what it must refuse. The last one runs the hand-written scanners beside
 * regular expressions on random text, so a change to either has to keep both in agreement.
 */
#include "imports/markdown_note.h"
#include "imports/tests/support/zip_writer.h"
#include "platform/testing/ci.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

using testing::fixturePath;

// A note read from text, as if saved as "<name>" in a temporary folder.
ImportedNote noteOf(const QString& text, const QString& name = QStringLiteral("My file.md"))
{
    // The folder need not exist, since the bytes are handed over directly. The name still matters:
    // without a title in the text, "My file.md" gives the title "My file".
    return importNoteBytes(text.toUtf8(), QStringLiteral("/nowhere/") + name);
}

// The title is looked for in the header, then in a heading that opens the text, then in the file
// name.
TEST(MarkdownNote, HeaderFieldsTitleAndTags)
{
    struct Case {
        const char* name;
        const char* text;
        QString title;
        QStringList tags;
        QString body;
    };
    // List items come before inline tags wherever they stand: "tags: a b" followed by "- c" gives
    // c, a, b. A header needs at least one line inside. In "---\n---\ntitle: Late\n---" the second
    // line therefore does not close it, the search goes on to the fourth, and the title is Late.
    const std::vector<Case> cases = {
        {"header title and list tags", "---\ntitle: My Note\ntags:\n- Reading\n- Ideas\n---\nBody", "My Note",
         {"reading", "ideas"}, "Body"},
        {"bracketed inline tags after list items", "---\ntags: [one, \"two\"]\n- three\n---\nx", "My file",
         {"three", "one", "two"}, "x"},
        {"list items come first", "---\ntags: a b\n- c\n---\nx", "My file", {"c", "a", "b"}, "x"},
        {"capital key read, key with a space ignored", "---\nTitle : Spaced\nTITLE: Upper\n---\nx", "Upper", {}, "x"},
        {"header closed at once is no header", "---\n---\nBody", "My file", {}, "---\n---\nBody"},
        {"a later closing line takes all before it", "---\n---\ntitle: Late\n---\nBody", "Late", {}, "Body"},
        {"unclosed header stays in the body", "---\ntitle: Open\nBody", "My file", {}, "---\ntitle: Open\nBody"},
        {"heading becomes the title", "\n# Morning Pages\nText", "Morning Pages", {}, "Text"},
        {"repeated title heading leaves, case ignored", "---\ntitle: Morning Pages\n---\n# morning pages\nText",
         "Morning Pages", {}, "Text"},
        {"text before the heading keeps the file name", "Intro\n# Later\nText", "My file", {},
         "Intro\n# Later\nText"},
        {"quotes trimmed from the title", "---\ntitle: \"'Quoted'\"\n---\nx", "Quoted", {}, "x"},
        {"CRLF and byte-order marks", "\xEF\xBB\xBF---\r\ntitle: Crlf\r\n---\r\nA\r\nB", "Crlf", {}, "A\nB"},
    };
    for (const Case& c : cases) {
        const ImportedNote note = noteOf(QString::fromUtf8(c.text));
        EXPECT_EQ(note.title, c.title) << c.name;
        EXPECT_EQ(note.tags, c.tags) << c.name;
        EXPECT_EQ(note.body, c.body) << c.name;
    }
}

TEST(MarkdownNote, AuthorAndDate)
{
    EXPECT_EQ(noteOf("---\nby: Ann\n---\nx").author, QStringLiteral("Ann"));
    // An author key that is there but empty settles the matter: the "by" line after it is not used
    // instead.
    EXPECT_EQ(noteOf("---\nauthor:\nby: Ann\n---\nx").author, std::nullopt);
    const ImportedNote dated = noteOf("---\ncreated: 2024-03-04\n---\nx");
    ASSERT_TRUE(dated.written);
    EXPECT_EQ(dated.written->date(), QDate(2024, 3, 4));
    // Not UTF-8: read as ISO Latin 1.
    EXPECT_EQ(importNoteBytes(QByteArray("caf\xe9 au lait"), "/n/x.md").body, QStringLiteral("café au lait"));
}

TEST(MarkdownNote, ObsidianSyntaxBecomesMarkdown)
{
    struct Case {
        const char* text;
        const char* body;
    };
    // Order matters among these conversions. A callout without a title, "> [!warning]", first
    // becomes "> ****" and is then cut down to ">". In "[[|alias]]" the target before the bar is
    // empty, so it is no link with an alias; it is taken as a plain link whose target is "|alias".
    const std::vector<Case> cases = {
        {"a %%hidden\nthing%% b", "a  b"},
        {"see [[Page|the page]] now", "see the page now"},
        {"see [[Page#Heading]] now", "see Page now"},
        {"![[photo.png|300]]", "![](<photo.png>)"},
        {"> [!note]+ Remember this", "> **Remember this**"},
        {"> [!warning]\n> text", ">\n> text"},
        {"it was ==really== good", "it was really good"},
        // Near misses: one bracket, an empty target, no closing pair.
        {"[Page] and [[|alias]] and [[open", "[Page] and |alias and [[open"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteOf(QString::fromUtf8(c.text)).body, QString::fromUtf8(c.body)) << c.text;
    // Repeated marks are all kept here, in text order. Making one highlight of them is left to
    // addNote.
    EXPECT_EQ(noteOf("==one== and ==two==, ==one==").marked, QStringList({"one", "two", "one"}));
}

TEST(MarkdownNote, VaultPicturesFoundNearTheNoteOnly)
{
    const QString daily = fixturePath("note-vault/vault/notes/daily");
    const std::optional<ImportedNote> note = importNote(daily + "/Harbour Walk.md");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, QStringLiteral("Harbour Walk"));
    EXPECT_EQ(note->author, QStringLiteral("Ann Reed"));
    EXPECT_EQ(note->tags, QStringList({"walks", "sea side"}));
    EXPECT_EQ(note->marked, QStringList({"waiting for the sea"}));
    EXPECT_FALSE(note->body.startsWith(u'#'));
    // Each entry pairs the name as the note writes it with the file found, relative to the fixture
    // so the checkout's place does not matter. "a%20b.png" stays encoded as a name while the file
    // is "a b.png".
    QStringList names;
    for (const ImportedNote::Picture& picture : note->pictures)
        names << picture.name + " -> " + QDir(fixturePath("note-vault")).relativeFilePath(picture.file);
    // Not found: three folders up, a link leading there, a text file, a
    // hidden folder's file, and the web picture (never looked for).
    EXPECT_EQ(names, QStringList({"beside.png -> vault/notes/daily/beside.png",
                                  "one-up.png -> vault/notes/one-up.png", "two-up.png -> vault/two-up.png",
                                  "a%20b.png -> vault/notes/daily/a b.png", "scan -> vault/notes/daily/scan"}));
}

// Every way a name from a note could reach a file that is no picture of it.
TEST(MarkdownNote, PictureSearchRefusesWhatIsNoPictureOfTheNote)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The note's folder lies two levels below area, so area is the highest folder the search may
    // reach. The folder "outside" is area's neighbour, one step too far.
    const QString note = root + "/area/notes/daily";
    ASSERT_TRUE(QDir().mkpath(note + "/folder.png"));
    ASSERT_TRUE(QDir().mkpath(root + "/outside"));
    // A failed ASSERT in here leaves only the lambda. The test is marked as failed but runs on.
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // The same bytes go to far.png and ok.png, so only the place can explain why one is refused
    // and the other found.
    put(root + "/outside/far.png", png);
    put(root + "/area/ok.png", png);
    put(note + "/ID_RSA", "-----BEGIN KEY-----");
    put(note + "/notes.md", "# a note");
    // Opening a pipe that has no writer normally blocks, so a search that simply opened each
    // candidate would hang here instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(note + "/pipe.png").constData(), 0600), 0);
    QFile big(note + "/big.png");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(big.resize(kNotePictureMaxBytes + 1));
    big.close();
    // QFile::link takes the target first and the new link second.
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/area/linked"));
    ASSERT_TRUE(QFile::link(root + "/outside/far.png", note + "/leads-out.png"));

    struct Case {
        QString name;
        bool found;
    };
    // A bare "ok.png" is found by walking up from daily through notes to area. "../../ok.png" and
    // the absolute path name that same file. "../../../outside/far.png" resolves to the file under
    // outside, beyond area, and is refused although it exists.
    const std::vector<Case> cases = {
        {"ok.png", true},
        {"../../ok.png", true},
        {root + "/area/ok.png", true},
        {"pipe.png", false},
        {"folder.png", false},
        {"big.png", false},
        {"ID_RSA", false},
        {"notes.md", false},
        {"../../../outside/far.png", false},
        {root + "/outside/far.png", false},
        {"leads-out.png", false},
        // Only inside the linked folder, which the walk does not enter.
        {"far.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findNotePicture(c.name, note).has_value(), c.found) << qPrintable(c.name);
}

TEST(MarkdownNote, LocalPicturesNeedNoFolderChoiceWhenTheFolderLists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("n.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("![a](pic.png)");
    // Closing writes out the buffered text; the calls below read the file by its path.
    file.close();
    // The note does refer to a local picture, but its folder can be listed, so the answer is no.
    // The hasLocalPictureLink checks below look at the text alone.
    EXPECT_FALSE(noteHasLocalPictures(path));
    EXPECT_FALSE(noteHasLocalPictures(dir.filePath("missing.md")));
    EXPECT_TRUE(hasLocalPictureLink(u"![a](pic.png)"));
    EXPECT_TRUE(hasLocalPictureLink(u"![a](<a b.png>)"));
    EXPECT_FALSE(hasLocalPictureLink(u"![a](https://x/p.png) ![b](data:image/png;base64,AA)"));
}

TEST(MarkdownNote, AskingAboutLocalPicturesLeavesNoFolderOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("n.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("![a](pic.png) ![[photo.jpg]]");
    file.close();
    // Counts the entries Linux shows for this process's open descriptors. System is included so
    // that pipes and sockets count too. Listing the folder opens a descriptor itself, but it does
    // so in both counts and cancels out.
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = openFiles();
    // One descriptor left open per call would show up as a difference of 20.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(noteHasLocalPictures(path));
    EXPECT_EQ(openFiles(), before);
}

// The hand scanners against the expressions they stand for, on random text
// made of the characters that matter to them.
TEST(MarkdownNote, ScannersAnswerAsTheirExpressions)
{
    // Group 1 is a name in angle brackets, which may hold spaces; group 2 is a bare name, which
    // ends at a space or closing bracket. A quoted title may follow either.
    const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\((?:<([^>]+)>|([^)\\s]+))(?:\\s+\"[^\"]*\")?\\)"));
    const QRegularExpression local(QStringLiteral("!\\[[^\\]]*\\]\\(<?(?!https?:|data:)[^)\\s>]+"));
    // Applied in this order, each to the result of the one before. Embeds must go first:
    // "![[a|h]]" becomes "![](<a>)", while the alias rule would find "[[a|h]]" inside it and leave
    // "!h". The class [^\S\n] is white space without the line break, which keeps a callout match
    // on its own line.
    const QList<std::pair<QRegularExpression, QString>> conversions = {
        {QRegularExpression(QStringLiteral("!\\[\\[([^\\]|]+)(?:\\|[^\\]]*)?\\]\\]")), QStringLiteral("![](<\\1>)")},
        {QRegularExpression(QStringLiteral("\\[\\[[^\\]|]+\\|([^\\]]+)\\]\\]")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral("\\[\\[([^\\]#]+)(?:#[^\\]]*)?\\]\\]")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral("(?m)^(>[^\\S\\n]*)\\[![a-zA-Z]+\\][+-]?[^\\S\\n]*(.*)$")), QStringLiteral("\\1**\\2**")},
        {QRegularExpression(QStringLiteral("(?m)^>[^\\S\\n]*\\*\\*\\*\\*[^\\S\\n]*$")), QStringLiteral(">")},
    };
    // Few characters, so that brackets pair up often. There is no % or =, because the rules for
    // hidden text and marks are not in the list above and would make the bodies differ.
    const QString alphabet = QStringLiteral("![]()<>\" |#ah\n");
    for (const unsigned seed : quillmar::testing::testSeeds({7u})) {
        SCOPED_TRACE("QUILLMAR_TEST_SEED=" + std::to_string(seed));
        QRandomGenerator random(seed);
        for (int round = 0; round < 4000; ++round) {
            QString text;
            // The upper bound is excluded, so lengths run from 1 to 23.
            const int length = random.bounded(1, 24);
            for (int i = 0; i < length; ++i)
                text += alphabet[random.bounded(int(alphabet.size()))];
            // The alphabet cannot spell "https:", so without this the web address branch would not
            // be tried. The + 1 lets it land at the very end too.
            if (round % 5 == 0)
                text.insert(random.bounded(int(text.size()) + 1), QStringLiteral("https:"));

            QStringList expected;
            for (auto it = picture.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                // A start of -1 means group 1 took no part in the match, so the name is in group
                // 2.
                expected << m.captured(0) + u'|' + (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
            }
            QStringList scanned;
            // A reference holds offsets into the text, with end one past the last character, and
            // needs that same text to give its name.
            for (const NotePictureReference& r : notePictureReferences(text))
                scanned << text.mid(r.start, r.end - r.start) + u'|' + r.name(text).toString();
            ASSERT_EQ(scanned, expected) << qPrintable(text);
            ASSERT_EQ(hasLocalPictureLink(text), local.match(text).hasMatch()) << qPrintable(text);
            // The leading line keeps a random "# a" from opening the note, where it would become
            // the title and leave the body.
            QString converted = QStringLiteral("x\n") + text;
            for (const auto& [pattern, replacement] : conversions)
                converted.replace(pattern, replacement);
            // The imported body has no white space at its ends, so the expected text is trimmed as
            // well.
            ASSERT_EQ(noteOf(QStringLiteral("x\n") + text).body, converted.trimmed()) << qPrintable(text);
        }
    }
}

} // namespace
} // namespace quillmar
