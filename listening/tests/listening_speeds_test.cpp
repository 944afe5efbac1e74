/*
 * Checks that a stored speed, once passed through currentSpeed, gives the expected label and
 * checks at most one row of listeningSpeeds. Label and check are judged from the same current
 * value, so a case fails if the two disagree about the speed. The labels of the whole list are
 * then compared in their order.
 */
#include "listening/listening_speeds.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

namespace quillmar {
namespace {

TEST(ListeningSpeeds, LabelAndCheckFollowTheStoredSpeed)
{
    struct Case {
        const char* name;
        std::optional<double> stored;
        QString label;
        int checkedRow; // -1: none
    } cases[] = {
        {"none", std::nullopt, QStringLiteral("1×"), 2},
        {"zero", 0.0, QStringLiteral("1×"), 2},
        {"negative", -2.0, QStringLiteral("1×"), 2},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), QStringLiteral("1×"), 2},
        {"set elsewhere", 1.25, QStringLiteral("1.25×"), -1},
        {"a row", 1.5, QStringLiteral("1.5×"), 5},
        {"the fastest", 2.0, QStringLiteral("2×"), 6},
        {"the slowest", 0.8, QStringLiteral("0.8×"), 0},
    };
    for (const Case& c : cases) {
        const double current = currentSpeed(c.stored);
        EXPECT_EQ(speedLabel(current), c.label) << c.name;
        // Row 2 is 1×, so 0, -2 and NaN all check it. 1.25 is kept as a speed but equals no row,
        // which leaves -1.
        int checked = -1;
        for (int row = 0; row < int(listeningSpeeds.size()); ++row) {
            if (speedChecked(listeningSpeeds[row], current)) {
                EXPECT_EQ(checked, -1) << c.name << ": two rows checked";
                checked = row;
            }
        }
        EXPECT_EQ(checked, c.checkedRow) << c.name;
    }
    QStringList labels;
    for (const double speed : listeningSpeeds)
        labels << speedLabel(speed);
    EXPECT_EQ(labels.join(' '), QStringLiteral("0.8× 0.9× 1× 1.1× 1.2× 1.5× 2×"));
}

} // namespace
} // namespace quillmar
