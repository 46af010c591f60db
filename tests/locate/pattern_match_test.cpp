/*
 * Checks that the matcher's search paths give the same positions as a plain byte loop, and that it
 * picks suitable key offsets in the needle. The parameterised tests run once per path and skip
 * those that cannot run here; they build a haystack, search it through find() and compare with
 * byteLoop(). Lengths are given as a number of start positions, so a haystack needs positions +
 * needle length - 1 bytes, and copyExact allocates just that many.
 */
#include "locate/pattern_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace tobimaru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Positions = std::vector<std::uint32_t>;

/// The plain byte loop every path must agree with.
Positions byteLoop(const std::uint8_t* buff, std::size_t positions, const Bytes& needle) {
    Positions out;
    // Moving on by one byte after a match keeps overlapping matches. The buffer must hold
    // needle.size() - 1 bytes beyond the last start, because the inner loop does no bounds check
    // of its own.
    for (std::size_t i = 0; i < positions; ++i) {
        std::size_t j = 0;
        while (j < needle.size() && buff[i + j] == needle[j])
            ++j;
        if (j == needle.size())
            out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

/// A haystack in a heap block of exactly the bytes the matcher may touch, so that a load past
/// them is caught by the address sanitizer.
struct Haystack {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size;
};

// The range from..from + size must lie within `source`. A size of 0 is allowed and occurs with no
// positions and a one-byte needle.
Haystack copyExact(const Bytes& source, std::size_t from, std::size_t size) {
    Haystack h{std::make_unique<std::uint8_t[]>(size), size};
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), size, h.bytes.get());
    return h;
}

class EveryPath : public ::testing::TestWithParam<MatchPath> {
protected:
    void SetUp() override {
        if (!PatternMatcher::supports(GetParam()))
            GTEST_SKIP() << "this CPU or build cannot run the " << matchPathName(GetParam())
                         << " path";
    }

    // The path is passed explicitly, so the test does not depend on which one the matcher would
    // take by itself.
    Positions find(const PatternMatcher& matcher, const std::uint8_t* buff,
                   std::size_t positions) const {
        Positions out;
        matcher.findAll(buff, positions, out, GetParam());
        return out;
    }
};

TEST_P(EveryPath, AgreesWithByteLoop) {
    // A fixed seed makes a failing round come back on the next run; the trace below names the
    // round.
    std::mt19937 rng(20261216);
    // Small alphabets give dense and overlapping matches; 256 gives sparse ones; zero fill with
    // specks is what process memory mostly looks like.
    const int alphabets[] = {1, 2, 3, 16, 256, 0};
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 25, 31, 32, 33, 64, 99, 100};
    for (int round = 0; round < 400; ++round) {
        // An alphabet of 1 makes every byte zero, since rng() % 1 is 0. The entry 0 is a special
        // mark: about one byte in 64 gets a random value and the others are zero.
        const int alphabet = alphabets[round % std::size(alphabets)];
        Bytes source(4096 + 200);
        for (auto& b : source)
            b = alphabet == 0 ? (rng() % 64 == 0 ? static_cast<std::uint8_t>(rng()) : 0)
                              : static_cast<std::uint8_t>(rng() % alphabet);
        const std::size_t length = lengths[rng() % std::size(lengths)];
        Bytes needle(length);
        // Two rounds of three cut the needle out of the source, as a long random needle would
        // hardly ever match. The third uses random bytes to exercise near misses.
        if (round % 3 != 2) {
            const std::size_t at = rng() % (source.size() - length);
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), length, needle.begin());
        } else {
            for (auto& b : needle)
                b = static_cast<std::uint8_t>(rng() % (alphabet == 0 ? 256 : alphabet));
        }
        // Position counts around the vector widths and their multiples, and a misaligned start.
        const std::size_t counts[] = {0,   1,   15,  16,  17,  31,  32,
                                      33,  63,  64,  65,  127, 128, 129,
                                      255, 256, 257, 300, 511, 513, rng() % 4000 + 1};
        // One matcher serves all the counts, so searching must not leave anything behind in it.
        const PatternMatcher matcher(needle.data(), length);
        for (std::size_t positions : counts) {
            const std::size_t from = rng() % 64;
            // The largest window ends at 63 + 4000 + 99 = 4162, within the 4296 bytes of the
            // source.
            const Haystack h = copyExact(source, from, positions + length - 1);
            SCOPED_TRACE(testing::Message() << "round " << round << " alphabet " << alphabet
                                            << " length " << length << " positions " << positions
                                            << " keys " << matcher.keyA() << "," << matcher.keyB());
            ASSERT_EQ(find(matcher, h.bytes.get(), positions),
                      byteLoop(h.bytes.get(), positions, needle));
        }
    }
}

TEST_P(EveryPath, ZeroFillAndPlantedSignatures) {
    const Bytes signature = {0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00, 0x94,
                             0xE2, 0x00, 0xA0, 0x04, 0x00, 0x00, 0x00, 0x9C, 0xE2,
                             0x00, 0xA0, 0x00, 0x03, 0x00, 0x00, 0x00};
    struct Case {
        const char* label;
        Bytes needle;
    };
    const Case cases[] = {
        {"25-byte signature", signature},
        {"all zero, every position matches", Bytes(8, 0x00)},
        {"zeros then a key", {0x00, 0x00, 0x00, 0x00, 0x04, 0xE0, 0x00, 0xA0}},
        {"one zero byte", {0x00}},
        {"one rare byte", {0xA0}},
        {"two zero bytes", {0x00, 0x00}},
    };
    // The size is not a multiple of a vector width, which leaves a tail to be searched.
    Bytes source(65536 + 100, 0x00);
    // Planted at the very start, across vector widths, overlapping, and ending at the last byte.
    const std::size_t planted[] = {0, 13, 31, 32, 33, 40000, 40003, 65536 + 100 - 25};
    // Later copies overwrite the tails of those they overlap, as 40003 does to 40000. The byte
    // loop works out what still matches, so no positions are listed by hand.
    for (std::size_t at : planted)
        std::copy(signature.begin(), signature.end(),
                  source.begin() + static_cast<std::ptrdiff_t>(at));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Counts each start where the needle still fits: 65636 - 25 + 1 = 65612 for the signature,
        // so the start at 65611 is included.
        const std::size_t positions = source.size() - c.needle.size() + 1;
        const Haystack h = copyExact(source, 0, source.size());
        const PatternMatcher matcher(c.needle.data(), c.needle.size());
        EXPECT_EQ(find(matcher, h.bytes.get(), positions),
                  byteLoop(h.bytes.get(), positions, c.needle));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath,
                         ::testing::Values(MatchPath::Plain, MatchPath::Sse2, MatchPath::Avx2),
                         [](const auto& info) { return std::string(matchPathName(info.param)); });

TEST(PatternMatcher, KeysAvoidCommonBytesAndLieApart) {
    struct Case {
        const char* label;
        Bytes needle;
        std::size_t keyA;
        std::size_t keyB;
    };
    // Keys are offsets into the needle. In the first case 0xE0 at 1 and 0x94 at 6 are taken, while
    // 0x04 at 0 and the zeros are passed over and 0xA0 at 3 lies between. With 0x7F as the only
    // uncommon byte, the second key falls on the zero at the end. The two keys coincide only for a
    // one-byte needle.
    const Case cases[] = {
        {"signature: past the small numbers to the first and last rare byte",
         {0x04, 0xE0, 0x00, 0xA0, 0x00, 0x03, 0x94, 0x00},
         1,
         6},
        {"small numbers over zeros", {0x00, 0x04, 0x00, 0x03, 0x00}, 1, 3},
        {"zeros around one value", {0x00, 0x00, 0x7F, 0x00}, 2, 3},
        {"a single byte keys on itself", {0x00}, 0, 0},
        {"all equal: two different offsets", {0x41, 0x41, 0x41}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PatternMatcher matcher(c.needle.data(), c.needle.size());
        EXPECT_EQ(matcher.keyA(), c.keyA);
        EXPECT_EQ(matcher.keyB(), c.keyB);
    }
}

} // namespace
} // namespace tobimaru
