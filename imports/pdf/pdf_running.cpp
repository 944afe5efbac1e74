#include "imports/pdf/pdf_running.h"

#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace quillmar::PDFImport {
namespace {

QRegularExpression pattern(const char* text, bool ignoreCase = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

// Words here are the pieces between U+0020 blanks only.
QStringList blankWords(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool repeatsOnce(const QStringList& words)
{
    const qsizetype half = words.size() / 2;
    for (qsizetype i = 0; i < half; ++i) {
        if (words[i] != words[half + i])
            return false;
    }
    return true;
}

} // namespace

QString runningForm(const QString& text)
{
    static const QRegularExpression digits = pattern("\\d+");
    QString form = text;
    return form.replace(digits, QStringLiteral("#")).toLower();
}

QStringList fileNameWords(const QString& fileName)
{
    static const QRegularExpression separators = pattern("[^\\p{L}\\p{N}]+");
    return fileName.toLower().split(separators, Qt::SkipEmptyParts);
}

QString runningKey(const QString& text, double size, bool bold)
{
    // Lines in type of their own (recognised ones have none) are told apart
    // by it: a chapter's title as its running head in small or plain type is
    // not its heading in large or bold type.
    const QString form = runningForm(text);
    if (size <= 0)
        return form;
    return form + QChar(0x1) + QString::number(std::lround(size * 2)) + (bold ? QStringLiteral("b") : QString());
}

bool isOrnament(const QString& text)
{
    static const QRegularExpression ornament = pattern("^[*∗⁂#~•·◆◇❖❦❧✦✱✳✻✽§—–_=\\-](\\s*[*∗⁂#~•·◆◇❖❦❧✦✱✳✻✽§—–_=\\-]){0,11}$");
    return characterCount(text) <= 24 && ornament.match(text).hasMatch();
}

namespace {

// How far apart two pages of one run of running lines may be: running heads
// that alternate between the book and the chapter come every other page.
constexpr int kRunReach = 2;
// Type this much larger than the text's is set apart from it, as the
// writer's large-type headings are.
constexpr double kLargerType = 1.15;
// Running lines come back at the same height, give or take this (points).
constexpr double kSlotSlack = 2;

// The first and the last line of a page's text (page numbers aside): where
// running heads and feet sit, whatever space the typesetter left beside
// them. Recognised lines, which have no boxes, sit in reading order.
struct Edge {
    qsizetype index = -1;
    bool top = false;
};

bool isPageNumber(const Line& line)
{
    return !line.text.isEmpty() && !isContentLine(Line{.text = line.text}, {});
}

QList<Edge> edgesOf(const QList<Line>& page)
{
    QList<qsizetype> order;
    bool boxes = true;
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page[i].text.isEmpty() || isPageNumber(page[i]))
            continue;
        order.append(i);
        boxes = boxes && page[i].box.has_value();
    }
    // A page of one line (a blank page's running head) has it at both ends.
    if (order.size() == 1)
        return {{order.first(), true}};
    if (order.isEmpty())
        return {};
    if (boxes) {
        std::stable_sort(order.begin(), order.end(), [&page](qsizetype a, qsizetype b) {
            return page[a].box->center().y() > page[b].box->center().y();
        });
    }
    return {{order.first(), true}, {order.last(), false}};
}

// Where an edge line sits: its height on the page and its type. A running
// head of its own text (a short chapter's title) sits where the running lines
// of the pages around it sit, in their type.
struct Slot {
    double y = 0;
    long size = 0;
    bool bold = false;
    bool top = false;
    bool operator==(const Slot& other) const
    {
        return top == other.top && size == other.size && bold == other.bold && std::abs(y - other.y) <= kSlotSlack;
    }
};

std::optional<Slot> slotOf(const Line& line, bool top)
{
    if (!line.box || line.size <= 0)
        return std::nullopt;
    return Slot{line.box->y(), std::lround(line.size * 2), line.bold, top};
}

// Lines this long run only when they come back on most pages: a browser's
// or a word processor's head of the page's title, a foot of its address.
constexpr qsizetype kLongLine = 70;

bool mayRun(const QString& text)
{
    return characterCount(text) < kLongLine && !isOrnament(text);
}

// The size most of the lines' characters are set in; 0 when none has one.
double mainSize(const QList<const QList<Line>*>& pages)
{
    QHash<long, qsizetype> buckets;
    for (const QList<Line>* page : pages) {
        for (const Line& line : *page) {
            if (line.size > 0)
                buckets[std::lround(line.size * 2)] += characterCount(line.text);
        }
    }
    long best = 0;
    qsizetype most = 0;
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            best = it.key();
            most = it.value();
        }
    }
    return double(best) / 2;
}

// Only the lines go: a gap between two lines of the text stays, and a gap
// left at either end of the page goes, since a page boundary ends nothing.
QList<Line> keptLines(const QList<Line>& page, const std::function<bool(qsizetype)>& goes)
{
    QList<Line> lines;
    lines.reserve(page.size());
    for (qsizetype i = 0; i < page.size(); ++i) {
        const Line& line = page[i];
        if (goes(i))
            continue;
        if (line.gap && (lines.isEmpty() || lines.last().gap))
            continue;
        lines.append(line);
    }
    if (!lines.isEmpty() && lines.last().gap)
        lines.removeLast();
    return lines;
}

// A run of lines at a page's or a column's foot that holds notes: from its
// first line to before its end, and the lines of it that begin a note.
struct NoteRun {
    qsizetype first = 0;
    qsizetype end = 0;
    QSet<qsizetype> starts;
    // Of the starts numbered in roman numerals, the length of the mark.
    QHash<qsizetype, qsizetype> romanMarks = {};
};

// Each page's runs of notes, last first. Lines aside (page numbers, while
// they are still on their pages) stand outside any run.
using FoundNotes = QList<QList<NoteRun>>;
FoundNotes findNotes(const Pages& pages, double body, const std::function<bool(const Line&)>& aside);

// The lines of the page's notes: a note is the text's own wherever it
// stands and however like another it reads ("Ibid., p. 45.").
QList<QSet<qsizetype>> noteLines(const Pages& pages, double body)
{
    QList<QSet<qsizetype>> lines(pages.size());
    const FoundNotes notes = findNotes(pages, body, isPageNumber);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        for (const NoteRun& run : notes[p]) {
            for (qsizetype i = run.first; i < run.end; ++i)
                lines[p].insert(i);
        }
    }
    return lines;
}

// The page's highest and lowest lines: where a long running line sits.
QSet<qsizetype> outermostLines(const QList<Line>& page)
{
    qsizetype top = -1;
    qsizetype bottom = -1;
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (!page[i].box)
            continue;
        const double y = page[i].box->center().y();
        if (top < 0 || y > page[top].box->center().y())
            top = i;
        if (bottom < 0 || y < page[bottom].box->center().y())
            bottom = i;
    }
    return top < 0 ? QSet<qsizetype>{} : QSet<qsizetype>{top, bottom};
}

// A page's margins, where running lines stand, take at most this share of
// its height at its top and at its foot, and hold at most this many lines.
constexpr double kMarginShare = 0.25;
constexpr qsizetype kMarginLines = 3;

// The block the text stands in, page after page: for each page the
// heights of its lines that are the text's own. A line stands in a page's
// margin when it is one of the page's few outermost lines, in its outer
// quarter, and few pages have a line of the text at its height or beyond it
// (a title set high on its page aside); a line the text runs past on page
// after page stands inside it.
class TextBlock {
public:
    // Of the lines of each page, those but the ones given and page numbers.
    TextBlock(const Pages& pages, const QList<QSet<qsizetype>>& aside)
    {
        for (qsizetype p = 0; p < pages.size(); ++p) {
            std::optional<double> lowest;
            std::optional<double> highest;
            QList<double> middles;
            double top = 0;
            for (qsizetype i = 0; i < pages[p].size(); ++i) {
                const Line& line = pages[p][i];
                if (line.text.isEmpty() || !line.box || turned(line) || isPageNumber(line))
                    continue;
                top = std::max(top, line.box->y() + line.box->height());
                middles.append(line.box->center().y());
                if (!aside[p].contains(i)) {
                    lowest = std::min(lowest.value_or(line.box->y()), line.box->y());
                    highest = std::max(highest.value_or(0), line.box->y() + line.box->height());
                }
            }
            std::sort(middles.begin(), middles.end());
            m_tops.append(top);
            m_middles.append(middles);
            if (lowest) {
                m_lowest.append(*lowest);
                m_highest.append(*highest);
            }
        }
        std::sort(m_lowest.begin(), m_lowest.end());
        std::sort(m_highest.begin(), m_highest.end());
    }

    // A line without a box, or set up the page, has no height to tell.
    bool outside(const Line& line, qsizetype page) const
    {
        if (!line.box || turned(line))
            return true;
        // Lines that touch or overlap a little are still one above the other.
        const double overlap = 0.3 * line.box->height();
        const double bottom = line.box->y() + overlap;
        const double top = line.box->y() + line.box->height() - overlap;
        // The page's foot is its box's bottom edge; its top is taken at its
        // highest line.
        const double height = m_tops[page];
        const QList<double>& middles = m_middles[page];
        const double middle = line.box->center().y();
        const qsizetype below = std::lower_bound(middles.cbegin(), middles.cend(), middle) - middles.cbegin();
        const qsizetype above = middles.cend() - std::upper_bound(middles.cbegin(), middles.cend(), middle);
        const bool inHead = line.box->y() >= (1 - kMarginShare) * height && above < kMarginLines;
        const bool inFoot = line.box->y() + line.box->height() <= kMarginShare * height && below < kMarginLines;
        // The pages with a line of the text that reaches above the line's
        // foot, and those with one that reaches below its top.
        const qsizetype allowed = m_lowest.size() / 10;
        const qsizetype atOrAbove = m_highest.cend() - std::upper_bound(m_highest.cbegin(), m_highest.cend(), bottom);
        const qsizetype atOrBelow = std::lower_bound(m_lowest.cbegin(), m_lowest.cend(), top) - m_lowest.cbegin();
        return (inHead && atOrAbove <= allowed) || (inFoot && atOrBelow <= allowed);
    }

private:
    static bool turned(const Line& line) { return line.box && line.box->height() > line.box->width(); }

    // Of each page with lines of the text: the foot of its lowest, the top
    // of its highest, each in order.
    QList<double> m_lowest;
    QList<double> m_highest;
    QList<double> m_tops;            // each page's highest line's top
    QList<QList<double>> m_middles; // the heights of each page's lines, lowest first
};

} // namespace

Pages removeRunningLines(const Pages& pages)
{
    const qsizetype count = pages.size();
    Pages kept;
    kept.reserve(count);
    // Too few pages to tell a running line from the text by its coming back:
    // page numbers go, and a head or foot in type smaller than the text's
    // that is a page's top or bottom line at the same place on every page
    // (a browser's print of two or three pages). One in the text's type
    // stays, marked as repeated, so that no paragraph takes it in.
    if (count < 4) {
        QList<const QList<Line>*> all;
        for (const QList<Line>& page : pages)
            all.append(&page);
        const double size = mainSize(all);
        const QList<QSet<qsizetype>> notes = noteLines(pages, size);
        QHash<QString, QList<double>> outer; // key: its heights, a page each
        QList<QSet<qsizetype>> ends(count);
        for (qsizetype p = 0; p < count; ++p) {
            ends[p] = outermostLines(pages[p]) - notes[p];
            QSet<QString> seen;
            for (const qsizetype i : std::as_const(ends[p])) {
                const Line& line = pages[p][i];
                const QString key = runningKey(line.text, line.size, line.bold);
                if (line.size > 0 && line.size < size * kLargerType && !seen.contains(key)) {
                    seen.insert(key);
                    outer[key].append(line.box->y());
                }
            }
        }
        const auto everyPage = [&](const Line& line) {
            const QList<double> heights = outer.value(runningKey(line.text, line.size, line.bold));
            return count > 1 && heights.size() == count
                && std::all_of(heights.cbegin(), heights.cend(),
                               [&](double y) { return std::abs(y - heights.first()) <= kSlotSlack; });
        };
        for (qsizetype p = 0; p < count; ++p) {
            QList<Line> page = pages[p];
            for (const qsizetype i : std::as_const(ends[p]))
                page[i].repeated = page[i].size >= size && everyPage(page[i]);
            kept.append(keptLines(page, [&](qsizetype i) {
                return isPageNumber(page[i]) || (ends[p].contains(i) && !page[i].repeated && everyPage(page[i]));
            }));
        }
        return kept;
    }

    // A running line is set no larger than the text around it: a larger one
    // (a slide's title, a chapter's heading) is the text's own however often
    // it comes back. A page of a few large lines alone is measured against
    // the whole document.
    QList<const QList<Line>*> all;
    for (const QList<Line>& page : pages)
        all.append(&page);
    const double documentSize = mainSize(all);
    const QList<QSet<qsizetype>> notes = noteLines(pages, documentSize);
    QList<double> largest(count);
    for (qsizetype p = 0; p < count; ++p) {
        const double pageSize = mainSize({&pages[p]});
        const double size = pageSize > 0 && documentSize > 0 ? std::min(pageSize, documentSize) : 0;
        largest[p] = size > 0 ? size * kLargerType : std::numeric_limits<double>::infinity();
    }
    const auto mayRunOn = [&](const Line& line, qsizetype p) {
        return !line.text.isEmpty() && mayRun(line.text) && line.size < largest[p];
    };
    const auto mayRepeatOn = [&](const Line& line, qsizetype p) {
        return !line.text.isEmpty() && !isOrnament(line.text) && line.size < largest[p];
    };

    QList<QList<Edge>> edges(count);
    QHash<QString, int> counts;
    // Each line's key; empty for a line that cannot run.
    QList<QStringList> lineKeys(count);
    QList<QSet<qsizetype>> outermost(count);
    for (qsizetype p = 0; p < count; ++p) {
        const QList<Line>& page = pages[p];
        QSet<QString> keys;
        lineKeys[p].reserve(page.size());
        outermost[p] = outermostLines(page);
        for (qsizetype i = 0; i < page.size(); ++i) {
            const Line& line = page[i];
            // A long line runs only as the page's very first or last line.
            const bool runs = !line.text.isEmpty() && !isOrnament(line.text)
                && (characterCount(line.text) < kLongLine || outermost[p].contains(i));
            lineKeys[p].append(runs ? runningKey(line.text, line.size, line.bold) : QString());
            if (runs)
                keys.insert(lineKeys[p].last());
        }
        for (const QString& key : keys)
            ++counts[key];
        edges[p] = edgesOf(page);
    }
    // Where each key's lines sit on each page: a running line comes back at
    // its own height, so a heading below it that reads the same stays. Keys
    // of one page alone never come back.
    QHash<QString, QList<std::pair<qsizetype, double>>> heights;
    for (qsizetype p = 0; p < count; ++p) {
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            const QString& key = lineKeys[p][i];
            if (!key.isEmpty() && pages[p][i].box && counts.value(key) > 1)
                heights[key].append({p, pages[p][i].box->y()});
        }
    }
    const int threshold = std::max(4, int(std::ceil(0.2 * double(count))));
    const int most = std::max(4, int(std::ceil(0.5 * double(count))));
    QSet<QString> running;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const bool isLong = characterCount(it.key().section(QChar(0x1), 0, 0)) >= kLongLine;
        if (it.value() >= (isLong ? most : threshold))
            running.insert(it.key());
    }
    // The same by height alone, to the point: pages in order.
    QHash<QString, QHash<long, QList<qsizetype>>> levels;
    for (auto it = heights.cbegin(); it != heights.cend(); ++it) {
        QHash<long, QList<qsizetype>>& level = levels[it.key()];
        for (const auto& [q, y] : it.value())
            level[std::lround(y)].append(q);
    }
    const auto placedAgain = [&](const Line& line, qsizetype p, const QString& key, bool near) {
        // A line set up the page (a turned page) has no height to compare.
        if (!line.box || line.box->height() > line.box->width())
            return true;
        const double y = line.box->y();
        if (near) {
            const QList<std::pair<qsizetype, double>> placed = heights.value(key);
            auto it = std::lower_bound(placed.cbegin(), placed.cend(), p - kRunReach,
                                       [](const std::pair<qsizetype, double>& entry, qsizetype q) { return entry.first < q; });
            for (; it != placed.cend() && it->first <= p + kRunReach; ++it) {
                if (it->first != p && std::abs(it->second - y) <= kSlotSlack)
                    return true;
            }
            return false;
        }
        const QHash<long, QList<qsizetype>> level = levels.value(key);
        for (long at = std::lround(y - kSlotSlack); at <= std::lround(y + kSlotSlack); ++at) {
            const QList<qsizetype> pagesThere = level.value(at);
            if (!pagesThere.isEmpty() && (pagesThere.first() != p || pagesThere.last() != p))
                return true;
        }
        return false;
    };
    // A running line stands at one place on the pages that carry it: a
    // line of the text that comes back wherever the text puts it (a listing
    // that ends every chapter) meets its like at one height on some pages
    // only. Pages from first to last are asked.
    QHash<std::pair<QString, double>, bool> mostlyHereEverywhere;
    const auto mostlyHere = [&](const Line& line, const QString& key, qsizetype first, qsizetype last) {
        if (!line.box || line.box->height() > line.box->width())
            return true;
        const auto placed = heights.constFind(key);
        if (placed == heights.cend())
            return true;
        const double y = line.box->y();
        const bool everywhere = first <= 0 && last >= count - 1;
        if (everywhere) {
            const auto known = mostlyHereEverywhere.constFind({key, y});
            if (known != mostlyHereEverywhere.cend())
                return known.value();
        }
        // The key's places are in page order.
        auto it = std::lower_bound(placed->cbegin(), placed->cend(), first,
                                   [](const std::pair<qsizetype, double>& entry, qsizetype q) { return entry.first < q; });
        qsizetype carrying = 0;
        qsizetype here = 0;
        qsizetype lastCarrying = -1;
        qsizetype lastHere = -1;
        for (; it != placed->cend() && it->first <= last; ++it) {
            if (it->first != lastCarrying) {
                ++carrying;
                lastCarrying = it->first;
            }
            if (it->first != lastHere && std::abs(it->second - y) <= kSlotSlack) {
                ++here;
                lastHere = it->first;
            }
        }
        const bool mostly = 2 * here >= carrying;
        if (everywhere)
            mostlyHereEverywhere.insert({key, y}, mostly);
        return mostly;
    };
    const auto nearby = [count](qsizetype p, const auto& found) {
        for (qsizetype q = std::max<qsizetype>(0, p - kRunReach); q <= std::min(count - 1, p + kRunReach); ++q) {
            if (q != p && found(q))
                return true;
        }
        return false;
    };
    QList<QSet<QString>> edgeKeys(count);
    for (qsizetype p = 0; p < count; ++p) {
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = pages[p][edge.index];
            if (mayRunOn(line, p))
                edgeKeys[p].insert(lineKeys[p][edge.index]);
        }
    }

    // The chapter's share: an edge line whose text comes back at the same
    // place on a page nearby.
    QList<QSet<qsizetype>> removed(count);
    QList<QList<Slot>> edgeSlots(count);
    for (qsizetype p = 0; p < count; ++p) {
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = pages[p][edge.index];
            if (!mayRunOn(line, p) || notes[p].contains(edge.index))
                continue;
            const QString key = lineKeys[p][edge.index];
            const bool everywhere =
                running.contains(key) && placedAgain(line, p, key, false) && mostlyHere(line, key, 0, count - 1);
            if (!everywhere
                && !(nearby(p, [&](qsizetype q) { return edgeKeys[q].contains(key); }) && placedAgain(line, p, key, true)
                     && mostlyHere(line, key, p - kRunReach, p + kRunReach)))
                continue;
            removed[p].insert(edge.index);
            if (const std::optional<Slot> slot = slotOf(line, edge.top))
                edgeSlots[p].append(*slot);
        }
    }
    // A lone running head: an edge line of its own text, where running lines
    // sit on the pages nearby, in their type.
    for (qsizetype p = 0; p < count; ++p) {
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = pages[p][edge.index];
            const std::optional<Slot> slot = slotOf(line, edge.top);
            if (!slot || removed[p].contains(edge.index) || !mayRunOn(line, p) || notes[p].contains(edge.index))
                continue;
            if (nearby(p, [&](qsizetype q) { return edgeSlots[q].contains(*slot); }))
                removed[p].insert(edge.index);
        }
    }

    // A line of the running set goes where such lines sit, not a line of
    // the text that reads the same.
    QList<QSet<qsizetype>> repeating(count);
    for (qsizetype p = 0; p < count; ++p) {
        const QList<Line>& page = pages[p];
        for (qsizetype i = 0; i < page.size(); ++i) {
            const Line& line = page[i];
            if (removed[p].contains(i) || (!lineKeys[p][i].isEmpty() && !notes[p].contains(i) && !isPageNumber(line)
                                           && !isContentLine(line, running) && mayRepeatOn(line, p)
                                           && placedAgain(line, p, lineKeys[p][i], false)
                                           && mostlyHere(line, lineKeys[p][i], 0, count - 1)))
                repeating[p].insert(i);
        }
    }
    // However often it comes back, a line goes only from a page's margin:
    // a line inside the text's block is the text's own ("Approved by the
    // Board." ending every meeting of the minutes). Notes stand apart
    // from that block: a page of endnotes set higher than the text's pages
    // leaves their running head in its margin.
    QList<QSet<qsizetype>> besideText = repeating;
    for (qsizetype p = 0; p < count; ++p)
        besideText[p].unite(notes[p]);
    const TextBlock block(pages, besideText);
    for (qsizetype p = 0; p < count; ++p) {
        const QList<Line>& page = pages[p];
        kept.append(keptLines(page, [&](qsizetype i) {
            const Line& line = page[i];
            return isPageNumber(line) || (repeating[p].contains(i) && block.outside(line, p));
        }));
    }
    return kept;
}

bool isContentLine(const Line& line, const QSet<QString>& running)
{
    static const QRegularExpression pageNumber = pattern("^(page\\s+)?\\d{1,4}(\\s*(of|/)\\s*\\d{1,4})?$", true);
    static const QRegularExpression numberRow = pattern("^\\d{1,4}(\\s+\\d{1,4})+$");
    const QString& text = line.text;
    if (text.isEmpty())
        return true;
    if (pageNumber.match(text).hasMatch() || numberRow.match(text).hasMatch())
        return false;
    if (isOrnament(text))
        return true;
    if (!running.isEmpty() && running.contains(runningKey(text, line.size, line.bold)))
        return false;
    const QStringList words = blankWords(text);
    if (words.size() < 4 || words.size() % 2 != 0)
        return true;
    if (repeatsOnce(words))
        return !running.contains(runningKey(words.mid(0, words.size() / 2).join(QLatin1Char(' ')), line.size, line.bold));
    return true;
}

bool startsFootnote(const QString& text)
{
    // Whatever the note's words begin with: a letter, a quotation, a bracket.
    static const QRegularExpression mark =
        pattern("^(([0-9¹²³⁴⁵⁶⁷⁸⁹⁰]{1,3}|\\[[0-9]{1,3}\\]|[*†‡§¶])[.)]?\\s*|[ivx]{1,6}\\s+)[\\p{L}“‘\"'(\\[]");
    return mark.match(text).hasMatch();
}

namespace {

char32_t leadingCodePoint(const QString& text)
{
    return text.isEmpty() ? 0 : QStringView(text).toUcs4().value(0);
}

bool sentenceEnds(const QString& text)
{
    static const QRegularExpression end = pattern("[.!?…][\"”’)]?$");
    return end.match(text).hasMatch();
}

// Raised digits and roman letters as plain ones, so a mark in the text and
// the number a note begins with compare.
QString plainDigits(QString mark)
{
    static const QString raised = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (QChar& c : mark) {
        const qsizetype digit = raised.indexOf(c);
        if (digit >= 0)
            c = QChar(u'0' + char16_t(digit));
        else if (c == QChar(0x2071))
            c = u'i';
        else if (c == QChar(0x1D5B))
            c = u'v';
        else if (c == QChar(0x02E3))
            c = u'x';
    }
    return mark;
}

// The mark a line begins with when it reads as the start of a note: a
// number of up to three digits or a sign, then anything but more digits.
QString leadingNoteMark(const QString& text)
{
    // A number in brackets ("[2]") is Prawn's.
    static const QRegularExpression mark =
        pattern("^(?:([0-9¹²³⁴⁵⁶⁷⁸⁹⁰]{1,3}|[*†‡§¶∗])[.)]?|\\[([0-9]{1,3})\\])\\s*(?=[^\\s0-9])");
    const QRegularExpressionMatch match = mark.match(text);
    if (!match.hasMatch())
        return {};
    return plainDigits(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
}

// Lower-case roman numerals, as Writer numbers its endnotes.
QString romanNumeral(int n)
{
    static const char* const ones[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    static const char* const tens[] = {"", "x", "xx", "xxx"};
    return n <= 0 || n >= 40 ? QString() : QLatin1String(tens[n / 10]) + QLatin1String(ones[n % 10]);
}

// The lines that begin a note numbered in lower-case roman numerals, and
// the length of each one's mark: a line that begins with the next number
// of the run, a mark raised in the text, then a note's words. The number
// may touch the note's first word ("iibid."): the run's order tells where
// it ends.
QList<QHash<qsizetype, qsizetype>> romanNoteStarts(const Pages& pages, const QSet<QString>& marks,
                                                   const std::function<bool(const Line&)>& small)
{
    QList<QHash<qsizetype, qsizetype>> starts(pages.size());
    int next = 1;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            const Line& line = pages[p][i];
            const QString mark = romanNumeral(next);
            if (mark.isEmpty() || !marks.contains(mark))
                return starts;
            if (!small(line) || !line.text.startsWith(mark) || line.text.size() <= mark.size())
                continue;
            const QChar after = line.text.at(mark.size());
            if (!after.isLetter() && !after.isSpace() && !QStringView(u"“‘\"'([").contains(after))
                continue;
            starts[p].insert(i, mark.size());
            ++next;
        }
    }
    return starts;
}

// The note marks raised in the page's text: runs of raised digits, and
// signs set straight after a word.
QSet<QString> raisedMarks(const QList<Line>& page, const std::function<bool(const Line&)>& small)
{
    static const QRegularExpression marks = pattern("[⁰¹²³⁴⁵⁶⁷⁸⁹]+|[\\x{2071}\\x{1D5B}\\x{2E3}]+|(?<=\\S)[*†‡§¶∗]+");
    QSet<QString> found;
    for (const Line& line : page) {
        if (small(line))
            continue;
        for (const QRegularExpressionMatch& match : marks.globalMatch(line.text)) {
            const QString mark = plainDigits(match.captured());
            found.insert(mark);
            // Signs doubled for the second note ("**") also stand one by one.
            if (!mark.at(0).isLetterOrNumber())
                found.insert(mark.left(1));
        }
    }
    return found;
}

} // namespace

namespace {

FoundNotes findNotes(const Pages& pages, double body, const std::function<bool(const Line&)>& aside)
{
    FoundNotes found(pages.size());
    if (body <= 0)
        return found;
    const std::function<bool(const Line&)> small = [body, &aside](const Line& line) {
        return !line.text.isEmpty() && line.size > 0 && line.size <= body - 1 && !aside(line);
    };
    QList<QSet<QString>> marksOf;
    QSet<QString> allMarks;
    for (const QList<Line>& page : pages) {
        marksOf.append(raisedMarks(page, small));
        allMarks.unite(marksOf.last());
    }
    const bool anyMarks = !allMarks.isEmpty();
    const QList<QHash<qsizetype, qsizetype>> romanStarts = romanNoteStarts(pages, allMarks, small);
    // Where no mark in the text is raised (set in the line's own type),
    // notes are told by their numbers running on through the document.
    // A note the previous page ended in goes on at the foot of this one.
    bool noteGoesOn = false;
    QString lastNote;
    int lastNumber = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QList<Line>& page = pages[p];
        // A note begins with the mark it is called by in the page's text;
        // small type at the foot with no such mark is the page's own text.
        const QSet<QString>& marks = marksOf[p];
        int highest = lastNumber;
        const auto beginsNoteOf = [&](const Line& line, const QSet<QString>& known) {
            if (romanStarts[p].contains(&line - page.data()))
                return true;
            const QString mark = leadingNoteMark(line.text);
            if (mark.isEmpty())
                return false;
            if (anyMarks)
                return known.contains(mark);
            bool number = false;
            const int n = mark.toInt(&number);
            if (!number || (n != 1 && (n <= lastNumber || n > lastNumber + 3)))
                return false;
            highest = std::max(highest, n);
            return true;
        };
        const auto beginsNote = [&](const Line& line) { return beginsNoteOf(line, marks); };
        // The runs of small-type lines at the page's foot or a column's:
        // after them the page ends, or the next column begins higher up.
        QList<std::pair<qsizetype, qsizetype>> runs;
        for (qsizetype i = 0; i < page.size();) {
            if (!small(page[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < page.size() && small(page[end]))
                ++end;
            qsizetype next = end;
            while (next < page.size() && (page[next].text.isEmpty() || aside(page[next])))
                ++next;
            const bool foot = next == page.size()
                || (page[next].box && page[end - 1].box && page[next].box->center().y() > page[i].box->center().y());
            if (foot && end - i <= 16)
                runs.append({i, end});
            i = end;
        }
        qsizetype lastLine = page.size();
        while (lastLine > 0 && aside(page[lastLine - 1]))
            --lastLine;
        // Notes in the text's own type (a word processor's notes in its
        // body style) stand where notes do: the blocks after the page's
        // last breaks, each beginning with a mark raised in the page's text.
        if (anyMarks && (runs.isEmpty() || runs.last().second < lastLine)) {
            const auto textType = [&](const Line& line) {
                return !line.text.isEmpty() && line.size > body - 1 && line.size <= body + 0.5 && !aside(line);
            };
            qsizetype first = lastLine;
            while (first > 0) {
                qsizetype start = first;
                while (start > 0 && textType(page[start - 1]))
                    --start;
                if (start == first || start == 0 || !page[start - 1].gap || !beginsNote(page[start]))
                    break;
                first = start - 1;
            }
            if (first < lastLine && page[first].gap)
                ++first;
            if (first < lastLine && lastLine - first <= 16)
                runs.append({first, lastLine});
        }
        bool endsInNote = false;
        for (qsizetype r = runs.size() - 1; r >= 0; --r) {
            const auto [first, end] = runs[r];
            const bool firstRun = r == 0;
            // Some text of the page's own must come before the notes, but
            // for a page of notes alone; notes there and at the document's
            // end (its endnotes) are called by marks in the text of the
            // pages before too.
            qsizetype before = first;
            if (before > 0 && page[before - 1].gap)
                --before;
            const bool alone = before == 0;
            if (alone && !anyMarks)
                continue;
            const bool documentEnd = !alone && p == pages.size() - 1 && end == lastLine;
            const QSet<QString>& known = alone || documentEnd ? allMarks : marks;
            const auto begins = [&](const Line& line) { return beginsNoteOf(line, known); };
            if (!begins(page[first]) && !(firstRun && noteGoesOn))
                continue;
            // A note that went on ended its page mid-sentence, or goes on
            // here mid-sentence.
            if (!begins(page[first]) && !QChar::isLower(leadingCodePoint(page[first].text))
                && sentenceEnds(lastNote))
                continue;
            NoteRun run{first, end, {}};
            // Endnotes after the text of the last page run from the first
            // number on, one after another (a tally in small type there
            // that no mark calls does not).
            int numbered = 0;
            bool inOrder = true;
            for (qsizetype i = first; i < end; ++i) {
                if (begins(page[i])) {
                    run.starts.insert(i);
                    inOrder = inOrder && leadingNoteMark(page[i].text) == QString::number(++numbered);
                }
                if (const auto roman = romanStarts[p].constFind(i); roman != romanStarts[p].cend())
                    run.romanMarks.insert(i, roman.value());
            }
            if (documentEnd && run.romanMarks.isEmpty() && !marks.contains(leadingNoteMark(page[first].text))
                && !inOrder)
                continue;
            found[p].append(run);
            endsInNote = endsInNote || end == lastLine;
        }
        lastNumber = highest;
        noteGoesOn = endsInNote;
        if (endsInNote)
            lastNote = page[lastLine - 1].text;
    }
    return found;
}

} // namespace

void markFootnotes(Pages& pages, double body)
{
    const FoundNotes notes = findNotes(pages, body, [](const Line&) { return false; });
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QList<Line>& page = pages[p];
        // Last first, so the lines of the runs above keep their places.
        for (const auto& [first, end, starts, romanMarks] : notes[p]) {
            // A mark the engine read together with the note's first word
            // ("1Hester", "iiFrost") stands apart from it, as a note's mark
            // does, and one in brackets ("[2]") reads as the others.
            static const QRegularExpression markJoined = pattern("^(\\d{1,3})(?=[\\p{L}“‘\"'(])");
            static const QRegularExpression bracketed = pattern("^\\[(\\d{1,3})\\]\\s*");
            for (qsizetype i = first; i < end; ++i) {
                page[i].footnote = true;
                QString& text = page[i].text;
                if (const auto roman = romanMarks.constFind(i); roman != romanMarks.cend()) {
                    if (!text.at(roman.value()).isSpace())
                        text.insert(roman.value(), QLatin1Char(' '));
                } else if (starts.contains(i)) {
                    text.replace(markJoined, QStringLiteral("\\1 "));
                    text.replace(bracketed, QStringLiteral("\\1 "));
                } else if (startsFootnote(page[i].text) || i == first) {
                    page[i].noteGoesOn = true;
                }
            }
            // The space above the notes is theirs, not a break in the text.
            if (first > 0 && page[first - 1].gap)
                page.removeAt(first - 1);
        }
    }
}

std::optional<QString> runningTitle(const Pages& pages, const QString& fileName)
{
    if (pages.size() < 4)
        return std::nullopt;
    static const QRegularExpression letter = pattern("\\p{L}");
    QHash<QString, int> counts;
    QHash<QString, QString> firstMet;
    QStringList order; // lower-cased texts as first met, so ties keep page order
    for (const QList<Line>& page : pages) {
        QSet<QString> onPage; // a page adds 1 to each of its candidates
        for (const Line& line : page) {
            QStringList words = blankWords(line.text);
            if (words.size() > 3 && words.size() % 2 == 0 && repeatsOnce(words))
                words = words.mid(0, words.size() / 2);
            if (words.size() < 2 || words.size() > 9)
                continue;
            const QString candidate = words.join(QLatin1Char(' '));
            if (characterCount(candidate) > 69 || !candidate.contains(letter))
                continue;
            const QString key = candidate.toLower();
            if (onPage.contains(key))
                continue;
            onPage.insert(key);
            if (!counts.contains(key)) {
                firstMet.insert(key, candidate);
                order.append(key);
            }
            ++counts[key];
        }
    }
    const int threshold = std::max(4, int(std::floor(0.3 * double(pages.size()))));
    const QStringList fileWords = fileNameWords(fileName);
    QList<std::pair<int, QString>> scored;
    for (const QString& key : order) {
        if (counts.value(key) >= threshold)
            scored.append({titleScore(firstMet.value(key), fileWords), firstMet.value(key)});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scored.isEmpty() || scored.first().first <= 1)
        return std::nullopt;
    if (scored.size() == 1)
        return scored.first().second;
    if (scored[0].first == scored[1].first)
        return std::nullopt;
    return scored.first().second;
}

int titleScore(const QString& candidate, const QStringList& fileWords)
{
    static const QRegularExpression telling = pattern(
        "\\b(report|review|outlook|survey|study|guide|handbook|index|paper|strategy|plan|statement|accounts|"
        "bulletin|yearbook|annual)\\b");
    static const QRegularExpression publisher = pattern(
        "\\b(institute|ltd|limited|inc|llc|plc|gmbh|copyright|confidential|rights reserved|www\\.|journal|"
        "proceedings|conference|university|press)\\b|©|@");
    static const QRegularExpression number = pattern("^[+-]?\\d+$");
    const QString lower = candidate.toLower();
    const QStringList words = blankWords(lower);
    int score = 0;
    if (telling.match(lower).hasMatch())
        score += 2;
    if (publisher.match(lower).hasMatch())
        score -= 4;
    QString initials;
    for (const QString& word : words) {
        if (word.at(0).isLetter())
            initials += word.at(0);
    }
    if (initials.size() >= 2 && fileWords.contains(initials))
        score += 3;
    int shared = 0;
    bool sharedNumber = false;
    for (const QString& word : words) {
        if (!fileWords.contains(word))
            continue;
        if (characterCount(word) >= 4)
            ++shared;
        if (number.match(word).hasMatch())
            sharedNumber = true;
    }
    if (shared > 1)
        score += 3;
    if (sharedNumber)
        score += 1;
    return score;
}

std::optional<QString> metadataTitle(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString title = value->trimmed();
    if (title.isEmpty())
        return std::nullopt;
    if (title.startsWith(QLatin1String("Microsoft Word - ")))
        title = title.mid(17);
    const QString lower = title.toLower();
    const bool rejected = lower.contains(QLatin1String("template")) || lower.contains(QLatin1String("untitled"))
        || (!lower.contains(QLatin1Char(' ')) && (lower.contains(QLatin1Char('_')) || lower.contains(QLatin1Char('-'))))
        || lower.endsWith(QLatin1String(".pdf")) || lower.endsWith(QLatin1String(".doc"))
        || lower.endsWith(QLatin1String(".docx")) || lower.endsWith(QLatin1String(".indd"));
    if (rejected || characterCount(title) <= 3)
        return std::nullopt;
    return title;
}

} // namespace quillmar::PDFImport
