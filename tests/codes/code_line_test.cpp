/*
 * Checks the conversion of code lines into the text form of a memory write. A single line gives
 * "address-value", and a repeat line together with its partner gives a range "first>last-value",
 * with ":step" after the last address where the copies are not adjacent. Both conversions take the
 * base as the text of its input field and give no value when a part they need cannot be read.
 */
#include "codes/code_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace tobimaru {
namespace {

// The field holds RamBase plus 100 hex, so the conversion takes 100 hex off again: for 80012345
// the address is 00A1B300 - 100 + 012345 = A2D545.
const QString kBase = QStringLiteral("00A1B300"); // RamBase 00A1B200

struct LineCase {
    const char* line;
    const char* base;
    std::optional<const char*> expected;
    const char* label;
};

// The last six of the first eight characters are the offset, and the value is taken from the end
// of the line: ABCD is written as CDAB, low byte first. With a base of FFFFFFFF, offset 200 gives
// 1000000FF, which wraps to FF. With a base of 100000000, offset 100 gives 100000000, which is
// kept whole.
TEST(MakePokeText, ConvertsSingleWriteLines) {
    const LineCase cases[] = {
        {"80012345 ABCD", "00A1B300", "A2D545-CDAB", "16-bit, low byte first"},
        {"30012345 00EF", "00A1B300", "A2D545-EF", "8-bit keeps the low byte"},
        {"80012345ABCD", "00A1B300", "A2D545-CDAB", "no blank: value from the end"},
        {"31012345 00EF", "00A1B300", "A2D545-EF", "only the first character decides 8-bit"},
        {"70012345 ABCD", "00A1B300", "A2D545-CDAB", "any other type digit is 16-bit"},
        {"80abcdef 12cd", "00A1B300", "14D7FEF-cd12", "lower case read, address upper case"},
        {"80000010 1234", "00000100", "10-3412", "address without leading zeros"},
        {"80000200 1234", "FFFFFFFF", "FF-3412", "address sum modulo 2^32"},
        {"80000100 1234", "100000000", "100000000-3412", "a base of exactly 4 GiB does not wrap"},
        {"80000000 1234", "100000000", "FFFFFF00-3412", "a base of 4 GiB, console offset 0"},
        {"80012345 AB?D", "00A1B300", "A2D545-?DAB", "value digits are left to the writer"},
        {"80012345 A>12", "00A1B300", "A2D545-12A>",
         "a \">\" among the value digits keeps the single form, which the writer refuses"},
        {"80012345 ABCD", "User Define", std::nullopt, "base field not found yet"},
        {"80FFFFFF ABCD", "7FFFFFFFFFFFFFFF", std::nullopt,
         "base beyond any address space: no overflow, nothing to write to"},
        {"80012345 ABCD", "", std::nullopt, "empty base field"},
        {"8001G345 ABCD", "00A1B300", std::nullopt, "address digits not hex"},
        {"80 12345 ABCD", "00A1B300", std::nullopt, "blank among the address digits"},
        {"8001234", "00A1B300", std::nullopt, "shorter than eight characters"},
        {"", "00A1B300", std::nullopt, "empty line"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto text = MakePokeText(QString::fromUtf8(c.line), QString::fromUtf8(c.base));
        // Stops the test on a mismatch, so the dereference of c.expected below is reached only
        // when both sides hold a value.
        ASSERT_EQ(text.has_value(), c.expected.has_value());
        if (text) {
            EXPECT_EQ(*text, QString::fromUtf8(*c.expected));
        }
    }
}

// expected is empty where the pair names no write at all, which differs from a range of a single
// address such as "A2D545>A2D545:0-3412".
struct PairCase {
    const char* repeat;
    const char* partner;
    const char* base;
    std::optional<const char*> expected;
    const char* label;
};

// After "5000" come two hex digits of count and two of step. 50000304 means 3 copies 4 apart, so
// the last starts at A2D545 + 2 * 4 = A2D54D. The plain form is used when the step equals the
// width written, 2 for a 16-bit partner and 1 for an 8-bit one. For 50001002 at FFFFFFF0, 16
// copies would run past 32 bits, so the range ends at FFFFFFFE, the last copy that fits.
TEST(MakeRangeText, ConvertsRepeatPairs) {
    const PairCase cases[] = {
        {"50000402 0000", "80012345 1234", "00A1B300", "A2D545>A2D54B-3412",
         "step 2: the plain range form, as before"},
        {"50000402 FFFF", "80012345 1234", "00A1B300", "A2D545>A2D54B-3412",
         "value digits of the repeat line are not read"},
        {"50000304 0000", "80012345 1234", "00A1B300", "A2D545>A2D54D:4-3412",
         "wider step: the stepped form"},
        {"50000301 0000", "30012345 00EF", "00A1B300", "A2D545>A2D547-EF",
         "8-bit partner, step 1: one byte per copy, plain form"},
        {"50000302 0000", "30012345 00EF", "00A1B300", "A2D545>A2D549:2-EF",
         "8-bit partner, step 2: one byte per copy"},
        {"50000300 0000", "80012345 1234", "00A1B300", "A2D545>A2D545:0-3412",
         "step 0 names only the start"},
        {"50001002 0000", "80000100 1234", "FFFFFFF0", "FFFFFFF0>FFFFFFFE-3412",
         "copies past the 32-bit space are dropped, not wrapped"},
        {"50000402 0000", "80012345 1234", "7F0000000100", "7F0000012345>7F000001234B-3412",
         "a base above 4 GiB: both addresses whole"},
        {"50008004 0000", "80000000 1234", "100000000", "FFFFFF00>1000000FC:4-3412",
         "copies from below 4 GiB to above it: the last address is not cut to 32 bits"},
        {"50000002 0000", "80012345 1234", "00A1B300", std::nullopt, "count 0 names no copy"},
        {"50000402 0000", "80012345 1234", "User Define", std::nullopt, "base not found"},
        {"50000402 0000", "8001G345 1234", "00A1B300", std::nullopt, "partner address not hex"},
        {"5000G402 0000", "80012345 1234", "00A1B300", std::nullopt, "count not hex"},
        {"500004 2 0000", "80012345 1234", "00A1B300", std::nullopt, "step not hex"},
        {"5000040", "80012345 1234", "00A1B300", std::nullopt, "repeat line too short"},
        {"50000402 0000", "8001234", "00A1B300", std::nullopt, "partner too short"},
        {"50001002 0000", "80FFFFFF 1234", "4F2F3ADFFFFFFFFF", std::nullopt,
         "a base beyond any address space: no copy lies below the highest address"},
        {"50001002 0000", "80FFFFFF 1234", "7FFFFFFFFFFFFFFF", std::nullopt,
         "the largest base field: its sum neither overflows nor wraps"},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto text = MakeRangeText(QString::fromUtf8(c.repeat), QString::fromUtf8(c.partner),
                                        QString::fromUtf8(c.base));
        ASSERT_EQ(text.has_value(), c.expected.has_value());
        if (text) {
            EXPECT_EQ(*text, QString::fromUtf8(*c.expected));
        }
    }
}

// Exactly "5000" at the very start is needed: "5001" and a leading blank are both refused. Four
// characters are enough here, although MakeRangeText gives nothing for a repeat line shorter than
// eight.
TEST(CodeLine, RepeatLineIsRecognisedByItsFirstFourCharacters) {
    EXPECT_TRUE(isRepeatLine(QStringLiteral("50000402 0000")));
    EXPECT_TRUE(isRepeatLine(QStringLiteral("5000")));
    EXPECT_FALSE(isRepeatLine(QStringLiteral("500")));
    EXPECT_FALSE(isRepeatLine(QStringLiteral("50010402 0000")));
    EXPECT_FALSE(isRepeatLine(QStringLiteral(" 5000")));
}

} // namespace
} // namespace tobimaru
