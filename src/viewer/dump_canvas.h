#pragma once
// What the dump draws on: a grid of character cells. The window's canvas paints a persistent
// image; tests use a grid that records cells and operations.

#include <cstdint>
#include <span>

namespace tobimaru::viewer {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

/// The dump area's background, and the cursor box while writing is allowed or protected.
inline constexpr Rgb kDumpBackground{192, 192, 192};
inline constexpr Rgb kCursorWritable{255, 255, 0};
inline constexpr Rgb kCursorProtected{0, 255, 0};

/// One character of a printed line and the cells it covers: 1, or 2 for a double-byte
/// (full-width) character, which then also covers the next cell.
struct LineCell {
    char16_t ch = u' ';
    std::uint8_t width = 1;
};

class DumpCanvas {
public:
    virtual ~DumpCanvas() = default;

    /// The area's inner width and height divided by the cell width and height, unrounded.
    virtual double widthInCells() const = 0;
    virtual double heightInCells() const = 0;

    /// Clears the whole area to the background colour.
    virtual void clear() = 0;
    /// Fills the box of `width` cells from cell (column, row) with a colour; what was drawn there
    /// is covered.
    virtual void fillCells(int column, int row, int width, Rgb colour) = 0;
    /// Fills cell row `row` across the whole width of the area.
    virtual void fillRow(int row, Rgb colour) = 0;
    /// Prints characters from the left edge of cell row `row`, each in its own cells, over what
    /// is there (the background of the characters is transparent).
    virtual void printLine(int row, std::span<const LineCell> cells) = 0;
    /// Shows what was drawn since the last refresh.
    virtual void refresh() = 0;
};

} // namespace tobimaru::viewer
