/*
 * Checks the arithmetic between the base field typed in hex, addresses in the target process and
 * offsets from the start of its RAM. The field lies 0x100 above RamBase; ParToAdrs adds an offset
 * to RamBase and AdrsToPar takes RamBase off again. A field that fits 32 bits makes these sums
 * wrap modulo 2^32, while a larger one gives plain 64-bit sums. Without a readable base the
 * conversions give no value, but highestReachable falls back to the 32-bit space.
 */
#include "locate/translation.h"
#include "platform/process_api.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

TEST(Translation, RamBaseAndBothDirections) {
    struct Case {
        const char* baseField;
        std::optional<WideAdrs> ramBase;
        std::uint32_t offset;
        std::optional<WideAdrs> process;
        const char* label;
    };
    // The field decides the width, not RamBase: 50 and 100000050 both give RamBase FFFFFF50, yet
    // adding 0x100 yields 0x50 for the first, wrapped, and 0x100000050 for the second.
    const Case cases[] = {
        {"00000500", 0x400, 0x123, 0x523, "small base"},
        {"20000100", 0x20000000, 0xFFFFFF, 0x20FFFFFF, "offset FFFFFF is not masked"},
        {"8f000100", 0x8F000000, 0x10, 0x8F000010, "lower case, top bit: stays unsigned"},
        {"50", 0xFFFFFF50LL, 0x100, 0x50, "base below 0x100 wraps modulo 2^32"},
        {"FFFFFFFF", 0xFFFFFEFFLL, 0x200, 0xFF, "sum wraps modulo 2^32"},
        {"User Define", std::nullopt, 0, std::nullopt, "no base yet"},
        {"", std::nullopt, 0, std::nullopt, "empty"},
        {"123456789", 0x123456689, 0x10, 0x123456699, "above 4 GiB: plain 64-bit sums"},
        {"7f0012340100", 0x7F0012340000, 0xFFFFFF, 0x7F001333FFFF, "a 64-bit target's RAM"},
        {"100000050", 0xFFFFFF50, 0x100, 0x100000050, "just above 4 GiB: no wrap"},
        {"100000000", 0xFFFFFF00, 0x100, 0x100000000, "exactly 4 GiB: no wrap"},
        {"100000000", 0xFFFFFF00, 0x1FFFFF, 0x1001FFEFF, "exactly 4 GiB, the RAM's last byte"},
        {"12345678901234567", std::nullopt, 0, std::nullopt, "17 digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString base = QString::fromLatin1(c.baseField);
        EXPECT_EQ(RamBase(base), c.ramBase);
        EXPECT_EQ(ParToAdrs(base, c.offset), c.process);
        if (c.process) {
            EXPECT_EQ(AdrsToPar(base, *c.process), c.offset) << "round trip";
        } else {
            EXPECT_EQ(AdrsToPar(base, 0x1000), std::nullopt);
        }
    }
    // 0x300 - 0x400 = -0x100, which wraps to FFFFFF00: an address below RAM shows by its size, not
    // by an empty result.
    EXPECT_EQ(AdrsToPar(QStringLiteral("00000500"), 0x300), 0xFFFFFF00LL)
        << "below RamBase: a large value";
}

TEST(Translation, ConvertToConsoleOffset) {
    struct Case {
        const char* typed;
        const char* baseField;
        std::optional<QString> result;
        const char* label;
    };
    // The result is the typed address less RamBase, printed as 32 bits: 2ABCD - (12345 - 100) =
    // 18988, and 16 below RamBase gives FFFFFFF0 even for a 64-bit target. The int32 refusals
    // follow from reading 32-bit values as signed: 7FFFFFFF - 80000000 becomes 2147483647 +
    // 2147483648 = 4294967295, out of range although the two are neighbours as unsigned numbers.
    const Case cases[] = {
        {"20000100", "20000100", QStringLiteral("100"), "the base itself"},
        {"20000000", "20000100", QStringLiteral("0"), "0x100 below the base"},
        {"1FFFFFF0", "20000100", QStringLiteral("FFFFFFF0"), "16 below RamBase"},
        {"2abcd", "00012345", QStringLiteral("18988"), "lower case, no leading zeros"},
        {"80000010", "80000100", QStringLiteral("10"), "both above 0x7FFFFFFF"},
        {"", "20000100", std::nullopt, "empty"},
        {"2000010G", "20000100", std::nullopt, "not hex"},
        {"120000100", "20000100", std::nullopt, "9 digits: 4 GiB away"},
        {"7f0012340200", "7F0012340100", QStringLiteral("200"), "a 64-bit target"},
        {"7F001233FFF0", "7F0012340100", QStringLiteral("FFFFFFF0"), "64-bit, below RamBase"},
        {"12345678901234567", "7F0012340100", std::nullopt, "17 digits"},
        {"20000100", "User Define", std::nullopt, "no base yet"},
        {"7FFFFFFF", "80000000", std::nullopt, "difference above int32"},
        {"80000000", "00000200", std::nullopt, "difference below int32"},
        {"7fffffffffffffff", "80000000", std::nullopt, "64-bit address, 32-bit base: no overflow"},
        {"80000000", "7FFFFFFFFFFFFFFF", std::nullopt, "32-bit address, 64-bit base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(
            convertToConsoleOffset(QString::fromLatin1(c.typed), QString::fromLatin1(c.baseField)),
            c.result);
    }
}

TEST(Translation, HighestReachable) {
    // The switch to the 64-bit limit comes at a field of exactly 100000000, although RamBase is
    // then FFFFFF00 and still fits 32 bits.
    const struct {
        const char* baseField;
        WideAdrs highest;
        const char* label;
    } cases[] = {
        {"User Define", 0xFFFFFFFF, "no base: the 32-bit space"},
        {"20000100", 0xFFFFFFFF, "a 32-bit target's base"},
        {"FFFFFFFF", 0xFFFFFFFF, "the highest 32-bit base"},
        {"100000000", WideAdrs{platform::kHighestAddress}, "exactly 4 GiB: a 64-bit target"},
        {"7f0012340100", WideAdrs{platform::kHighestAddress}, "a 64-bit target's base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highestReachable(QString::fromLatin1(c.baseField)), c.highest);
    }
}

} // namespace
} // namespace tobimaru
