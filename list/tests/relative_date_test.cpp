/*
 * Checks relativeDateText, which words a date as seen from a given now. Both moments are passed
 * in, so the results do not depend on the clock. The first test steps over the limits between
 * units, past and future; the second shows that days follow the calendar of now's time zone.
 */
#include "list/relative_date.h"
#include "list/tests/support/articles.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::testNow;

TEST(RelativeDate, NamesOneUnitAndCountsTheLargestUnit)
{
    const QDateTime now = testNow(); // 10 March 2026, 09:00 UTC
    struct Case { QDateTime date; const char* text; };
    // Counts are cut and not rounded: 3,599 seconds give 59 minutes, and 90 seconds ahead give 1.
    // A single day, week, month or year gets a name, while one second, minute or hour keeps its
    // number. An invalid date gives an empty text.
    const Case cases[] = {
        {now, "now"},
        {now.addMSecs(-400), "now"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-59), "59 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-3599), "59 minutes ago"},
        {now.addSecs(-3600), "1 hour ago"},
        {now.addSecs(-23 * 3600), "23 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addSecs(-47 * 3600), "yesterday"},
        {now.addDays(-2), "2 days ago"},
        {now.addDays(-6), "6 days ago"},
        {now.addDays(-7), "last week"},
        {now.addDays(-13), "last week"},
        {now.addDays(-14), "2 weeks ago"},
        {now.addMonths(-1), "last month"},        // 10 February: 28 days, yet a month
        {now.addDays(-27), "3 weeks ago"},
        {now.addMonths(-11), "11 months ago"},
        {now.addYears(-1), "last year"},
        {now.addYears(-3).addDays(1), "2 years ago"},
        {now.addSecs(90), "in 1 minute"},
        {now.addDays(1), "tomorrow"},
        {now.addDays(3), "in 3 days"},
        {now.addDays(8), "next week"},
        {now.addYears(2), "in 2 years"},
        {QDateTime(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeDateText(c.date, now), QString::fromUtf8(c.text)) << c.date.toString(Qt::ISODate).toStdString();
}

TEST(RelativeDate, CountsCalendarDaysInNowsTimeZone)
{
    // New York moved its clocks forward on 8 March 2026: from 10:00 on the
    // 7th to 10:00 on the 8th is 23 hours, and a calendar day there. The date
    // is stored in UTC; now's zone decides.
    const QTimeZone newYork("America/New_York");
    // 15:00 UTC is 10:00 in New York on the 7th. On the 8th, 10:00 there is 14:00 UTC, so both
    // calls compare the same two instants and differ in zone alone.
    const QDateTime savedAt(QDate(2026, 3, 7), QTime(15, 0), Qt::UTC);
    EXPECT_EQ(relativeDateText(savedAt, QDateTime(QDate(2026, 3, 8), QTime(10, 0), newYork)), "yesterday");
    EXPECT_EQ(relativeDateText(savedAt, QDateTime(QDate(2026, 3, 8), QTime(14, 0), Qt::UTC)), "23 hours ago");
}
