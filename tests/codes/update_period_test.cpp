/*
 * Checks how the text of an update interval becomes a whole number from 0 to 65535, or no value
 * when it is refused. Zero is a valid result, distinct from no value.
 */
#include "codes/update_period.h"

#include <gtest/gtest.h>

#include <optional>

namespace tobimaru {
namespace {

TEST(ReadUpdatePeriod, RoundsHalfToEvenAndKeepsTheIntervalOnBadInput) {
    const struct {
        const char* text;
        // The range applies after rounding: "-0.4" becomes 0 and is accepted, while "65535.5" lies
        // between odd 65535 and even 65536, goes to 65536 and is refused.
        std::optional<int> expected;
        const char* label;
    } cases[] = {
        {"1", 1, "initial text"},
        {" 250 ", 250, "blanks around"},
        {"2.5", 2, "half goes to the even neighbour (down)"},
        {"3.5", 4, "half goes to the even neighbour (up)"},
        {"2.51", 3, "above half rounds up"},
        {"0", 0, "0 stops the timer"},
        {"0.4", 0, "rounds to 0"},
        {"-0.4", 0, "small negative rounds to 0"},
        {"65535", 65535, "largest interval"},
        {"65535.4", 65535, "rounds down into range"},
        {"65535.5", std::nullopt, "rounds to 65536"},
        {"65536", std::nullopt, "above the range"},
        {"-1", std::nullopt, "negative"},
        {"1e3", 1000, "exponent"},
        {"abc", std::nullopt, "not a number"},
        {"", std::nullopt, "empty"},
        {"12abc", std::nullopt, "trailing garbage"},
        {"nan", std::nullopt, "not a number (nan)"},
        {"inf", std::nullopt, "infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadUpdatePeriod(QString::fromUtf8(c.text)), c.expected);
    }
}

} // namespace
} // namespace tobimaru
