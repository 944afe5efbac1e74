#include "reader/link_policy.h"
#include "reader/speakable.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

const QString library = "/home/u/Library";
const QString resources = "/opt/quillmar/resources";

// Takes the path still encoded so that it is decoded exactly once: "a%20b" becomes "a b", while
// "a%2520b" becomes "a%20b" and not "a b". It joins ".." as it stands, so refusing
// "../outside.pdf" is left to decideLink.
QUrl libraryResolve(const QUrl& url)
{
    if (url.scheme() != "quillmar-file")
        return url;
    return QUrl::fromLocalFile(library + "/" + QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()));
}

} // namespace

TEST(LibraryPath, StaysInsideTheLibrary)
{
    struct Case { const char* url; bool confined; };
    // "..a.jpg" is an ordinary name, not a step upwards. Encoded dots and backslashes count as
    // real steps, and a file URL is refused even when it points into the library, because of its
    // scheme.
    const std::vector<Case> cases = {
        {"quillmar-file:Originals/a-i1.jpg", true},
        {"quillmar-file:Originals/a%20b.jpg", true},
        {"quillmar-file:Originals/..a.jpg", true},
        {"quillmar-file:../secret.jpg", false},
        {"quillmar-file:Originals/../../secret.jpg", false},
        {"quillmar-file:Originals/%2e%2e/%2E%2E/secret.jpg", false},
        {"quillmar-file:Originals\\..\\..\\secret.jpg", false},
        {"quillmar-file:/etc/passwd", false},
        {"quillmar-file:", false},
        {"file:///home/u/Library/a.jpg", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryRelativePath(QUrl(c.url)).has_value(), c.confined) << c.url;
}

TEST(LinkPolicy, DecisionsByScheme)
{
    using K = LinkDecision::Kind;
    struct Case { const char* url; bool user; K kind; const char* target; };
    // The same library folder gives different answers by file type: .pdf, .jpg and .md open
    // outside, .m4a and .sh are ignored. "resources/../secret.html" begins with the resources path
    // as text but leads out of it.
    const std::vector<Case> cases = {
        {"https://example.com/a", true, K::openOutside, "https://example.com/a"},
        {"http://example.com/a", true, K::openOutside, "http://example.com/a"},
        {"mailto:a@example.com", true, K::openOutside, "mailto:a@example.com"},
        {"quillmar-file:Originals/book.pdf", true, K::openOutside, "file:///home/u/Library/Originals/book.pdf"},
        {"quillmar-file:Originals/a-i1.jpg", true, K::openOutside, "file:///home/u/Library/Originals/a-i1.jpg"},
        {"quillmar-file:notes.md", true, K::openOutside, "file:///home/u/Library/notes.md"},
        {"quillmar-file:../outside.pdf", true, K::ignore, ""},
        {"quillmar-file:Audio/a.m4a", true, K::ignore, ""},
        {"quillmar-file:run.sh", true, K::ignore, ""},
        {"file:///opt/quillmar/resources/web/reader.html#top", true, K::allow, ""},
        {"file:///opt/quillmar/resources/../secret.html", true, K::ignore, ""},
        {"file:///etc/passwd", true, K::ignore, ""},
        {"javascript:alert(1)", true, K::ignore, ""},
        {"data:text/html,hi", true, K::ignore, ""},
        {"ftp://example.com/x", true, K::ignore, ""},
        {"quillmar:save?url=x", true, K::ignore, ""},
        {"https://example.com/a", false, K::ignore, ""},
        {"file:///opt/quillmar/resources/web/reader.html", false, K::allow, ""},
        {"file:///tmp/elsewhere.html", false, K::ignore, ""},
    };
    for (const Case& c : cases) {
        const LinkDecision decision = decideLink(QUrl(c.url), c.user, resources, libraryResolve);
        EXPECT_EQ(decision.kind, c.kind) << c.url;
        // An ignored or allowed row has "" only as a filler; its target is not compared.
        if (c.kind == K::openOutside) {
            EXPECT_EQ(decision.target.toString(), c.target) << c.url;
        }
    }
}

TEST(SpeakableReply, OnlyAJsonTextWithStringBlocks)
{
    struct Case { QVariant reply; SpeakableBlocks expected; };
    // One block that is not a string empties the whole reply, so ["a",2] does not yield "a". A
    // missing or non-numeric "first" falls back to 0 and keeps the blocks.
    const std::vector<Case> cases = {
        {QString(R"({"blocks":["a","b"],"first":1})"), {{"a", "b"}, 1}},
        {QString(R"({"blocks":["a","b"],"first":"1"})"), {{"a", "b"}, 0}},
        {QString(R"({"blocks":["a"]})"), {{"a"}, 0}},
        {QVariantMap{{"blocks", QStringList{"a"}}, {"first", 0}}, {}},
        {QString(R"({"blocks":["a",2]})"), {}},
        {QString(R"(["a"])"), {}},
        {QString("not json"), {}},
        {QVariant(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSpeakableReply(c.reply), c.expected) << c.reply.toString().toStdString();
}
