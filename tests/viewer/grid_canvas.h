#pragma once
// A canvas of character cells for tests: each cell holds the character printed there (or none)
// and its background colour, and every operation is logged, so the order of fills and prints
// can be asserted without pixels.

#include "viewer/dump_canvas.h"

#include <QString>

#include <string>
#include <vector>

namespace tobimaru::viewer::testing {

class GridCanvas : public DumpCanvas {
public:
    /// A grid of `columns` x `rows` cells that reports the same size as the area's size.
    GridCanvas(int columns, int rows)
        : widthInCells_(columns), heightInCells_(rows), columns_(columns), rows_(rows),
          cells_(static_cast<std::size_t>(columns * rows)) {}

    /// The area's size as the view measures it; the grid itself keeps its cells.
    void setAreaSize(double widthInCells, double heightInCells) {
        widthInCells_ = widthInCells;
        heightInCells_ = heightInCells;
    }

    struct Cell {
        char16_t ch = 0; // 0: nothing printed; kCovered: the right half of a double-width glyph
        Rgb background = kDumpBackground;
    };
    static constexpr char16_t kCovered = 0xFFFF;

    double widthInCells() const override { return widthInCells_; }
    double heightInCells() const override { return heightInCells_; }

    void clear() override {
        for (Cell& cell : cells_)
            cell = Cell{};
        log.push_back("clear");
    }
    void fillCells(int column, int row, int width, Rgb colour) override {
        for (int c = column; c < column + width; ++c)
            if (Cell* cell = at(c, row))
                *cell = Cell{0, colour};
        log.push_back("fill " + std::to_string(column) + "," + std::to_string(row) + " w" +
                      std::to_string(width) + " " + name(colour));
    }
    void fillRow(int row, Rgb colour) override {
        for (int c = 0; c < columns_; ++c)
            if (Cell* cell = at(c, row))
                *cell = Cell{0, colour};
        log.push_back("fillRow " + std::to_string(row) + " " + name(colour));
    }
    void printLine(int row, std::span<const LineCell> line) override {
        int column = 0;
        for (const LineCell& glyph : line) {
            if (Cell* cell = at(column, row))
                cell->ch = glyph.ch;
            for (int k = 1; k < glyph.width; ++k)
                if (Cell* cell = at(column + k, row))
                    cell->ch = kCovered;
            column += glyph.width;
        }
        log.push_back("print " + std::to_string(row));
    }
    void refresh() override { log.push_back("refresh"); }

    const Cell& cell(int column, int row) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    /// Row `row` as text: one character per cell, a blank where nothing is printed, the right
    /// half of a double-width glyph left out; trailing blanks cut.
    QString rowText(int row) const {
        QString text;
        for (int c = 0; c < columns_; ++c) {
            const char16_t ch = cell(c, row).ch;
            if (ch != kCovered)
                text.append(QChar(ch == 0 ? u' ' : ch));
        }
        while (text.endsWith(QChar(' ')))
            text.chop(1);
        return text;
    }
    /// Cells of row `row` with a background other than the area's.
    std::vector<int> colouredCells(int row) const {
        std::vector<int> found;
        for (int c = 0; c < columns_; ++c)
            if (cell(c, row).background != kDumpBackground)
                found.push_back(c);
        return found;
    }

    static std::string name(Rgb colour) {
        if (colour == kDumpBackground)
            return "background";
        if (colour == kCursorWritable)
            return "yellow";
        if (colour == kCursorProtected)
            return "green";
        return "other";
    }

    std::vector<std::string> log;

private:
    Cell* at(int column, int row) {
        if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
            return nullptr;
        return &cells_[static_cast<std::size_t>(row * columns_ + column)];
    }

    double widthInCells_;
    double heightInCells_;
    int columns_;
    int rows_;
    std::vector<Cell> cells_;
};

} // namespace tobimaru::viewer::testing
