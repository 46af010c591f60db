/*
 * Checks, on whichever canvas a factory supplies, how fills and printed lines land on the grid of
 * cells. The tests draw through canvas and read the result back through subject, either cell by
 * cell or with marked(), which lists the cells that differ from plain background. Fill and ink act
 * as two layers: printing leaves the fill behind it, while a later fill covers the ink. Since
 * marked() looks at the whole area, comparing its list also proves that no other cell was touched.
 */
#include "dump_canvas_contract.h"

#include <string>
#include <vector>

namespace tobimaru::viewer::testing {

namespace {

// Has to differ from kDumpBackground, or marked() would miss the cells filled with it.
constexpr Rgb kOther{10, 120, 200};

// Every UTF-16 unit becomes a cell of width 1, so a character's index in the text is also its
// column.
std::vector<LineCell> narrow(const std::u16string& text) {
    std::vector<LineCell> cells;
    for (char16_t c : text)
        cells.push_back({c, 1});
    return cells;
}

/// Every cell of the area that is not background, or shows ink, as "column,row" texts.
std::vector<std::string> marked(const CanvasUnderTest& subject, int columns, int rows) {
    std::vector<std::string> found;
    // Row by row, and by column within a row: the tests compare whole lists, so their expected
    // texts have to come in this order.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (subject.inkAt(column, row) || subject.backgroundAt(column, row) != kDumpBackground)
                found.push_back(std::to_string(column) + "," + std::to_string(row));
    return found;
}

} // namespace

TEST_P(DumpCanvasContract, MeasuresItsAreaInCells) {
    EXPECT_DOUBLE_EQ(canvas->widthInCells(), kColumns);
    EXPECT_DOUBLE_EQ(canvas->heightInCells(), kRows);
}

TEST_P(DumpCanvasContract, ClearLeavesOnlyBackground) {
    canvas->fillRow(1, kCursorWritable);
    canvas->fillCells(3, 4, 5, kCursorProtected);
    canvas->printLine(2, narrow(u"ABCDEF"));
    // Without this, drawing that left no mark at all would let the check after clear() pass.
    ASSERT_FALSE(marked(*subject, kColumns, kRows).empty());
    canvas->clear();
    EXPECT_TRUE(marked(*subject, kColumns, kRows).empty());
}

TEST_P(DumpCanvasContract, FillCellsCoversExactlyItsBox) {
    canvas->clear();
    canvas->fillCells(4, 2, 3, kOther);
    EXPECT_EQ(marked(*subject, kColumns, kRows), (std::vector<std::string>{"4,2", "5,2", "6,2"}));
    for (int column = 4; column < 7; ++column)
        EXPECT_EQ(subject->backgroundAt(column, 2), kOther);
}

TEST_P(DumpCanvasContract, FillCoversWhatWasPrinted) {
    canvas->clear();
    canvas->printLine(1, narrow(u"HHHHHHHH"));
    // Covers columns 2 and 3 amid the eight letters, so ink must survive at 0, 1 and 4 to 7.
    canvas->fillCells(2, 1, 2, kDumpBackground);
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(subject->inkAt(column, 1), column < 2 || column > 3);
    }
    canvas->printLine(3, narrow(u"HHHH"));
    canvas->fillRow(3, kCursorWritable);
    for (int column = 0; column < kColumns; ++column) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(subject->inkAt(column, 3));
        EXPECT_EQ(subject->backgroundAt(column, 3), kCursorWritable);
    }
}

TEST_P(DumpCanvasContract, FillRowSpansTheWholeWidthOfOneRow) {
    canvas->clear();
    canvas->fillRow(2, kOther);
    std::vector<std::string> expected;
    for (int column = 0; column < kColumns; ++column)
        expected.push_back(std::to_string(column) + ",2");
    EXPECT_EQ(marked(*subject, kColumns, kRows), expected);
}

TEST_P(DumpCanvasContract, PrintedTextLeavesTheBackgroundBehindIt) {
    canvas->clear();
    canvas->fillCells(1, 0, 1, kCursorWritable);
    canvas->printLine(0, narrow(u"AB CD"));
    // One flag for each column of "AB CD", and one for column 5 just past its end.
    const bool ink[] = {true, true, false, true, true, false};
    for (int column = 0; column < 6; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(subject->inkAt(column, 0), ink[column]) << "a blank prints nothing";
    }
    EXPECT_EQ(subject->backgroundAt(1, 0), kCursorWritable) << "the box shows behind the text";
    EXPECT_EQ(subject->backgroundAt(0, 0), kDumpBackground);
    for (int row = 1; row < kRows; ++row)
        EXPECT_FALSE(subject->inkAt(0, row)) << "only its own row";
}

TEST_P(DumpCanvasContract, DoubleWidthCellMovesTheNextCharacterOnByTwo) {
    canvas->clear();
    // Narrow glyphs in double cells, so that each character shows where it landed: what the
    // second cell of a double one shows is the canvas's own affair.
    canvas->printLine(1, std::vector<LineCell>{{u'H', 2}, {u'H', 1}, {u'H', 2}, {u'H', 1}});
    // Widths 2, 1, 2, 1 put the characters at 0, 0 + 2, 2 + 1 and 3 + 2; the next free column is 5
    // + 1 = 6.
    for (int column : {0, 2, 3, 5}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(subject->inkAt(column, 1));
    }
    EXPECT_FALSE(subject->inkAt(6, 1)) << "four characters fill six cells";
}

TEST_P(DumpCanvasContract, PrintingAgainChangesNothing) {
    canvas->clear();
    canvas->fillCells(2, 3, 1, kCursorProtected);
    const std::vector<LineCell> line = narrow(u"0001  4F A0 ");
    canvas->printLine(3, line);
    const std::vector<std::string> once = marked(*subject, kColumns, kRows);
    canvas->printLine(3, line);
    canvas->refresh();
    EXPECT_EQ(marked(*subject, kColumns, kRows), once);
    EXPECT_EQ(subject->backgroundAt(2, 3), kCursorProtected);
}

TEST_P(DumpCanvasContract, DrawingOutsideTheAreaIsCutOff) {
    canvas->clear();
    canvas->fillCells(-2, 0, 3, kOther); // the last cell only
    // Column 23 is the last one, so of the cells 23 to 27 a single one remains.
    canvas->fillCells(kColumns - 1, 1, 5, kOther);
    canvas->fillCells(0, -1, 4, kOther);
    canvas->fillCells(0, kRows, 4, kOther);
    canvas->fillRow(-1, kOther);
    canvas->fillRow(kRows, kOther);
    canvas->printLine(-1, narrow(u"HHHH"));
    canvas->printLine(kRows, narrow(u"HHHH"));
    // 34 letters on a row of 24 cells: the ten beyond the edge must not run on into row 5.
    canvas->printLine(4, narrow(std::u16string(kColumns + 10, u'H')));
    canvas->refresh();
    // In the order of marked(): row 0, row 1, then the whole of row 4. The calls on rows -1 and 6
    // add nothing.
    std::vector<std::string> expected{"0,0", std::to_string(kColumns - 1) + ",1"};
    for (int column = 0; column < kColumns; ++column)
        expected.push_back(std::to_string(column) + ",4");
    EXPECT_EQ(marked(*subject, kColumns, kRows), expected);
}

} // namespace tobimaru::viewer::testing
