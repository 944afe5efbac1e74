#pragma once

#include <QDateTime>
#include <QString>

namespace quillmar {

// A date relative to now in words, as the rows show saved and archived
// dates: the largest calendar unit between the two, named where English has
// a name for one of it ("yesterday", "last week", "tomorrow"), else counted
// ("3 days ago", "in 2 hours"); "now" within the same second. Units are
// counted in now's time zone, so a day is a calendar day across a clock
// change. An invalid date gives an empty text.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

} // namespace quillmar
