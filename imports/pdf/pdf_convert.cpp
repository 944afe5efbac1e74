/*
 * Turns a PDF file into Markdown with a title, an author and figures. The file is opened and
 * checked against limits, its lines are read from the embedded text or by recognition, and those
 * lines are then converted. Only opening and reading can report a failure; conversion returns a
 * plain result. Conversion strips running lines before it measures the body size and the full line
 * length, because the later steps are given those measures. The written blocks get a last pass
 * that links contents entries to headings and drops front matter.
 */
#include "imports/pdf/pdf_convert.h"

#include "imports/pdf/pdf_figure_ink.h"
#include "imports/pdf/pdf_running.h"
#include "imports/pdf/pdf_writer.h"
#include "imports/pdf/word_list.h"
#include "platform/text.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillmar {
namespace {

using PDFImport::Line;
using PDFImport::Pages;
using PDFImport::characterCount;

// The Unicode option makes \b and similar classes follow Unicode letters rather than ASCII alone.
// Both callers keep the result in a static, so each expression is built once.
QRegularExpression pattern(const char* text, bool ignoreCase = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

// The space is part of each prefix, so "# " and "#### " blocks do not count as headings here.
bool isHeadingBlock(const QString& block)
{
    return block.startsWith(QLatin1String("## ")) || block.startsWith(QLatin1String("### "));
}

bool isContentsHeadingBlock(const QString& block)
{
    return isHeadingBlock(block) && PDFImport::isContentsHeading(PDFImport::unescapeHeading(block.mid(3)));
}

qsizetype characterCount(const Pages& pages)
{
    qsizetype count = 0;
    for (const QList<Line>& page : pages) {
        for (const Line& line : page)
            count += characterCount(line.text);
    }
    return count;
}

// The document's language, told by its own words, not the machine's: a
// long document's first pages tell it.
QString documentLanguage(const Pages& pages)
{
    constexpr qsizetype enough = 200000; // characters
    QString text;
    for (const QList<Line>& page : pages) {
        for (const Line& line : page)
            text += line.text + QLatin1Char(' ');
        // Tested after a whole page is added, so the sample can run past the limit but never ends
        // inside a page.
        if (text.size() >= enough)
            break;
    }
    return PDFImport::textLanguage(text);
}

// Joins, in page order, the first page's lines set in its largest size. That size must be at least
// a quarter above the body: with a body of 10 it must reach 12.5. If the largest is 18, a line of
// 17.5 is taken too and one of 17.3 is not. The joined title must have 4 to 219 characters.
std::optional<QString> firstPageTitle(const Pages& pages, double body)
{
    if (body <= 0 || pages.isEmpty())
        return std::nullopt;
    double largest = 0;
    for (const Line& line : pages.first())
        largest = std::max(largest, line.size);
    if (largest < 1.25 * body)
        return std::nullopt;
    QStringList texts;
    for (const Line& line : pages.first()) {
        if (!line.text.isEmpty() && std::abs(line.size - largest) <= 0.6)
            texts.append(line.text);
    }
    const QString title = texts.join(QLatin1Char(' '));
    const qsizetype length = characterCount(title);
    if (length > 3 && length < 220)
        return title;
    return std::nullopt;
}

} // namespace

QString noPDFTextText()
{
    return QStringLiteral("No text could be read from this PDF.");
}

Result<std::unique_ptr<PDFEngine>, PDFFailure> openPDF(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return PDFFailure{PDFFailure::Code::noText, noPDFTextText()};
    // The size on disk is checked before the engine opens the file; the page count can only be
    // checked afterwards. A file exactly at either limit passes.
    if (info.size() > kMostPDFBytes)
        return PDFFailure{PDFFailure::Code::tooLarge, QStringLiteral("This PDF is too large to import.")};
    std::unique_ptr<PDFEngine> engine = PDFEngine::open(file);
    // A document locked with a password has no text we can read.
    if (!engine || engine->locked() || engine->pageCount() <= 0)
        return PDFFailure{PDFFailure::Code::noText, noPDFTextText()};
    if (engine->pageCount() > kMostPDFPages)
        return PDFFailure{PDFFailure::Code::tooManyPages, QStringLiteral("This PDF has too many pages to import.")};
    return engine;
}

Result<PDFSourceLines, PDFFailure> readPDFLines(const PDFEngine& engine, TextRecognizer& recognizer,
                                                const PDFJobControl& control)
{
    std::optional<Pages> text = PDFImport::pageTextLines(engine, control);
    // Tested before the empty result, so that a stopped job is reported as stopped and not as
    // having taken too long.
    if (control.stopped())
        return PDFFailure{PDFFailure::Code::stopped, noPDFTextText()};
    if (!text)
        return PDFFailure{PDFFailure::Code::tooLong, QStringLiteral("Reading this PDF took too long, so it was stopped.")};
    // An average over the whole document, not a test of each page: 10 pages need 400 characters
    // between them. Below that the embedded text is dropped entirely and all lines come from
    // recognition.
    if (characterCount(*text) >= 40 * qsizetype(engine.pageCount()))
        return PDFSourceLines{std::move(*text), false};
    return PDFSourceLines{PDFImport::recognizedLines(engine, recognizer, control), true};
}

ImportedPDF convertPDFLines(PDFSourceLines source, const PDFDocumentFacts& facts, const PDFImport::PageFrames& frames)
{
    ImportedPDF result;
    // Must read the source pages, which still hold the running lines; the next step leaves them
    // out of the copy used from there on.
    const std::optional<QString> running = PDFImport::runningTitle(source.pages, facts.fileName);
    Pages pages = PDFImport::removeRunningLines(source.pages);
    if (!source.recognised) {
        PDFImport::Figures figures = PDFImport::findFigures(pages, frames);
        result.figures = figures.pages;
        result.crops = figures.crops;
    }
    PDFImport::WriterInputs inputs;
    inputs.words = PDFImport::WordList::ofLanguage(documentLanguage(pages));
    inputs.bodySize = PDFImport::bodySize(pages);
    inputs.fullLineLength = PDFImport::fullLineLength(pages, inputs.bodySize);
    PDFImport::markFootnotes(pages, inputs.bodySize);
    PDFImport::markIndents(pages);
    // Titles are tried in order: metadata, running title, first page. The file name is a last
    // resort used only for the result's title, so finishBlocks gets no title then and removes no
    // heading on its account.
    inputs.title = PDFImport::metadataTitle(facts.titleAttribute);
    if (!inputs.title)
        inputs.title = running;
    if (!inputs.title)
        inputs.title = firstPageTitle(pages, inputs.bodySize);
    const QStringList blocks = PDFImport::finishBlocks(PDFImport::writeMarkdownBlocks(pages, inputs), inputs.title);
    result.markdown = blocks.join(QStringLiteral("\n\n"));
    if (facts.authorAttribute) {
        const QString author = facts.authorAttribute->trimmed();
        if (!author.isEmpty())
            result.author = author;
    }
    result.title = inputs.title ? *inputs.title : QString(facts.fileName).replace(QLatin1Char('_'), QLatin1Char(' '));
    result.pages = facts.pageCount;
    result.recognised = source.recognised;
    return result;
}

Result<ImportedPDF, PDFFailure> convertPDF(const QString& file, TextRecognizer& recognizer, const PDFJobControl& control)
{
    Result<std::unique_ptr<PDFEngine>, PDFFailure> opened = openPDF(file);
    if (!opened)
        return opened.error();
    const PDFEngine& engine = *opened.value();
    Result<PDFSourceLines, PDFFailure> lines = readPDFLines(engine, recognizer, control);
    if (!lines)
        return lines.error();
    PDFDocumentFacts facts;
    facts.fileName = QFileInfo(file).completeBaseName();
    // An empty string becomes an unset fact, so the later steps see one form of "no title" or "no
    // author".
    const QString title = engine.title();
    if (!title.isEmpty())
        facts.titleAttribute = title;
    const QString author = engine.author();
    if (!author.isEmpty())
        facts.authorAttribute = author;
    facts.pageCount = engine.pageCount();
    // Holds the engine by reference, so it must not outlive the opened engine; it is used only
    // within the call below.
    const auto frames = [&engine](int page) -> std::optional<PDFImport::PageFrame> {
        if (page < 0 || page >= engine.pageCount())
            return std::nullopt;
        PDFImport::PageFrame frame{engine.cropBox(page), engine.rotation(page), std::nullopt};
        // Only a caption's page is asked for, and only an upright one is cropped.
        if (frame.rotation == 0)
            frame.drawings = PDFImport::drawnAreas(engine, page);
        return frame;
    };
    return convertPDFLines(std::move(lines).value(), facts, frames);
}

namespace PDFImport {

// Lowercases the text and turns each run of other characters into one hyphen, then trims the ends:
// "2.1 Results & Notes!" gives "2-1-results-notes". Letters outside a to z are separators too, so
// a text without any ASCII letter or digit gives an empty slug.
QString anchorSlug(const QString& text)
{
    static const QRegularExpression others = pattern("[^a-z0-9]+");
    QString slug = text.toLower();
    slug.replace(others, QStringLiteral("-"));
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && slug.at(end - 1) == QLatin1Char('-'))
        --end;
    return slug.mid(start, end - start);
}

// A loose key for matching, never the link itself. Dropping every "s" lets singular meet plural:
// "result" and "results" both give "reult".
QString anchorForm(const QString& anchor)
{
    QString form = anchor;
    return form.remove(QLatin1Char('s'));
}

// An entry may be wrapped over several lines, so one, two, then three entries are joined until a
// heading matches. With "Chapter One" and "The Storm" under a heading "Chapter One The Storm", the
// first try misses, the second matches and both are used up. An entry that matches nothing is
// dropped and the search moves on by one.
void contentsLinks(const QStringList& entries, const QHash<QString, QString>& anchors, QStringList& blocks)
{
    QStringList items;
    qsizetype b = 0;
    while (b < entries.size()) {
        qsizetype taken = 1;
        for (qsizetype length = 1; length <= 3 && b + length <= entries.size(); ++length) {
            const QString joined = entries.mid(b, length).join(QLatin1Char(' '));
            const auto found = anchors.constFind(anchorForm(anchorSlug(joined)));
            if (found == anchors.constEnd())
                continue;
            const QString end = QStringLiteral("(#") + *found + QLatin1Char(')');
            // A heading is linked once; a repeated entry is used up without a new item. The "(#"
            // in the compared ending keeps "notes" from matching an item that links to
            // "end-notes".
            const bool linked = std::any_of(items.cbegin(), items.cend(), [&](const QString& i) { return i.endsWith(end); });
            if (!linked)
                items.append(QStringLiteral("- [") + escapePDFMarkdown(joined) + QStringLiteral("](#") + *found + QLatin1Char(')'));
            taken = length;
            break;
        }
        b += taken;
    }
    // Fewer than three links do not make a list: no list is added, and a contents heading just
    // before it goes as well.
    if (items.size() < 3) {
        if (!blocks.isEmpty() && PDFImport::isContentsHeading(PDFImport::unescapeHeading(blocks.last().mid(3))))
            blocks.removeLast();
        return;
    }
    blocks.append(items.join(QLatin1Char('\n')));
}

double bodySize(const Pages& pages)
{
    // Sizes are grouped to the nearest half and weighed by characters, not lines: 10.2 falls under
    // 10 and 10.3 under 10.5. The map's rising order, with the strict comparison below, settles
    // ties.
    std::map<long, qsizetype> buckets;
    for (const QList<Line>& page : pages) {
        for (const Line& line : page) {
            if (line.size > 0)
                buckets[std::lround(line.size * 2)] += characterCount(line.text);
        }
    }
    // On a tie the smaller size wins: body text is rarely the larger one.
    long best = 0;
    // Starts below zero so that a size whose lines count no characters can still be chosen; 0 is
    // returned only when no line has a positive size.
    qsizetype most = -1;
    for (const auto& [bucket, total] : buckets) {
        if (total > most) {
            best = bucket;
            most = total;
        }
    }
    return most < 0 ? 0 : double(best) / 2;
}

// Takes 0.72 of the count four fifths of the way up the sorted line lengths, so a few overlong
// lines do not set it. With ten counts that is the ninth smallest; if it is 90, the result is
// 64.8. Lines of 20 characters or fewer are ignored, and a body of 0 turns the size test off.
double fullLineLength(const Pages& pages, double body)
{
    QList<qsizetype> counts;
    for (const QList<Line>& page : pages) {
        for (const Line& line : page) {
            const qsizetype count = characterCount(line.text);
            if (count > 20 && (body == 0 || std::abs(line.size - body) <= 0.6))
                counts.append(count);
        }
    }
    // The same as for a line of 80 characters.
    if (counts.isEmpty())
        return 57.6;
    std::sort(counts.begin(), counts.end());
    const qsizetype n = counts.size();
    return 0.72 * double(counts[std::min(n - 1, qsizetype(std::floor(0.8 * double(n))))]);
}

QStringList finishBlocks(QStringList blocks, const std::optional<QString>& title)
{
    // Anchors of the headings, by matching form; the first heading wins.
    QHash<QString, QString> anchors;
    for (const QString& block : blocks) {
        if (!isHeadingBlock(block))
            continue;
        qsizetype i = 0;
        while (i < block.size() && (block.at(i) == QLatin1Char('#') || isBlank(block.at(i))))
            ++i;
        const QString anchor = anchorSlug(unescapeHeading(block.mid(i)));
        // The check comes first because QHash's insert would replace the earlier heading's anchor.
        if (!anchor.isEmpty() && !anchors.contains(anchorForm(anchor)))
            anchors.insert(anchorForm(anchor), anchor);
    }

    QStringList linked;
    QStringList run;
    bool inRun = false;
    // Neighbouring marked entries are gathered into one run, and the next ordinary block closes
    // it. The run is written before that block is added, so the contents heading is still last in
    // the list when contentsLinks looks for it.
    for (const QString& block : blocks) {
        if (block.startsWith(kContentsEntryMark)) {
            run.append(block.mid(kContentsEntryMark.size()));
            inRun = true;
            continue;
        }
        if (inRun) {
            contentsLinks(run, anchors, linked);
            run.clear();
            inRun = false;
        }
        linked.append(block);
    }
    // A run that reaches the end of the document has no following block to close it.
    if (inRun)
        contentsLinks(run, anchors, linked);
    blocks = linked;

    // An early contents page: what comes before it is the title page. The
    // opening goes only when a heading follows the contents; without one,
    // only the contents heading and its list go, so no document is emptied.
    for (qsizetype i = 0; i < std::min<qsizetype>(14, blocks.size()); ++i) {
        if (!isContentsHeadingBlock(blocks[i]))
            continue;
        qsizetype next = i + 1;
        while (next < blocks.size() && !isHeadingBlock(blocks[next]))
            ++next;
        // With a title, "## Contents", a list and "## One", next is 3 and the first three blocks
        // go, leaving "## One" first.
        if (next < blocks.size()) {
            blocks.erase(blocks.begin(), blocks.begin() + next);
        } else {
            // Recognises the list by the form contentsLinks writes, so ordinary text after the
            // contents heading is kept.
            const bool list = i + 1 < blocks.size() && blocks[i + 1].startsWith(QLatin1String("- ["))
                && blocks[i + 1].contains(QLatin1String("](#"));
            blocks.erase(blocks.begin() + i, blocks.begin() + i + (list ? 2 : 1));
        }
        break;
    }

    static const QRegularExpression scanPrompt = pattern("^(scan (the|this|to)\\b|.*\\bqr code\\b)", true);
    // The length limit spares a longer paragraph that merely mentions a QR code.
    blocks.removeIf([](const QString& block) {
        return characterCount(block) < 120 && scanPrompt.match(block).hasMatch();
    });

    // Runs last, so it compares the heading that opens the document after the removals above.
    // Cutting three characters leaves a blank before a level-three heading's text, which the trim
    // takes off.
    if (title && !blocks.isEmpty() && isHeadingBlock(blocks.first())) {
        const QString first = trimBlanks(unescapeHeading(blocks.first().mid(3))).toString().toLower();
        if (first == title->toLower())
            blocks.removeFirst();
    }
    return blocks;
}

} // namespace PDFImport
} // namespace quillmar
