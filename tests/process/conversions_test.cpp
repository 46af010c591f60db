#include "process/conversions.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

TEST(Conversions, WideAndAdrs) {
    struct Case {
        WideAdrs wide;
        std::int32_t adrs;
        const char* label;
    };
    const Case cases[] = {
        {0xFFFFFFFFLL, -1, "top address is the pattern FFFFFFFF"},
        {0x7FFFFFFFLL, 0x7FFFFFFF, "largest positive unchanged"},
        {0x80000000LL, INT32_MIN, "top bit"},
        {0, 0, "zero"},
        {0x00400000LL, 0x00400000, "usual start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WideToAdrs(c.wide), c.adrs);
        EXPECT_EQ(AdrsToWide(c.adrs), c.wide);
    }
    EXPECT_EQ(WideToAdrs(0x100000000LL + 5), 5) << "the value modulo 2^32";
}

TEST(Conversions, HexTexts) {
    struct Case {
        std::int64_t value;
        const char* hex2;
        const char* hex8;
    };
    const Case cases[] = {
        {0x1A3, "A3", "000001A3"},      {5, "05", "00000005"},
        {-1, "FF", "FFFFFFFF"},         {0x400000, "00", "00400000"},
        {0xABCDEF12, "12", "ABCDEF12"}, {0, "00", "00000000"},
        {INT32_MIN, "00", "80000000"},  {0x1FFFFFFFFLL, "FF", "FFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Hex2(c.value), QString::fromLatin1(c.hex2));
        EXPECT_EQ(Hex8(c.value), QString::fromLatin1(c.hex8));
    }
}

TEST(Conversions, HexReading) {
    struct Case {
        const char* text;
        std::uint32_t lenient;
        std::optional<std::uint32_t> strict;
    };
    const Case cases[] = {
        {"7fffffff", 0x7FFFFFFF, 0x7FFFFFFF},
        {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
        {"12G4", 0x12, std::nullopt},
        {"", 0, std::nullopt},
        {"User Define", 0, std::nullopt},
        {"123456789", 0x23456789, std::nullopt},
        {"0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexPrefixValue(QString::fromLatin1(c.text)), c.lenient);
        EXPECT_EQ(parseHex32(QString::fromLatin1(c.text)), c.strict);
    }
}

} // namespace
} // namespace tobimaru
