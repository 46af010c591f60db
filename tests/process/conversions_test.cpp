/*
 * Pins the hexadecimal texts of values and addresses and the three ways of reading them back. The
 * writers differ in width: Hex2 and Hex8 cut a value to a fixed number of digits, while HexAdrs
 * grows with the address. The readers differ in what they refuse, so each input is given to all
 * three and the results stand side by side.
 */
#include "process/conversions.h"

#include <gtest/gtest.h>

#include <utility>

namespace tobimaru {
namespace {

TEST(Conversions, HexTexts) {
    struct Case {
        std::int64_t value;
        const char* hex2;
        const char* hex8;
    };
    // Only the low 8 or 32 bits are shown, in two's complement: 0x1A3 gives "A3" in Hex2, and
    // 0x1FFFFFFFF loses its ninth digit in Hex8.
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

// A process address shows 8 digits below 4 GiB, exactly as Hex8, and all its digits above.
TEST(Conversions, AddressTexts) {
    const std::pair<WideAdrs, const char*> cases[] = {
        {0, "00000000"},
        {0x20000100, "20000100"},
        {0xFFFFFFFF, "FFFFFFFF"},
        {0x100000000, "100000000"},
        {0x7F12345678A0, "7F12345678A0"},
        {0x00FFFFFFFFFFFFFF, "FFFFFFFFFFFFFF"},
    };
    for (const auto& [address, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexAdrs(address), QString::fromLatin1(text));
    }
}

TEST(Conversions, HexReading) {
    struct Case {
        const char* text;
        std::uint64_t lenient;
        std::optional<std::uint32_t> strict;
        std::optional<WideAdrs> address;
    };
    // The lenient reader stops at the first character that is no hex digit, so "12G4" gives 0x12,
    // and it gives 0 when there is no leading digit or the value needs more than 64 bits. The
    // strict readers want the whole text to be a number: parseHex32 within 32 bits,
    // parseHexAddress up to 0x7FFFFFFFFFFFFFFF.
    const Case cases[] = {
        {"7fffffff", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"12G4", 0x12, std::nullopt, std::nullopt},
        {"", 0, std::nullopt, std::nullopt},
        {"User Define", 0, std::nullopt, std::nullopt},
        {"123456789", 0x123456789, std::nullopt, 0x123456789},
        {"7f12345678a0", 0x7F12345678A0, std::nullopt, 0x7F12345678A0},
        {"7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF, std::nullopt, 0x7FFFFFFFFFFFFFFF},
        {"8000000000000000", 0x8000000000000000, std::nullopt, std::nullopt},
        {"10000000000000000", 0, std::nullopt, std::nullopt},
        {"0", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexPrefixValue(QString::fromLatin1(c.text)), c.lenient);
        EXPECT_EQ(parseHex32(QString::fromLatin1(c.text)), c.strict);
        EXPECT_EQ(parseHexAddress(QString::fromLatin1(c.text)), c.address);
    }
}

} // namespace
} // namespace tobimaru
