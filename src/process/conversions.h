#pragma once
// Address widening and fixed-width hex texts shared by every window.

#include <QString>

#include <cstdint>
#include <optional>

namespace tobimaru {

/// A target address carried in a signed 64-bit integer. User addresses of every process lie far
/// below 2^63, so addresses stay positive, and sums such as base + size neither wrap nor
/// overflow; a negative value is never an address.
using WideAdrs = std::int64_t;

/// The unsigned form, for the OS layer.
inline std::uint64_t toRemote(WideAdrs wide) {
    return static_cast<std::uint64_t>(wide);
}

/// Two upper-case hex digits of the lowest byte.
QString Hex2(std::int64_t value);
/// Eight upper-case hex digits of the 32-bit pattern.
QString Hex8(std::int64_t value);
/// A process address as the windows show it: eight upper-case hex digits below 4 GiB (as Hex8),
/// as many as it takes above.
QString HexAdrs(WideAdrs address);

/// Upper-case hex text without leading zeros ("0" for 0).
QString HexNoPad(std::uint64_t value);

/// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(QChar c);

/// Lenient hex reading: digits up to the first non-hex character; empty or non-hex gives 0.
/// Up to 16 digits count; the result is the 64-bit pattern of what was read (so eight digits
/// read as they always have, and a 64-bit address typed in full reads whole).
std::uint64_t hexPrefixValue(const QString& text);
/// Strict hex reading: 1 to 8 hex digits (either case) and nothing else.
std::optional<std::uint32_t> parseHex32(const QString& text);
/// Strict reading of a typed process address: 1 to 16 hex digits (either case) and nothing
/// else, of a value below 2^63 (so that it is a WideAdrs).
std::optional<WideAdrs> parseHexAddress(const QString& text);

} // namespace tobimaru
