#include "imports/pdf_running.h"

#include "platform/text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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

QString runningKey(const QString& text, double size)
{
    // Lines in type of their own size (recognised ones have none) are told
    // apart by it: a chapter's title as its running head in small type is
    // not its heading in large type.
    const QString form = runningForm(text);
    return size > 0 ? form + QChar(0x1) + QString::number(std::lround(size * 2)) : form;
}

bool isOrnament(const QString& text)
{
    static const QRegularExpression ornament = pattern("^[*⁂#~•·◆◇❖❦❧✦✱✳✻✽§—–_=\\-](\\s*[*⁂#~•·◆◇❖❦❧✦✱✳✻✽§—–_=\\-]){0,11}$");
    return characterCount(text) <= 24 && ornament.match(text).hasMatch();
}

namespace {

// How far apart two pages of one run of running lines may be: running heads
// that alternate between the book and the chapter come every other page.
constexpr int kRunReach = 2;

// A line at the very top or foot of a page (page numbers aside) that stands
// apart from the text, as running lines do: a gap lies between it and the
// line next to it. Recognised lines, which have no gaps, stand apart at the
// page's edges.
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
    QList<Edge> edges;
    if (order.size() < 2)
        return edges;
    if (!boxes) {
        edges.append({order.first(), true});
        edges.append({order.last(), false});
        return edges;
    }
    std::stable_sort(order.begin(), order.end(), [&page](qsizetype a, qsizetype b) {
        return page[a].box->center().y() > page[b].box->center().y();
    });
    // Apart from the text: a gap follows a head in reading order, and comes
    // before a foot.
    const qsizetype top = order.first();
    if (top + 1 < page.size() && page[top + 1].gap)
        edges.append({top, true});
    const qsizetype foot = order.last();
    if (foot > 0 && page[foot - 1].gap)
        edges.append({foot, false});
    return edges;
}

// Where an edge line sits: its height on the page and its size. A running
// head of its own text (a short chapter's title) sits where the running lines
// of the pages around it sit.
struct Slot {
    double y = 0;
    long size = 0;
    bool top = false;
    bool operator==(const Slot& other) const
    {
        return top == other.top && size == other.size && std::abs(y - other.y) <= 1;
    }
};

std::optional<Slot> slotOf(const Line& line, bool top)
{
    if (!line.box || line.size <= 0)
        return std::nullopt;
    return Slot{line.box->y(), std::lround(line.size * 2), top};
}

bool mayRun(const QString& text)
{
    return characterCount(text) < 70 && !isOrnament(text);
}

} // namespace

Pages removeRunningLines(const Pages& pages)
{
    const qsizetype count = pages.size();
    QList<QList<Edge>> edges(count);
    QList<QSet<QString>> edgeKeys(count);
    QHash<QString, int> counts;
    for (qsizetype p = 0; p < count; ++p) {
        const QList<Line>& page = pages[p];
        QSet<QString> keys;
        for (const Line& line : page) {
            if (!line.text.isEmpty() && mayRun(line.text))
                keys.insert(runningKey(line.text, line.size));
        }
        for (const QString& key : keys)
            ++counts[key];
        edges[p] = edgesOf(page);
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = page[edge.index];
            if (mayRun(line.text))
                edgeKeys[p].insert(runningKey(line.text, line.size));
        }
    }
    const int threshold = std::max(4, int(std::ceil(0.2 * double(count))));
    QSet<QString> running;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= threshold)
            running.insert(it.key());
    }
    const auto nearby = [count](qsizetype p, const auto& found) {
        for (qsizetype q = std::max<qsizetype>(0, p - kRunReach); q <= std::min(count - 1, p + kRunReach); ++q) {
            if (q != p && found(q))
                return true;
        }
        return false;
    };

    // The chapter's share: an edge line whose text comes back at the edge of
    // a page nearby.
    QList<QSet<qsizetype>> removed(count);
    QList<QList<Slot>> edgeSlots(count);
    for (qsizetype p = 0; p < count; ++p) {
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = pages[p][edge.index];
            if (!mayRun(line.text))
                continue;
            const QString key = runningKey(line.text, line.size);
            if (!running.contains(key) && !nearby(p, [&](qsizetype q) { return edgeKeys[q].contains(key); }))
                continue;
            removed[p].insert(edge.index);
            if (const std::optional<Slot> slot = slotOf(line, edge.top))
                edgeSlots[p].append(*slot);
        }
    }
    // A lone running head: an edge line of its own text, where running lines
    // sit on the pages nearby.
    for (qsizetype p = 0; p < count; ++p) {
        for (const Edge& edge : std::as_const(edges[p])) {
            const Line& line = pages[p][edge.index];
            const std::optional<Slot> slot = slotOf(line, edge.top);
            if (!slot || removed[p].contains(edge.index) || !mayRun(line.text))
                continue;
            if (nearby(p, [&](qsizetype q) { return edgeSlots[q].contains(*slot); }))
                removed[p].insert(edge.index);
        }
    }

    Pages kept;
    kept.reserve(count);
    for (qsizetype p = 0; p < count; ++p) {
        // Only the lines go: a gap between two lines of the text stays, and a
        // gap left at either end of the page goes, since a page boundary ends
        // nothing.
        QList<Line> lines;
        lines.reserve(pages[p].size());
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            const Line& line = pages[p][i];
            if (removed[p].contains(i) || !isContentLine(line, running))
                continue;
            if (line.gap && (lines.isEmpty() || lines.last().gap))
                continue;
            lines.append(line);
        }
        if (!lines.isEmpty() && lines.last().gap)
            lines.removeLast();
        kept.append(lines);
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
    if (!running.isEmpty() && characterCount(text) <= 69 && running.contains(runningKey(text, line.size)))
        return false;
    const QStringList words = blankWords(text);
    if (words.size() < 4 || words.size() % 2 != 0)
        return true;
    if (repeatsOnce(words))
        return !running.contains(runningKey(words.mid(0, words.size() / 2).join(QLatin1Char(' ')), line.size));
    return true;
}

bool startsFootnote(const QString& text)
{
    static const QRegularExpression mark = pattern("^([0-9¹²³⁴⁵⁶⁷⁸⁹⁰]{1,3}|[*†‡§¶])[.)]?\\s*\\p{L}");
    return mark.match(text).hasMatch();
}

void markFootnotes(Pages& pages, double body)
{
    if (body <= 0)
        return;
    for (QList<Line>& page : pages) {
        // The run of small-type lines the page ends in.
        qsizetype first = page.size();
        while (first > 0) {
            const Line& line = page[first - 1];
            if (line.text.isEmpty() || line.size <= 0 || line.size > body - 1)
                break;
            --first;
        }
        if (first == page.size() || page.size() - first > 12)
            continue;
        if (!startsFootnote(page[first].text))
            continue;
        // Some text of the page's own must come before the notes.
        qsizetype before = first;
        if (before > 0 && page[before - 1].gap)
            --before;
        if (before == 0)
            continue;
        for (qsizetype i = first; i < page.size(); ++i)
            page[i].footnote = true;
        // The space above the notes is theirs, not a break in the text.
        if (before < first)
            page.removeAt(before);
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
