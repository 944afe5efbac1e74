/*
 * Turns the date text of a feed item into a UTC moment, or into nothing. Two anchored patterns are
 * tried in turn, the internet form and then the mail form; they only pick out the fields, and one
 * shared builder checks the ranges and applies the zone offset. Spaces at either end make both
 * patterns fail, so the text must come in trimmed, as the feed reader passes it.
 */
#include "follows/feed_date.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quillmar {
namespace {

std::optional<QDateTime> makeDate(int year, int month, int day, int hour, int minute, int second, int ms,
                                  int offsetSeconds)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // The patterns check digits, not ranges, so impossible values end here: 30 February, hour 24,
    // or second 60, which means a leap second gives nothing. Offsets may reach 14 hours either
    // way: "+14:00" passes, "+14:01" does not.
    if (!date.isValid() || !time.isValid() || offsetSeconds < -14 * 3600 || offsetSeconds > 14 * 3600)
        return std::nullopt;
    const QDateTime moment(date, time, QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

// The internet date-time readers: the plain one, and the one that also takes
// fractional seconds. Both want a zone, "Z" or an offset with a colon.
std::optional<QDateTime> parseInternetDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int offset = 0;
    if (m.capturedLength(8) == 0) {
        // Seconds east of UTC: "+05:30" gives (5 * 60 + 30) * 60 = 19800, and "-05:30" gives
        // -19800. With "Z" the offset stays 0.
        offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        if (m.captured(9) == u"-")
            offset = -offset;
    }
    // The digits are a fraction, so they are padded before being cut to three: ".5" becomes "500",
    // not 5 ms, and ".123456" becomes "123", cut rather than rounded.
    const int ms = m.capturedLength(7) ? (m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
    return makeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                    m.captured(5).toInt(), m.captured(6).toInt(), ms, offset);
}

std::optional<int> zoneOffset(const QString& zone)
{
    // The colon and the prefix are optional: "+0200", "+02:00" and "GMT+0200" all give 7200.
    static const QRegularExpression numeric(QStringLiteral("^(?:GMT|UTC)?([+-])(\\d{2}):?(\\d{2})$"));
    const QRegularExpressionMatch m = numeric.match(zone);
    if (m.hasMatch()) {
        const int offset = (m.captured(2).toInt() * 60 + m.captured(3).toInt()) * 60;
        return m.captured(1) == u"-" ? -offset : offset;
    }
    // The zone names the POSIX English locale reads.
    struct Named { const char16_t* name; int hours; };
    static const Named names[] = {
        {u"GMT", 0}, {u"UTC", 0}, {u"UT", 0}, {u"Z", 0},
        {u"EST", -5}, {u"EDT", -4}, {u"CST", -6}, {u"CDT", -5},
        {u"MST", -7}, {u"MDT", -6}, {u"PST", -8}, {u"PDT", -7},
    };
    for (const Named& named : names) {
        if (zone.compare(QStringView(named.name), Qt::CaseInsensitive) == 0)
            return named.hours * 3600;
    }
    // An unknown zone makes the caller reject the whole date instead of taking it as UTC.
    return std::nullopt;
}

// "EEE, dd MMM yyyy HH:mm:ss Z|zzz", "dd MMM yyyy HH:mm:ss Z" and
// "EEE, dd MMM yyyy HH:mm Z": without a weekday the seconds are required.
std::optional<QDateTime> parseMailDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:([A-Za-z]{3}),\\s*)?(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s+(\\S+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool weekday = m.capturedLength(1) > 0;
    const bool seconds = m.capturedLength(7) > 0;
    if (!weekday && !seconds)
        return std::nullopt;
    if (weekday) {
        static const QStringList days = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};
        // Only the name is checked, not whether it fits the date: "Mon, 01 May 2024" is read
        // although that day was a Wednesday.
        if (!days.contains(m.captured(1).toLower()))
            return std::nullopt;
    }
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // An unknown month gives -1 + 1 = 0, which is refused below; "may" at index 4 gives 5.
    const int month = int(months.indexOf(m.captured(3).toLower())) + 1;
    const std::optional<int> offset = zoneOffset(m.captured(8));
    if (month == 0 || !offset)
        return std::nullopt;
    return makeDate(m.captured(4).toInt(), month, m.captured(2).toInt(), m.captured(5).toInt(),
                    m.captured(6).toInt(), seconds ? m.captured(7).toInt() : 0, 0, *offset);
}

} // namespace

std::optional<QDateTime> parseFeedDate(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (auto date = parseInternetDate(text))
        return date;
    return parseMailDate(text);
}

} // namespace quillmar
