/*
 * Checks how typed, copied, pasted and dropped input is turned into something the application can
 * take in. Tables of input and expected outcome run through webLinkURL and copiedWebAddress, which
 * answer an optional, and through intakeOf, which sorts a DroppedItem into an IntakeKind. One test
 * starts a step earlier, with droppedItemsOf turning a QMimeData into the items that intakeOf then
 * sorts. The strictness depends on the way in: typed or pasted text needs a dotted host, while a
 * copied address or a dropped URL does not.
 */
#include "window/link_intake.h"
#include "window/web_link.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillmar;

TEST(WebLink, AnswersOneWebLinkWithADottedHost)
{
    const struct {
        const char* text;
        const char* address; // nullptr: none
    } cases[] = {
        {"https://example.com/a?b=1", "https://example.com/a?b=1"},
        {"http://example.com", "http://example.com"},
        {"  https://example.com/x \n", "https://example.com/x"},      // trimmed
        {"example.com/path", "https://example.com/path"},             // https put in front
        {"example.com:8080/x", "https://example.com:8080/x"},         // a port, not a scheme
        {"www.example.co.uk", "https://www.example.co.uk"},
        {"", nullptr},
        {" \t\n", nullptr},
        {"two words.com", nullptr},
        {"https://example.com/a\tb", nullptr},                        // tab inside
        {"https://example.com/a\nb", nullptr},                        // line break inside
        {"https://example.com/a\u00a0b", nullptr},                    // no-break space inside
        {"https://example.com/a\u2003b", nullptr},                    // em space inside
        {"HTTP://X.COM", nullptr},                                     // the scheme as written
        {"Https://example.com", nullptr},
        {"ftp://example.com/file", nullptr},
        {"mailto:someone@example.com", nullptr},                       // not a host with a user
        {"javascript:alert(1)", nullptr},
        {"localhost:3000", nullptr},                                   // no dot
        {"https://localhost/x", nullptr},
        {"https://", nullptr},
        {"https://exa mple.com", nullptr},
        {"https://example.com/%zz", nullptr},                          // strict parsing
    };
    for (const auto& c : cases) {
        // Decoding as UTF-8 turns the no-break space and em space rows into one character each, so
        // they test Unicode spaces and not stray bytes.
        const std::optional<QUrl> got = webLinkURL(QString::fromUtf8(c.text));
        if (!c.address) {
            // The message dereferences got, which is sound because it is evaluated only when the
            // check fails, that is, when got holds a URL.
            EXPECT_FALSE(got) << '"' << c.text << "\" gave " << got->toString().toStdString();
            continue;
        }
        // ASSERT leaves the test here on an empty result, so the next line never dereferences
        // nothing; the remaining rows are then skipped too.
        ASSERT_TRUE(got) << '"' << c.text << '"';
        EXPECT_EQ(got->toString(QUrl::FullyEncoded).toStdString(), c.address) << c.text;
    }
}

// Unlike webLinkURL, this check puts no https in front: example.com is refused here. It answers
// the text itself, with the outer spaces and line breaks gone, and a space inside the address
// still refuses the whole of it.
TEST(WebLink, TheClipboardPrefillTakesAnyHttpAddressTrimmed)
{
    const struct {
        const char* copied;
        const char* text; // nullptr: the field stays empty
    } cases[] = {
        {" \n https://example.com/a \n", "https://example.com/a"},
        {"http://intranet/page", "http://intranet/page"}, // no dot needed here
        {"HTTP://EXAMPLE.COM", nullptr},
        {"ftp://example.com", nullptr},
        {"example.com", nullptr},
        {"plain words", nullptr},
        {"https://example.com/a b", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = copiedWebAddress(QString::fromUtf8(c.copied));
        // The second check compares the optional itself with the string, so an empty result fails
        // without being dereferenced.
        if (!c.text)
            EXPECT_FALSE(got) << c.copied;
        else
            EXPECT_EQ(got, QString::fromUtf8(c.text)) << c.copied;
    }
}

TEST(LinkIntake, ClassifiesFilesLinksAndText)
{
    QTemporaryDir dir;
    // Only the path is made up; neither this file nor the others named below are created. The
    // expected kinds therefore have to come from the address and from the check, not from what a
    // file holds.
    const QString exported = dir.filePath("My Clippings.txt");
    // Stands in for the highlight imports: it reads only this one file.
    const HighlightBooksCheck highlights = [&](const QString& path) { return path == exported; };
    const QString folder = QUrl::fromLocalFile(dir.path()).toString() + u'/';

    const struct {
        DroppedItem item;
        IntakeKind kind;
    } cases[] = {
        {DroppedItem::url(folder + "Paper.pdf"), IntakeKind::book},
        {DroppedItem::url(folder + "Novel.EPUB"), IntakeKind::book},
        {DroppedItem::url(folder + "Note.MD"), IntakeKind::note}, // extensions compare lower-cased
        {DroppedItem::url(folder + "idea.mkd"), IntakeKind::note},
        {DroppedItem::url(QUrl::fromLocalFile(exported).toString()), IntakeKind::highlights},
        {DroppedItem::url(folder + "Other.txt"), IntakeKind::nothing},
        {DroppedItem::url(folder + "picture.png"), IntakeKind::nothing},
        {DroppedItem::url("https://example.com/a"), IntakeKind::save},
        {DroppedItem::url("http://intranet/a"), IntakeKind::save}, // a URL needs no dotted host
        {DroppedItem::url("HTTP://EXAMPLE.COM/a"), IntakeKind::nothing},
        {DroppedItem::url("ftp://example.com/a"), IntakeKind::nothing},
        {DroppedItem::url("mailto:someone@example.com"), IntakeKind::nothing},
        {DroppedItem::url(""), IntakeKind::nothing},
        {DroppedItem::text("example.com/a"), IntakeKind::save},
        {DroppedItem::text("  https://example.com/a\n"), IntakeKind::save},
        {DroppedItem::text("look at example.com"), IntakeKind::nothing},
        {DroppedItem::text("https://intranet/a"), IntakeKind::nothing}, // text needs a dotted host
        {DroppedItem::rawText(QByteArray("https://example.com/\xff\xfe", 22)), IntakeKind::nothing}, // not UTF-8
        {DroppedItem::rawText("https://example.com/caf\xc3\xa9"), IntakeKind::save},
    };
    for (const auto& c : cases) {
        const Intake intake = intakeOf(c.item, highlights);
        // Comparing names instead of enum values makes a failure readable.
        EXPECT_EQ(intakeName(intake.kind), intakeName(c.kind)) << c.item.data.toStdString();
    }

    const Intake text = intakeOfText("example.com/a");
    EXPECT_EQ(text.url, QUrl("https://example.com/a")) << "the address to save";
    EXPECT_EQ(intakeOfURL(folder + "Paper.pdf", highlights).url, QUrl(folder + "Paper.pdf"));
}

namespace {

// What another program offers: its bytes as it sent them (a QMimeData of
// this process parses an address list as soon as it is set).
class OfferedMimeData final : public QMimeData {
public:
    // An empty member means that the format is not offered. formats() and retrieveData() both test
    // for this and have to agree, or a listed type would come back without data.
    QByteArray uriList;
    QString plain;

    QStringList formats() const override
    {
        QStringList types;
        if (!uriList.isEmpty())
            types << "text/uri-list";
        if (!plain.isEmpty())
            types << "text/plain";
        return types;
    }

protected:
    // QMimeData fetches its contents through this call. The address list is handed over as plain
    // bytes, which keeps the upper-case scheme; an invalid QVariant says there is nothing of that
    // type.
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == "text/uri-list" && !uriList.isEmpty())
            return uriList;
        if (type == "text/plain" && !plain.isEmpty())
            return plain;
        return {};
    }
};

} // namespace

TEST(LinkIntake, APasteOrDropOffersItsAddressesAsWrittenElseItsText)
{
    OfferedMimeData dropped;
    // Three lines give two items: the one starting with # is a comment in the text/uri-list format
    // and is dropped. The plain text set next is passed over because addresses are present.
    dropped.uriList = "# a comment\r\nHTTP://EXAMPLE.COM/a\r\nfile:///tmp/Paper.pdf\r\n";
    dropped.plain = "ignored while there are addresses";
    const QList<DroppedItem> items = droppedItemsOf(dropped);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].type, DroppedItem::Type::url);
    EXPECT_EQ(items[0].data, "HTTP://EXAMPLE.COM/a") << "as written: a parsed address is lower-cased";
    // The kept spelling decides this: parsing would lower-case the scheme, and the same address
    // would then be saved.
    EXPECT_EQ(intakeOf(items[0], noHighlightBooks).kind, IntakeKind::nothing);
    EXPECT_EQ(intakeOf(items[1], noHighlightBooks).kind, IntakeKind::book);

    OfferedMimeData pasted;
    pasted.plain = " example.com/a ";
    const QList<DroppedItem> text = droppedItemsOf(pasted);
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0].type, DroppedItem::Type::text);
    // The whole Intake is compared, so the kind and the address, trimmed and with https in front,
    // must both be right.
    EXPECT_EQ(intakeOf(text[0], noHighlightBooks), (Intake{IntakeKind::save, QUrl("https://example.com/a")}));

    QMimeData ours; // this process's own: its addresses come parsed
    ours.setUrls({QUrl("https://example.com/b")});
    ASSERT_EQ(droppedItemsOf(ours).size(), 1);
    EXPECT_EQ(intakeOf(droppedItemsOf(ours)[0], noHighlightBooks).kind, IntakeKind::save);

    EXPECT_TRUE(droppedItemsOf(QMimeData()).isEmpty());
}

TEST(LinkIntake, ABookWithoutItsExtensionIsKnownByWhatItHolds)
{
    QByteArray epub("PK\x03\x04", 4);
    // The 4 signature bytes and 26 zero bytes fill the 30 bytes of a ZIP entry's fixed header, so
    // the entry name mimetype starts at offset 30 with its content straight after it. The padding
    // at the end stands for the rest of the archive.
    epub += QByteArray(26, '\0') + "mimetypeapplication/epub+zip" + QByteArray(40, 'x');
    QByteArray zip("PK\x03\x04", 4);
    // Same signature and layout but another first entry, so the ZIP signature alone must not make
    // a file an EPUB.
    zip += QByteArray(26, '\0') + "word/document.xml" + QByteArray(40, 'x');
    // The two padded PDF rows bound the search for the header: after 300 bytes it is still found,
    // after 2000 it no longer counts.
    const struct {
        QByteArray head;
        BookContent content;
    } cases[] = {
        {"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", BookContent::pdf},
        {QByteArray(300, ' ') + "%PDF-1.4", BookContent::pdf}, // a header a little way in
        {QByteArray(2000, ' ') + "%PDF-1.4", BookContent::other},
        {epub, BookContent::epub},
        {zip, BookContent::other},
        {"# A note\n", BookContent::other},
        {{}, BookContent::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bookContentOf(c.head), c.content) << c.head.left(40).toStdString();
}
