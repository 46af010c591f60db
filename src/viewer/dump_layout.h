#pragma once
// The geometry of the dump: how the area's size in cells becomes bytes per line and lines, where
// each hex digit and character of a line lies, and which byte a click on a cell means.
//
// Operations come in two forms and their names say which: "Clamped" ones bring a value into the
// view (a click beside the columns selects the nearest byte), "Wrapped" ones work on target
// addresses modulo the size of the target's address space (2^32 for a 32-bit target: the view
// start runs from 0 round to the top of the address space).

#include "process/conversions.h"

#include <optional>

namespace tobimaru::viewer {

/// The nearest whole number as an int, a tie going to the even number. Values above 10^9 give
/// 10^9, values below -10^9 and NaN give -10^9: a huge or broken size never overflows the int.
int roundHalfEvenToInt(double value);

/// The place of the cursor within the view.
struct CursorCell {
    int x = 0;      // byte column, 0 .. bytesPerLine - 1
    int y = 0;      // line, 0 .. lineCount - 1
    int side = 0;   // 0: hex column, 1: character column
    int nibble = 0; // in the hex column: 0 high digit, 1 low digit
};

/// The address column's digits for a 32-bit target.
inline constexpr int kNarrowAddressDigits = 8;
/// The size of a 32-bit target's address space.
inline constexpr WideAdrs kNarrowAddressSpace = WideAdrs{1} << 32;

/// The address column's digits for addresses below `end`: 8 up to 4 GiB, as many as the highest
/// one takes above.
int addressDigitsFor(WideAdrs end);

struct DumpLayout {
    int bytesPerLine = 16;
    int lineCount = 32;
    /// Digits of the address column; each line has these, 4 more fixed cells and 4 per byte.
    int addressDigits = kNarrowAddressDigits;

    /// The layout that fills an area of the given size in cells: columns and rows rounded to the
    /// nearest whole number, addressDigits + 4 fixed cells and 4 per byte, at least 1 byte and
    /// 1 line. The view buffers hold 65536 bytes, so lines beyond what they hold are dropped (the
    /// line keeps its width; the area below the last line stays blank).
    static DumpLayout fitClamped(double widthInCells, double heightInCells,
                                 int addressDigits = kNarrowAddressDigits);

    int viewBytes() const { return bytesPerLine * lineCount; }
    /// Cells of a whole line.
    int lineCells() const { return addressDigits + 4 + 4 * bytesPerLine; }
    /// Cell of hex digit `digit` (0 high, 1 low) of byte column `x`.
    int hexCell(int x, int digit) const { return addressDigits + 2 + 3 * x + digit; }
    /// Cell of the character of byte column `x`.
    int charCell(int x) const { return addressDigits + 4 + 3 * bytesPerLine + x; }

    /// The cursor place a click on cell (column, row) selects, brought into the view: the
    /// address column selects byte 0, the blank after a byte the next byte (the last byte at
    /// the end), the blanks before the characters the first character, anything right of the
    /// characters the last one, and a row below the view the last line. nullopt for a negative
    /// cell.
    std::optional<CursorCell> hitClamped(int column, int row) const;

    /// A cursor brought back into the view after the layout changed.
    CursorCell cursorClamped(CursorCell cursor) const;
};

/// An address modulo the address space's size.
WideAdrs addressWrapped(WideAdrs address, WideAdrs addressSpace = kNarrowAddressSpace);
/// Where a view asked to start at `address` starts: the address modulo the address space's size,
/// rounded down to a multiple of `bytesPerLine`.
WideAdrs viewStartWrapped(WideAdrs address, int bytesPerLine,
                          WideAdrs addressSpace = kNarrowAddressSpace);

} // namespace tobimaru::viewer
