/*
 * Converts between what the text panel shows and what is stored: a pointer position becomes one of
 * seven size steps, and a tag becomes a place in a list of options.
 */
#include "reader/text_panel_rules.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

int sizeRailIndex(double x, double width)
{
    // The negated test also catches a NaN width. A NaN x is caught here too, because clamp would
    // pass it on to the int conversion.
    if (!(width > 0) || std::isnan(x))
        return 0;
    // With x = 30 on a rail 120 wide, 0.25 times 6 is 1.5, which gives step 2.
    const double fraction = std::clamp(x / width, 0.0, 1.0);
    // std::round takes halves away from zero, so a point exactly between two
    // ticks goes to the larger step.
    return int(std::round(fraction * 6));
}

QList<ChoiceOption> readByOptions()
{
    return {{QStringLiteral("scroll"), QStringLiteral("Scrolling")}, {QStringLiteral("pages"), QStringLiteral("Pages")}};
}

QList<ChoiceOption> lookOptions()
{
    return {{QStringLiteral("paper"), QStringLiteral("Paper")}, {QStringLiteral("open"), QStringLiteral("Open")}};
}

QList<ChoiceOption> pageOptions()
{
    return {{QStringLiteral("normal"), QStringLiteral("Normal")}, {QStringLiteral("wide"), QStringLiteral("Wide")}};
}

QList<ChoiceOption> lightOptions()
{
    return {{QStringLiteral("system"), QStringLiteral("System")},
            {QStringLiteral("light"), QStringLiteral("Light")},
            {QStringLiteral("dark"), QStringLiteral("Dark")}};
}

int choiceIndex(const QList<ChoiceOption>& options, const QString& selection)
{
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].tag == selection)
            return i;
    }
    return -1;
}

QString pageTag(bool wideReading)
{
    return wideReading ? QStringLiteral("wide") : QStringLiteral("normal");
}

bool wideReadingFor(const QString& tag)
{
    // A tag other than "wide", even an empty or stray one, reads as normal.
    return tag == QLatin1String("wide");
}

} // namespace quillmar
