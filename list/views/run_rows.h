#pragma once

#include "list/views/row_look.h"

#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace quillmar {

// The header of one run of the Reading tab: a fold chevron when it can
// fold, the title, the count (with the new arrivals in the accent) and, while
// folded, a second line.
struct RunHeader {
    double listScale = 1.0;
    QString title;
    std::optional<QString> count;
    std::optional<QString> fresh;
    std::optional<QString> line;
    bool open = true;
    bool canToggle = false; // the run has a fold action: chevron shown, clicks fold
    bool hovering = false;
    // The chevron's turn while it animates (0 folded, 1 open); none means at
    // rest.
    std::optional<double> openAmount;
};

class RunHeaderPainter {
public:
    static int height(const RunHeader& header, int width);
    static void paint(QPainter& painter, const QRect& rect, const RunHeader& header, const RowLook& look);
};

// The body of a run: its rows stand 14 points in, beside a thin rule that
// joins them. In the flat list each row of a run is drawn through it; the
// first and last rows keep the rule 4 points from the run's ends.
class RunBodyPainter {
public:
    static QRect contentRect(const QRect& rowRect);
    static void paintRule(QPainter& painter, const QRect& rowRect, bool firstInRun, bool lastInRun,
                          const RowLook& look);
};

} // namespace quillmar
