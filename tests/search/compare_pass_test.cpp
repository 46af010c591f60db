// The comparison pass against the plain byte loop that defines it, on random data.

#include "search/compare_pass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tobimaru {
namespace {

/// The definition: each flag of 1 whose test fails becomes 0; other flags stay.
std::int64_t byteLoop(const std::vector<std::uint8_t>& older,
                      const std::vector<std::uint8_t>& newer, std::vector<std::uint8_t>& flags,
                      const CompareTest& test) {
    std::int64_t survivors = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // Flags such as 0 or 2 are skipped before the test, so they are neither counted nor
        // cleared. Only a flag of exactly 1 is a candidate.
        if (flags[i] != 1)
            continue;
        // Widening to unsigned keeps the bytes in 0..255, so 0xFF compares above 0x00.
        const unsigned o = older[i], v = newer[i];
        bool holds = false;
        switch (test.mode) {
        case CompareMode::Changed:
            holds = v != o;
            break;
        case CompareMode::Increased:
            holds = v > o;
            break;
        case CompareMode::Decreased:
            holds = v < o;
            break;
        case CompareMode::Unchanged:
            holds = v == o;
            break;
        case CompareMode::InRange:
            // The casts keep the comparison signed. Against an unsigned v, a low bound of -5 would
            // turn into a huge number and the range -5..3 would reject the byte 0.
            holds = test.low <= static_cast<std::int32_t>(v) &&
                    static_cast<std::int32_t>(v) <= test.high;
            break;
        }
        if (holds)
            ++survivors;
        else
            flags[i] = 0;
    }
    return survivors;
}

// Runs 11 lengths, 5 flag patterns, 12 tests and 2 shifts, 1320 comparisons in total, through both
// implementations and requires the same count and the same flags.
TEST(ComparePass, MatchesAPlainByteLoopOnRandomData) {
    // The fixed seed gives the same byte sequence on every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // The lengths sit just below, on and just above multiples of 64, plus empty and very short
    // spans, where a block loop hands over to its tail.
    const std::size_t lengths[] = {0, 1, 7, 63, 64, 65, 127, 128, 200, 1000, 4099};
    const char* flagKinds[] = {"all 0", "all 1", "mixed", "zero blocks and ones", "other values"};
    // The bounds go beyond what a byte can hold. With data of 0, 85, 170 and 255, the range
    // 10..200 keeps two values, -5..3 keeps 0, 250..1000 keeps 255, and 9..8 and 300..400 keep
    // nothing.
    const CompareTest tests[] = {
        {CompareMode::Changed},
        {CompareMode::Increased},
        {CompareMode::Decreased},
        {CompareMode::Unchanged},
        {CompareMode::InRange, 10, 200},
        {CompareMode::InRange, 0, 0},
        {CompareMode::InRange, 255, 255},
        {CompareMode::InRange, -5, 3},
        {CompareMode::InRange, 250, 1000},
        {CompareMode::InRange, 9, 8},
        {CompareMode::InRange, INT32_MIN, INT32_MAX},
        {CompareMode::InRange, 300, 400},
    };
    for (std::size_t length : lengths)
        for (const char* kind : flagKinds)
            for (const CompareTest& test : tests)
                for (std::size_t shift : {0u, 3u}) { // spans that do not start on a block
                    SCOPED_TRACE(std::to_string(length) + " bytes, flags " + kind + ", mode " +
                                 std::to_string(static_cast<int>(test.mode)) + " " +
                                 std::to_string(test.low) + ".." + std::to_string(test.high) +
                                 ", shift " + std::to_string(shift));
                    // The vectors are longer by the shift, so the spans cut from them below still
                    // hold exactly the wanted length.
                    std::vector<std::uint8_t> older(length + shift), newer(length + shift),
                        flags(length + shift);
                    // Values from a small alphabet, so that every test holds and fails often.
                    for (std::size_t i = 0; i < older.size(); ++i) {
                        older[i] = static_cast<std::uint8_t>(random() % 4 * 85);
                        // A third of the bytes are copied and the rest match by chance one time in
                        // four, so about half of the pairs are equal: 1/3 + 2/3 * 1/4 = 1/2.
                        newer[i] = random() % 3 == 0 ? older[i]
                                                     : static_cast<std::uint8_t>(random() % 4 * 85);
                        const std::string_view k = kind;
                        // "other values" mixes in flags of 2, which must survive untouched. The
                        // last kind gives 64 zero flags, then 64 random ones, counted from the
                        // start of the vector, so with a shift of 3 the span begins with 61 zeros.
                        flags[i] = k == "all 0"          ? 0
                                   : k == "all 1"        ? 1
                                   : k == "mixed"        ? random() % 2
                                   : k == "other values" ? random() % 3
                                                         : ((i / 64) % 2 ? random() % 2 : 0);
                    }
                    std::vector<std::uint8_t> o(older.begin() + shift, older.end());
                    std::vector<std::uint8_t> v(newer.begin() + shift, newer.end());
                    // This copy must be taken before comparePage runs, because that call changes
                    // the flags in place.
                    std::vector<std::uint8_t> expected(flags.begin() + shift, flags.end());
                    const std::int64_t expectedCount = byteLoop(o, v, expected, test);

                    const std::int64_t count = comparePage(std::span(older).subspan(shift),
                                                           std::span(newer).subspan(shift),
                                                           std::span(flags).subspan(shift), test);
                    EXPECT_EQ(count, expectedCount);
                    // An assertion, so the first wrong flag array ends the test instead of
                    // flooding the output from the remaining combinations.
                    ASSERT_EQ(std::vector<std::uint8_t>(flags.begin() + shift, flags.end()),
                              expected);
                }
}

// Read as signed bytes, 0xFF to 0x00 would be -1 to 0, an increase, and 0x7F to 0x80 would be 127
// to -128, a decrease. The cases pin the opposite answers.
TEST(ComparePass, BytesAreUnsigned) {
    // 0xFF -> 0x00 is a decrease and 0x7F -> 0x80 an increase, not the other way round.
    struct Case {
        std::uint8_t from, to;
        CompareMode mode;
        bool stays;
    } cases[] = {
        {0xFF, 0x00, CompareMode::Decreased, true}, {0xFF, 0x00, CompareMode::Increased, false},
        {0x7F, 0x80, CompareMode::Increased, true}, {0x7F, 0x80, CompareMode::Decreased, false},
        {0x80, 0x80, CompareMode::Unchanged, true}, {0x80, 0x80, CompareMode::Changed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Long enough for a whole block, the byte under test in the block and in the tail.
        std::vector<std::uint8_t> older(70, c.from), newer(70, c.to), flags(70, 1);
        // The 70 positions hold the same pair of bytes, which covers one block of 64 and a tail of
        // 6. So the count must be 70 or 0, and a value in between means that block and tail
        // disagree.
        const std::int64_t count = comparePage(older, newer, flags, {c.mode});
        EXPECT_EQ(count, c.stays ? 70 : 0);
        EXPECT_EQ(flags, std::vector<std::uint8_t>(70, c.stays ? 1 : 0));
    }
}

} // namespace
} // namespace tobimaru
