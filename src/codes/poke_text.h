#pragma once
// Poke texts: the internal instructions that PokeCode carries out. They are built from code lines,
// kept in the fast work list and never shown. Hex digits in either case, no blanks. Forms:
//
//   A-D        single:  write the bytes D at process address A
//   S>E-D      range:   write the pattern D at S, S + n, S + 2n, ... for every copy that starts
//                       at or below E, where n is the number of bytes in D
//   S>E:T-D    stepped: as the range form, with copies T bytes apart (T in hex) instead of n.
//                       A step of 0 names the one copy at S. The plain range form is the stepped
//                       form with T = n.
//
// A, S and E are one to sixteen hex digits (a value below 2^63: a 64-bit target's addresses are
// wider than 32 bits), T one to eight. D is two hex digits per byte in memory order; an odd
// number of digits is read with a "0" put in front. A missing "-", a "-" before the ">", an empty
// or non-hex address or step field, more digits than these, or an empty D is a format error.
// D's digits are not checked here: a non-hex pair is a format error only when the writer reaches
// it, after the bytes before it have been written.

#include "process/conversions.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tobimaru {

struct PokeText {
    WideAdrs start = 0;     ///< address of the first copy
    WideAdrs last = 0;      ///< no copy starts above this address; below start: nothing written
    std::uint32_t step = 0; ///< distance between copy starts; 0: only the copy at start
    QString data;           ///< two characters per byte, memory order, unchecked

    /// Bytes per copy (an odd digit count counts as if a "0" were in front).
    int byteCount() const { return static_cast<int>((data.size() + 1) / 2); }
    /// Byte k of the pattern; nullopt when its two characters are not hex digits.
    std::optional<std::uint8_t> byteAt(int k) const;

    bool operator==(const PokeText&) const = default;
};

/// Reads a poke text; nullopt on a format error (see above). The parsed data always has an even
/// number of characters; single and plain range forms get step = byteCount().
std::optional<PokeText> parsePokeText(const QString& text);

/// Writes the shortest form that parses back to the same PokeText (for any PokeText that
/// parsePokeText can give): single when one copy at start is meant with step = byteCount() and
/// the data holds no ">" (which would read as the range mark), plain range when step =
/// byteCount(), stepped otherwise. Addresses and step in upper-case hex without leading zeros;
/// data as it is.
QString formatPokeText(const PokeText& poke);

} // namespace tobimaru
