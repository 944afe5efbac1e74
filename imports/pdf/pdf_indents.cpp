#include "imports/pdf/pdf_lines.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillmar::PDFImport {
namespace {

// The edges many of a page's lines share (to the point), lowest first. An
// edge a little right of a busier one is where its indented lines start,
// not a column's edge of its own.
QList<double> sharedEdges(const QList<double>& edges, double indentReach)
{
    QHash<long, int> counts;
    for (const double edge : edges)
        ++counts[std::lround(edge)];
    const int least = std::max(3, int(std::ceil(0.15 * double(edges.size()))));
    QList<std::pair<long, int>> busy;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int near = it.value() + counts.value(it.key() - 1) + counts.value(it.key() + 1);
        // The busiest point of a run of neighbours stands for it.
        if (near >= least && it.value() >= counts.value(it.key() - 1) && it.value() > counts.value(it.key() + 1))
            busy.append({it.key(), near});
    }
    std::sort(busy.begin(), busy.end());
    QList<double> shared;
    for (qsizetype i = 0; i < busy.size(); ++i) {
        const bool indent = std::any_of(busy.cbegin(), busy.cbegin() + i, [&](const std::pair<long, int>& other) {
            return busy[i].first - other.first <= indentReach && other.second >= busy[i].second;
        });
        if (!indent)
            shared.append(double(busy[i].first));
    }
    return shared;
}

// The widest first-line indent: four ems of 12-point type.
constexpr double kIndentReach = 48;
// A page of fewer lines shows no edge its lines share.
constexpr qsizetype kTellingLines = 6;

bool counts(const Line& line)
{
    return !line.text.isEmpty() && line.box && !line.footnote && line.size > 0;
}

// Whether the line begins with a mark a typesetter may hang in the margin.
bool hangsOut(const Line& line)
{
    static const QString marks = QStringLiteral("“‘\"'«»„‚(—–-");
    return marks.contains(line.text.front());
}

} // namespace

void markIndents(Pages& pages)
{
    // The text's lines in reading order with their insets; none for a line
    // outside the page's edges, and a break (nullptr) for an empty line.
    struct Inset {
        Line* line = nullptr;
        std::optional<double> inset;
        bool ragged = false; // on a page set flush left only
    };
    QList<Inset> text;
    // Whether each page is set flush on both sides. A page of a few lines
    // (a chapter's or the document's last) shows no right edge of its own:
    // it is set as the page before it that shows one, or else the one after.
    QList<std::optional<bool>> told;
    QList<bool> justifiedOf;
    for (const QList<Line>& page : std::as_const(pages)) {
        QList<double> rights;
        for (const Line& line : page) {
            if (counts(line))
                rights.append(line.box->right());
        }
        const QList<double> rightEdges = sharedEdges(rights, 0);
        const qsizetype atRight = std::count_if(rights.cbegin(), rights.cend(), [&](double right) {
            return std::any_of(rightEdges.cbegin(), rightEdges.cend(), [right](double e) { return std::abs(e - right) <= 1.5; });
        });
        // A third of the lines at one right edge: the few full lines of a
        // ragged page (a print's head and foot) do not make it justified.
        const bool justified = 3 * atRight >= rights.size();
        told.append(rights.size() >= kTellingLines ? std::optional(justified) : std::nullopt);
        justifiedOf.append(justified);
    }
    const auto firstTold =
        std::find_if(told.cbegin(), told.cend(), [](const std::optional<bool>& t) { return t.has_value(); });
    std::optional<bool> before = firstTold != told.cend() ? *firstTold : std::nullopt;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        before = told[p] ? told[p] : before;
        if (before)
            justifiedOf[p] = *before;
    }
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QList<Line>& page = pages[p];
        QList<double> lefts;
        for (const Line& line : page) {
            if (counts(line))
                lefts.append(line.box->left());
        }
        const QList<double> leftEdges = sharedEdges(lefts, kIndentReach);
        // Set flush on both sides: prose. Flush left only, prose where most
        // lines start at an edge; verse and code set in every other line do not.
        const bool justified = justifiedOf[p];
        const qsizetype atEdges = std::count_if(lefts.cbegin(), lefts.cend(), [&](double left) {
            return std::any_of(leftEdges.cbegin(), leftEdges.cend(), [left](double e) { return std::abs(e - left) <= 1.5; });
        });
        const bool prose = justified || 3 * atEdges >= 2 * lefts.size();
        for (Line& line : page) {
            if (line.text.isEmpty()) {
                text.append(Inset{});
                continue;
            }
            if (!counts(line))
                continue;
            // A mark hung out in the margin (a quotation mark, a dash) puts
            // the line's start that far left of its column's edge.
            const double left = line.box->left() + (hangsOut(line) ? line.size / 2 : 0);
            const auto edge = std::find_if(leftEdges.crbegin(), leftEdges.crend(), [left](double e) { return e <= left + 1.5; });
            std::optional<double> inset;
            if (prose && edge != leftEdges.crend())
                inset = std::max(0.0, line.box->left() - *edge);
            line.flushLeft = !justified;
            text.append({&line, inset, !justified});
        }
    }
    const auto alike = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a && b && std::abs(*a - *b) <= 1;
    };
    static const QRegularExpression entryLabel(QStringLiteral("^(\\[\\w{1,8}\\]|\\d{1,3}\\.)\\s"));
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?:;\"”’)\\]—]\\S{0,3}$"));
    for (qsizetype i = 1; i < text.size(); ++i) {
        const auto& [line, inset, ragged] = text[i];
        const auto& [before, insetBefore, raggedBefore] = text[i - 1];
        if (!line || !inset || !before || !insetBefore)
            continue;
        // The next entry of a list set with hanging indents, its label out.
        if (*inset + 1.5 < *insetBefore && entryLabel.match(line->text).hasMatch()) {
            line->indented = true;
            continue;
        }
        if (*inset <= 1.5 || *inset > kIndentReach)
            continue;
        // A run of lines set in alike (a block quotation, a list's or a
        // reference's hanging lines) is no run of paragraphs: the other
        // rules divide it.
        const bool alikeAfter = i + 1 < text.size() && text[i + 1].line && alike(inset, text[i + 1].inset);
        if (alike(inset, insetBefore) || alikeAfter)
            continue;
        // A word broken at the line's end goes on; so does an entry set
        // with a hanging indent, its label out and the rest in.
        if (before->text.endsWith(u'-') || (*insetBefore < *inset && entryLabel.match(before->text).hasMatch()))
            continue;
        // Flush left, where short lines are no sign of an end: the line
        // before ends a sentence.
        if (ragged && !sentenceEnd.match(before->text).hasMatch())
            continue;
        line->indented = true;
    }
}

} // namespace quillmar::PDFImport
