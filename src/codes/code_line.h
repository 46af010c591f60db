#pragma once
// The code-line format (PAR layout) and its conversion into poke texts.
//
// A code line is read by character position (counted from 1 in the comments below). Fields are
// taken with the lenient slicing of QString::mid / left / right: a short line gives a shorter
// field, never a crash. A line shorter than eight characters has no complete address field
// (type digits plus six address digits) and is not converted at all, so a stray short text in a
// code list can never write into the game.

#include "locate/translation.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tobimaru {

/// True for a repeat line: its first four characters are "5000".
bool isRepeatLine(const QString& line);

/// The fields of a single-write line.
struct SingleWriteLine {
    /// Character 1 is "3": only the low byte is written. Any other type digit writes 16 bits.
    bool eightBit = false;
    /// Characters 3 to 8 read as hex.
    std::uint32_t consoleAddress = 0;
    /// The last four characters of the line, as typed (not checked here: the poke text's
    /// format check rejects non-hex digits when the bytes are written).
    QString valueDigits;
};

/// nullopt when the line is shorter than eight characters or its address digits are not hex.
std::optional<SingleWriteLine> readSingleWrite(const QString& line);

/// The fields of a repeat line ("5000", count, step); the rest of the line is not read.
struct RepeatLine {
    std::uint32_t count = 0; ///< characters 5 and 6, hex: how many copies
    std::uint32_t step = 0;  ///< characters 7 and 8, hex: distance between copies
};

/// nullopt when the line is shorter than eight characters or count or step is not hex.
std::optional<RepeatLine> readRepeatLine(const QString& line);

/// The fields of the line that follows a repeat line.
struct RepeatPartner {
    /// Characters 3 to 8 read as hex: console address of the first copy.
    std::uint32_t consoleAddress = 0;
    /// The pattern in memory order, unchecked: characters 12-13 then 10-11 (low byte first),
    /// or only characters 12-13 when the partner's type digit is "3" (an 8-bit code).
    QString patternDigits;
};

/// nullopt when the line is shorter than eight characters or its address digits are not hex.
std::optional<RepeatPartner> readRepeatPartner(const QString& line);

/// The poke text of a single-write line: the process address (RamBase + console address, modulo
/// 2^32) in upper-case hex without leading zeros, "-", the value digits low byte first (only the
/// low byte for an 8-bit line). nullopt when the base field is not hex, the line cannot be read
/// (readSingleWrite), or the address lies beyond the highest address the base reaches
/// (highestReachable; only a base field beyond any address space gives one).
/// Example: base field 00A1B300, 80012345 ABCD -> "A2D545-CDAB"; 30012345 00EF -> "A2D545-EF".
std::optional<QString> MakePokeText(const QString& line, const BaseAddress& base);

/// The poke text of a repeat pair. It writes the partner's pattern at start + k * step for
/// k = 0 .. count - 1 and nowhere else. When the step equals the pattern's length in bytes the
/// plain range form S>E-D is produced (so 50000402 0000 + 80012345 1234 with base 00A1B300 gives
/// "A2D545>A2D54B-3412"); otherwise the stepped form S>E:T-D (see poke_text.h).
/// Copies that would start beyond the highest address the base reaches (highestReachable) are
/// dropped rather than wrapped to address 0.
/// nullopt when the base field is not hex, either line cannot be read, the count is 0, or even
/// the first copy lies beyond the highest address: no copy is named, and passing the pair over
/// writes nothing, as the count asks.
std::optional<QString> MakeRangeText(const QString& repeatLine, const QString& partnerLine,
                                     const BaseAddress& base);

} // namespace tobimaru
