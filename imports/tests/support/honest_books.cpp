/*
 * Generates whole EPUB books in memory for tests that need realistic size. Each public function
 * builds its chapter bodies, wraps them with chapterFile() and hands the list to bookOf(), which
 * writes the package document and has makeBook() zip it all. The output depends on the arguments
 * alone, so the same call gives the same markup.
 */
#include "imports/tests/support/honest_books.h"

#include "imports/tests/support/zip_writer.h"

#include <QList>

namespace quillmar::testing {

namespace {

// Title and body go in as they are, so they must already be well-formed XML.
QByteArray chapterFile(const QByteArray& title, const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
           "<head><title>" + title + "</title><link rel=\"stylesheet\" href=\"../Styles/book.css\"/></head>"
           "<body epub:type=\"bodymatter\">\n" + body + "</body></html>\n";
}

// The order of the list is the reading order, and chapters are numbered from 1.
QByteArray bookOf(const QByteArray& title, const QList<QByteArray>& chapters)
{
    QByteArray manifest;
    QByteArray spine;
    QList<BookFile> files;
    for (qsizetype c = 0; c < chapters.size(); ++c) {
        const QByteArray n = QByteArray::number(c + 1);
        // The href is relative to the package document in OEBPS, so "Text/ch1.xhtml" here is
        // "OEBPS/Text/ch1.xhtml" in the archive. The id must equal the idref in the spine, or the
        // chapter drops out of the reading order.
        manifest += "<item id=\"ch" + n + "\" href=\"Text/ch" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"ch" + n + "\"/>";
        files.append({"OEBPS/Text/ch" + n + ".xhtml", chapters[c]});
    }
    const QByteArray package = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                               "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + title
                               + "</dc:title><dc:language>en</dc:language></metadata><manifest>" + manifest
                               + "</manifest><spine>" + spine + "</spine></package>";
    return makeBook(package, files);
}

} // namespace

QByteArray mathTextbook(int chapters, int sections)
{
    // A derivation as a typesetting program writes it: every token in an
    // element of its own, every row grouped.
    QByteArray equation = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><semantics><mrow>";
    // Each term has 15 start tags, so 30 terms and the four elements around them make 454. Three
    // equations, 18 paragraphs of two tags, three divs and a heading come to 1,402 a section.
    for (int term = 0; term < 30; ++term) {
        // The same number is used as subscript, exponent and summand: term 2 reads a_2, x^2 over
        // n+2.
        const QByteArray k = QByteArray::number(term);
        equation += "<mrow><msub><mi mathvariant=\"normal\">a</mi><mn>" + k
                    + "</mn></msub><mo>&#x2062;</mo><mfrac><mrow><msup><mi>x</mi><mn>" + k
                    + "</mn></msup></mrow><mrow><mi>n</mi><mo>+</mo><mn>" + k + "</mn></mrow></mfrac>"
                    + "<mo stretchy=\"false\">+</mo></mrow>";
    }
    // Closes the row opened before the loop; the annotation has to stand beside that row, inside
    // semantics.
    equation += "</mrow><annotation encoding=\"application/x-tex\">\\sum_k a_k \\frac{x^k}{n+k}</annotation>"
                "</semantics></math>";
    const QByteArray prose = "<p class=\"indent\">The series converges for every <span class=\"math\">x</span> "
                             "inside the disc, and the bound of the previous section shows how quickly its "
                             "partial sums approach the limit as the number of terms grows.</p>\n";
    QList<QByteArray> files;
    for (int c = 1; c <= chapters; ++c) {
        QByteArray body = "<section><h1>Chapter " + QByteArray::number(c) + "</h1>\n";
        for (int s = 1; s <= sections; ++s) {
            body += "<h2>Section " + QByteArray::number(c) + "." + QByteArray::number(s) + "</h2>\n";
            // Each round is six paragraphs and one equation, the bulk of a section's 30 KB.
            for (int e = 0; e < 3; ++e)
                body += prose.repeated(6) + "<div class=\"equation\">" + equation + "</div>\n";
        }
        // The section element opened with the chapter heading is closed here.
        files.append(chapterFile("Chapter " + QByteArray::number(c), body + "</section>"));
    }
    return bookOf("Analysis", files);
}

QByteArray epicBook(int chapters, int words)
{
    // The space that ends the first piece keeps "sails" and "while" apart when the text is split.
    // The result is 35 words.
    static const QByteArrayList vocabulary = QByteArray(
        "the ships came in on the grey tide and the old king stood upon the wall watching the sails "
        "while his daughter counted spears below the gate and the wind carried smoke from the hills")
        .split(' ');
    QList<QByteArray> files;
    // Runs on across chapters, so they do not all begin alike: with 100 words each, the second
    // chapter starts at index 100 % 35 = 30, "carried".
    qsizetype at = 0;
    for (int c = 1; c <= chapters; ++c) {
        // Verse, a line of ten words at a time, each with the empty anchor
        // and line number holder an edition sets before it.
        QByteArray body = "<h2 class=\"chapter\">Book " + QByteArray::number(c) + "</h2>\n<div class=\"stanza\">\n";
        for (int w = 1; w <= words; ++w) {
            // A line opens at words 1, 11, 21, and w / 10 + 1 numbers it 1, 2, 3, so word 21 of
            // the first book gets the id "b1l3".
            if (w % 10 == 1)
                body += "<div class=\"line\"><a id=\"b" + QByteArray::number(c) + "l" + QByteArray::number(w / 10 + 1)
                        + "\"></a><span class=\"lineno\"></span><span class=\"verse\">";
            body += vocabulary[at++ % vocabulary.size()];
            // The last word closes its line even when it is short: 25 words close at 10, 20 and
            // 25. With no words at all the stanza stays empty.
            body += w % 10 == 0 || w == words ? "</span></div>\n" : " ";
        }
        body += "</div>\n";
        files.append(chapterFile("Book " + QByteArray::number(c), body));
    }
    return bookOf("The Long War", files);
}

} // namespace quillmar::testing
