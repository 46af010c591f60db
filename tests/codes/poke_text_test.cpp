/*
 * Checks the text form of a write, in both directions. parsePokeText turns a text into start, end,
 * step and data, or nothing when it is malformed; formatPokeText makes the shortest text that
 * parses back to the same value. The data digits are not checked while parsing, and byteAt reports
 * a bad pair when it is read.
 */
#include "codes/poke_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace tobimaru {
namespace {

// An expected value of nullopt means the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<PokeText> expected;
    const char* label;
};

// The data is given as it should stand after parsing, with any leading 0 already added.
PokeText poke(WideAdrs start, WideAdrs last, std::uint32_t step, const char* data) {
    return PokeText{start, last, step, QString::fromUtf8(data)};
}

// The form is start, optionally ">" and an end, optionally ":" and a step, then "-" and the data.
// A single address is a range whose end equals its start. The default step is the data length in
// bytes, counted after padding: ABC becomes 0ABC, so the step is 2. The first hyphen ends the
// address part, so "AB-C" is data of four characters.
TEST(ParsePokeText, ReadsEveryFormAndRejectsMalformedTexts) {
    const ParseCase cases[] = {
        {"A2D545-CDAB", poke(0xA2D545, 0xA2D545, 2, "CDAB"), "single"},
        {"a2d545-cdab", poke(0xA2D545, 0xA2D545, 2, "cdab"), "lower case"},
        {"A2D545-ABC", poke(0xA2D545, 0xA2D545, 2, "0ABC"), "odd data gets a leading 0"},
        {"A2D545>A2D54B-3412", poke(0xA2D545, 0xA2D54B, 2, "3412"), "range: step = data length"},
        {"A2D545>A2D54D:4-3412", poke(0xA2D545, 0xA2D54D, 4, "3412"), "stepped"},
        {"A2D545>A2D545:0-EF", poke(0xA2D545, 0xA2D545, 0, "EF"), "step 0"},
        {"FFFFFFFF-1", poke(0xFFFFFFFF, 0xFFFFFFFF, 1, "01"), "eight digits"},
        {"A2D545-AB-C", poke(0xA2D545, 0xA2D545, 2, "AB-C"), "data pairs are checked on write"},
        {"A2D545", std::nullopt, "no hyphen"},
        {"A2D545-", std::nullopt, "empty data"},
        {"-AB", std::nullopt, "empty address"},
        {"1A2D545F0-AB", poke(0x1A2D545F0, 0x1A2D545F0, 1, "AB"), "above 4 GiB"},
        {"7F00A2D54500>7F00A2D54503-AB", poke(0x7F00A2D54500, 0x7F00A2D54503, 1, "AB"),
         "a 64-bit range"},
        {"10000000000000000-AB", std::nullopt, "seventeen digits"},
        {"A2D5G5-AB", std::nullopt, "address not hex"},
        {"A2D545-AB>CD", std::nullopt, "hyphen before the arrow"},
        {">A2D545-AB", std::nullopt, "empty start"},
        {"A2D545>-AB", std::nullopt, "empty end"},
        {"A2D545>A2D54B:-AB", std::nullopt, "empty step"},
        {"A2D545>A2D54B:G-AB", std::nullopt, "step not hex"},
        {"A2D545:2-AB", std::nullopt, "step without a range"},
        {"A2D545 -AB", std::nullopt, "blank in the address"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto parsed = parsePokeText(QString::fromUtf8(c.text));
        // Fatal, because the comparison below dereferences both sides.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected);
        }
    }
}

// Leading zeros go and addresses turn upper case, but data keeps its case. A step equal to the
// data length is left out, and a range with equal ends shrinks to the single form. It stays a
// range when the step is not the default, as with ":0", or when the data holds a ">".
TEST(PokeText, RoundTripsThroughFormat) {
    // Canonical texts come back unchanged; the others come back in their canonical form.
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"A2D545-CDAB", "A2D545-CDAB"},
        {"00A2D545-ef", "A2D545-ef"},
        {"a2d545-ABC", "A2D545-0ABC"},
        {"A2D545>A2D54B-3412", "A2D545>A2D54B-3412"},
        {"A2D545>A2D545-3412", "A2D545-3412"},
        {"A2D545>A2D54D:4-3412", "A2D545>A2D54D:4-3412"},
        {"A2D545>A2D54D:2-3412", "A2D545>A2D54D-3412"},
        {"A2D545>A2D545:0-EF", "A2D545>A2D545:0-EF"},
        {"A2D54B>A2D545-3412", "A2D54B>A2D545-3412"},
        {"0-00", "0-00"},
        // A ">" in the data: the single form would read it as the range mark and fail.
        {"5>5-0>", "5>5-0>"},
        {"A2D545>A2D545-3>12", "A2D545>A2D545-3>12"},
        {"A2D545>A2D547-3>12", "A2D545>A2D547-3>12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parsePokeText(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed);
        const QString formatted = formatPokeText(*parsed);
        EXPECT_EQ(formatted, QString::fromUtf8(c.canonical));
        // Guards the meaning, not just the spelling: a shortened text must still give the same
        // start, end, step and data.
        EXPECT_EQ(parsePokeText(formatted), parsed);
    }
}

// The index counts bytes, not digits, so byte 1 is made of the third and fourth characters, BC.
// The pair "x1" and an index past the end both give no value.
TEST(PokeText, ByteAtReadsPairsAndFlagsNonHexOnes) {
    const PokeText text = poke(0, 0, 3, "0aBCx1");
    EXPECT_EQ(text.byteAt(0), std::optional<std::uint8_t>(0x0A));
    EXPECT_EQ(text.byteAt(1), std::optional<std::uint8_t>(0xBC));
    EXPECT_EQ(text.byteAt(2), std::nullopt);
    EXPECT_EQ(text.byteAt(3), std::nullopt);
}

} // namespace
} // namespace tobimaru
