/*
 * Builds PDF files in memory: the object bodies are gathered in a list first, then written out
 * with their numbers while their byte offsets are noted for the table at the end. An object's
 * number is its place in the list plus one, so references between objects depend on the order in
 * which they are added. textPage lays out simple pages to put in a document for rawPDF, while
 * pdfFixture points at files on disk.
 */
#include "imports/pdf/tests/support/raw_pdf.h"

#include <QStringList>

namespace quillmar::testing {
namespace {

// Backslashes are doubled first: done last, that would also double the ones put before the
// parentheses. "a(b" comes out as "a\(b".
QByteArray escaped(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return bytes;
}

} // namespace

QByteArray rawPDF(const RawDocument& document)
{
    QList<QByteArray> objects;
    auto add = [&objects](const QByteArray& body) {
        objects.append(body);
        return qsizetype(objects.size());
    };
    const qsizetype regular = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const qsizetype bold = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    // Pages name their parent before it is added, so its number is worked out ahead: two fonts and
    // three pages give 2 + 1 + 6 = 9. This holds as long as a page adds just two objects and
    // nothing else is added in between.
    const qsizetype pagesID = objects.size() + 1 + 2 * document.pages.size();
    QByteArray kids;
    for (const RawPage& page : document.pages) {
        QByteArray stream;
        for (const RawLine& line : page.lines) {
            // With a text block per line, Td counts from the page's origin and not from the line
            // before.
            stream += "BT /" + QByteArray(line.bold ? "F2" : "F1") + ' ' + QByteArray::number(line.size) + " Tf "
                + QByteArray::number(line.x) + ' ' + QByteArray::number(line.y) + " Td (" + escaped(line.text)
                + ") Tj ET\n";
        }
        const qsizetype content = add("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
                                      + "\nendstream");
        const qsizetype id = add("<< /Type /Page /Parent " + QByteArray::number(pagesID) + " 0 R /MediaBox [0 0 "
                                 + QByteArray::number(page.width) + ' ' + QByteArray::number(page.height)
                                 + "] /Resources << /Font << /F1 " + QByteArray::number(regular) + " 0 R /F2 "
                                 + QByteArray::number(bold) + " 0 R >> >> /Contents " + QByteArray::number(content)
                                 + " 0 R >>");
        kids += QByteArray::number(id) + " 0 R ";
    }
    add("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(document.pages.size()) + " >>");
    const qsizetype catalog = add("<< /Type /Catalog /Pages " + QByteArray::number(pagesID) + " 0 R >>");
    qsizetype info = 0;
    if (document.title || document.author) {
        QByteArray entries;
        if (document.title)
            entries += "/Title (" + escaped(*document.title) + ") ";
        if (document.author)
            entries += "/Author (" + escaped(*document.author) + ") ";
        info = add("<< " + entries + ">>");
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // One entry more than there are objects, for the free entry 0. Readers find entries by
    // position, so each must be exactly 20 bytes, the blank before the line's end included.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " + QByteArray::number(catalog)
        + " 0 R";
    if (info)
        out += " /Info " + QByteArray::number(info) + " 0 R";
    out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The step stays 14 points whatever the type size, and no second page is begun: the 52nd line
// stands at 720 - 51 * 14 = 6, the 53rd below the page's edge.
RawPage textPage(const QStringList& lines, double size)
{
    RawPage page;
    double y = 720;
    for (const QString& text : lines) {
        page.lines.append(RawLine{text, 72, y, size, false});
        y -= 14;
    }
    return page;
}

QString pdfFixture(const QString& name)
{
    return QStringLiteral(QUILLMAR_SOURCE_DIR "/imports/pdf/tests/fixtures/") + name;
}

} // namespace quillmar::testing
