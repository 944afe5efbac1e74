/*
 * Turns the distance between two moments into short English text by trying units from years down
 * to seconds and stopping at the first that fits at least once. relativeDateText puts the earlier
 * moment in `from` and the later in `to`, so counting only runs forward and `past` alone picks the
 * wording. wholeSteps counts the calendar units and counted words the result.
 */
#include "list/relative_date.h"

#include <QTimeZone>

namespace quillmar {

namespace {

struct Unit {
    const char* singular;
    const char* last; // the named form of one unit back, if any
    const char* next; // and of one unit ahead
};

QString counted(int count, const Unit& unit, bool past)
{
    if (count == 1 && past && unit.last)
        return QString::fromLatin1(unit.last);
    if (count == 1 && !past && unit.next)
        return QString::fromLatin1(unit.next);
    const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit.singular)
                           + (count == 1 ? QString() : QStringLiteral("s"));
    return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

// The largest whole number of steps from `from` that stays at or before `to`,
// starting from an estimate that is never too small by more than one.
template <typename Step>
int wholeSteps(const QDateTime& from, const QDateTime& to, int estimate, Step step)
{
    int count = qMax(0, estimate);
    // The estimate ignores the smaller fields: 31 December to 1 January estimates one year,
    // overshoots `to` and drops to 0.
    while (count > 0 && step(from, count) > to)
        --count;
    // Each probe steps from `from` itself, so a day clamped in a short month does not carry over:
    // 31 January plus two months is still 31 March.
    while (step(from, count + 1) <= to)
        ++count;
    return count;
}

} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const QDateTime then = date.toTimeZone(now.timeZone());
    const bool past = then <= now;
    const QDateTime from = past ? then : now;
    const QDateTime to = past ? now : then;

    const int years = wholeSteps(from, to, to.date().year() - from.date().year(),
                                 [](const QDateTime& d, int n) { return d.addYears(n); });
    if (years > 0)
        return counted(years, {"year", "last year", "next year"}, past);
    const int months = wholeSteps(from, to, (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month(),
                                  [](const QDateTime& d, int n) { return d.addMonths(n); });
    if (months > 0)
        return counted(months, {"month", "last month", "next month"}, past);
    // Yesterday 23:00 to today 01:00 is estimated as one day but drops to 0, so it reads "2 hours
    // ago".
    const int days = wholeSteps(from, to, int(from.date().daysTo(to.date())),
                                [](const QDateTime& d, int n) { return d.addDays(n); });
    // 13 days give 13 / 7 = 1, hence "last week".
    if (days >= 7)
        return counted(days / 7, {"week", "last week", "next week"}, past);
    if (days > 0)
        return counted(days, {"day", "yesterday", "tomorrow"}, past);
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 3600)
        return counted(int(seconds / 3600), {"hour", nullptr, nullptr}, past);
    if (seconds >= 60)
        return counted(int(seconds / 60), {"minute", nullptr, nullptr}, past);
    if (seconds >= 1)
        return counted(int(seconds), {"second", nullptr, nullptr}, past);
    return QStringLiteral("now");
}

} // namespace quillmar
