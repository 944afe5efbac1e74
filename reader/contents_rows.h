#pragma once

#include "reader/reader_page.h"

#include <QList>
#include <QString>

namespace quillmar {

// How a row of the contents list is coloured: the user's accent for the
// heading being read, the text colour near the top level, a dimmer one deeper.
enum class ContentsColour { accent, primary, secondary };

struct ContentsRow {
    int id = 0;
    QString text;
    int indent = 0;       // points from the leading edge
    bool medium = false;  // medium weight: the heading being read
    ContentsColour colour = ContentsColour::primary;

    bool operator==(const ContentsRow&) const = default;
};

// The smallest level among the headings; 2 for none.
int contentsTopLevel(const QList<Heading>& headings);

// One row per heading, in order. `current` is the id being read, −1 for none.
// Rows step in 14 points per level below the top; the top level and the one
// under it share the darker colour.
QList<ContentsRow> contentsRows(const QList<Heading>& headings, int current);

// The name the probe prints for a colour: "accent", "primary", "secondary".
QString contentsColourName(ContentsColour colour);

} // namespace quillmar
