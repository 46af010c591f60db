/*
 * Computes the dump's geometry with plain arithmetic on cells and addresses. fitClamped sizes the
 * view, hitClamped turns a cell back into a byte using the same column positions, and the address
 * functions wrap a view start into the address space.
 */
#include "viewer/dump_layout.h"

#include "viewer/dump_state.h"

#include <algorithm>
#include <cmath>

namespace tobimaru::viewer {

int addressDigitsFor(WideAdrs end) {
    int digits = 0;
    for (auto highest = static_cast<std::uint64_t>(end - 1); highest != 0; highest >>= 4)
        ++digits;
    return std::max(digits, kNarrowAddressDigits);
}

int roundHalfEvenToInt(double value) {
    // The default rounding mode rounds to nearest with ties to even.
    const double rounded = std::nearbyint(value);
    // Written as a negated comparison so that NaN, which compares false, also takes this branch.
    if (!(rounded > -1e9))
        return -1000000000;
    return rounded > 1e9 ? 1000000000 : static_cast<int>(rounded);
}

DumpLayout DumpLayout::fitClamped(double widthInCells, double heightInCells, int addressDigits) {
    const int columns = roundHalfEvenToInt(widthInCells);
    const int rows = roundHalfEvenToInt(heightInCells);
    DumpLayout layout;
    layout.addressDigits = addressDigits;
    // With 80 columns and 8 address digits this gives (80 - 12) / 4 = 17 bytes per line.
    layout.bytesPerLine = std::clamp((columns - addressDigits - 4) / 4, 1, kDumpBufferSize);
    layout.lineCount = std::clamp(rows, 1, kDumpBufferSize / layout.bytesPerLine);
    return layout;
}

std::optional<CursorCell> DumpLayout::hitClamped(int column, int row) const {
    if (column < 0 || row < 0)
        return std::nullopt;
    CursorCell hit;
    const int hexStart = addressDigits + 2;
    column = std::max(column, hexStart);
    hit.y = std::min(row, lineCount - 1);
    if (column < hexStart + 3 * bytesPerLine) {
        // With 8 address digits hexStart is 10: cells 10 and 11 round to byte 0, and the blank at
        // 12 rounds 0.67 up to byte 1.
        hit.x = std::clamp(roundHalfEvenToInt((column - hexStart) / 3.0), 0, bytesPerLine - 1);
        hit.side = 0;
        hit.nibble = 0;
    } else {
        hit.x = std::clamp(column - charCell(0), 0, bytesPerLine - 1);
        hit.side = 1;
        hit.nibble = 1;
    }
    return hit;
}

CursorCell DumpLayout::cursorClamped(CursorCell cursor) const {
    cursor.x = std::clamp(cursor.x, 0, bytesPerLine - 1);
    cursor.y = std::clamp(cursor.y, 0, lineCount - 1);
    return cursor;
}

WideAdrs addressWrapped(WideAdrs address, WideAdrs addressSpace) {
    address %= addressSpace;
    // The remainder keeps the sign of the address: -16 stays -16 and becomes FFFFFFF0 in a 32-bit
    // space.
    return address < 0 ? address + addressSpace : address;
}

WideAdrs viewStartWrapped(WideAdrs address, int bytesPerLine, WideAdrs addressSpace) {
    const WideAdrs wrapped = addressWrapped(address, addressSpace);
    return wrapped / bytesPerLine * bytesPerLine;
}

} // namespace tobimaru::viewer
