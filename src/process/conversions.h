#pragma once
// Address widening and fixed-width hex texts shared by every window.

#include <QString>

#include <cstdint>
#include <optional>

namespace tobimaru {

/// A target address (unsigned 32-bit) carried in a signed 64-bit integer, so that addresses
/// from 0x80000000 up stay positive and sums such as base + size (up to 0x100000000) neither
/// wrap nor overflow.
using WideAdrs = std::int64_t;

/// The 32-bit pattern of a wide address (the value modulo 2^32), for system calls and Hex8.
std::int32_t WideToAdrs(WideAdrs wide);
/// Widens a 32-bit value: negative patterns become 0x80000000..0xFFFFFFFF.
WideAdrs AdrsToWide(std::int32_t value);
/// The unsigned form of WideToAdrs, for the OS layer.
inline std::uint32_t toRemote(WideAdrs wide) {
    return static_cast<std::uint32_t>(wide);
}

/// Two upper-case hex digits of the lowest byte.
QString Hex2(std::int64_t value);
/// Eight upper-case hex digits of the 32-bit pattern.
QString Hex8(std::int64_t value);

/// Upper-case hex text without leading zeros ("0" for 0).
QString HexNoPad(std::uint64_t value);

/// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(QChar c);

/// Lenient hex reading: digits up to the first non-hex character; empty or non-hex gives 0.
/// The result is the 32-bit pattern of what was read.
std::uint32_t hexPrefixValue(const QString& text);
/// Strict hex reading: 1 to 8 hex digits (either case) and nothing else.
std::optional<std::uint32_t> parseHex32(const QString& text);

} // namespace tobimaru
