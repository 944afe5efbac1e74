/*
 * Turns headings into styled rows in two passes: the first finds the smallest level, so that the
 * second can set indents and colours relative to it.
 */
#include "reader/contents_rows.h"

#include <algorithm>

namespace quillmar {

int contentsTopLevel(const QList<Heading>& headings)
{
    if (headings.isEmpty())
        return 2;
    int top = headings.first().level;
    for (const Heading& h : headings)
        top = std::min(top, h.level);
    return top;
}

QList<ContentsRow> contentsRows(const QList<Heading>& headings, int current)
{
    const int top = contentsTopLevel(headings);
    QList<ContentsRow> rows;
    rows.reserve(headings.size());
    for (const Heading& h : headings) {
        ContentsRow row;
        row.id = h.id;
        row.text = h.text;
        // Never negative, as top is the minimum: levels 2, 3 and 4 give 0, 14 and 28.
        row.indent = (h.level - top) * 14;
        // A negative current marks no row, whatever ids the headings carry.
        row.medium = current >= 0 && h.id == current;
        if (row.medium)
            row.colour = ContentsColour::accent;
        else
            row.colour = h.level <= top + 1 ? ContentsColour::primary : ContentsColour::secondary;
        rows.append(row);
    }
    return rows;
}

QString contentsColourName(ContentsColour colour)
{
    switch (colour) {
    case ContentsColour::accent:
        return QStringLiteral("accent");
    case ContentsColour::primary:
        return QStringLiteral("primary");
    case ContentsColour::secondary:
        break;
    }
    // Placed after the switch so that a value outside the enum still gets a name.
    return QStringLiteral("secondary");
}

} // namespace quillmar
