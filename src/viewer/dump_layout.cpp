#include "viewer/dump_layout.h"

#include "viewer/dump_state.h"

#include <algorithm>
#include <cmath>

namespace tobimaru::viewer {

namespace {
constexpr WideAdrs kAddressSpace = WideAdrs{1} << 32;
}

int roundHalfEvenToInt(double value) {
    // The default rounding mode rounds to nearest with ties to even.
    const double rounded = std::nearbyint(value);
    if (!(rounded > -1e9))
        return -1000000000;
    return rounded > 1e9 ? 1000000000 : static_cast<int>(rounded);
}

DumpLayout DumpLayout::fitClamped(double widthInCells, double heightInCells) {
    const int columns = roundHalfEvenToInt(widthInCells);
    const int rows = roundHalfEvenToInt(heightInCells);
    DumpLayout layout;
    layout.bytesPerLine = std::clamp((columns - 12) / 4, 1, kDumpBufferSize);
    layout.lineCount = std::clamp(rows, 1, kDumpBufferSize / layout.bytesPerLine);
    return layout;
}

std::optional<CursorCell> DumpLayout::hitClamped(int column, int row) const {
    if (column < 0 || row < 0)
        return std::nullopt;
    CursorCell hit;
    column = std::max(column, 10);
    hit.y = std::min(row, lineCount - 1);
    if (column < 10 + 3 * bytesPerLine) {
        hit.x = std::clamp(roundHalfEvenToInt((column - 10) / 3.0), 0, bytesPerLine - 1);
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

WideAdrs addressWrapped(WideAdrs address) {
    address %= kAddressSpace;
    return address < 0 ? address + kAddressSpace : address;
}

WideAdrs viewStartWrapped(WideAdrs address, int bytesPerLine) {
    const WideAdrs wrapped = addressWrapped(address);
    return wrapped / bytesPerLine * bytesPerLine;
}

} // namespace tobimaru::viewer
