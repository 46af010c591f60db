// The canvas contract on the test grid the viewer tests draw on: the grid must behave as the
// window's canvas does for those tests to mean anything.

#include "dump_canvas_contract.h"
#include "grid_canvas.h"

namespace tobimaru::viewer::testing {
namespace {

class GridUnderTest : public CanvasUnderTest {
public:
    GridUnderTest(int columns, int rows) : grid_(columns, rows) {}

    DumpCanvas& canvas() override { return grid_; }
    bool inkAt(int column, int row) const override {
        const char16_t ch = grid_.cell(column, row).ch;
        return ch != 0 && ch != u' ';
    }
    Rgb backgroundAt(int column, int row) const override {
        return grid_.cell(column, row).background;
    }

private:
    GridCanvas grid_;
};

std::unique_ptr<CanvasUnderTest> makeGrid(int columns, int rows) {
    return std::make_unique<GridUnderTest>(columns, rows);
}

INSTANTIATE_TEST_SUITE_P(Grid, DumpCanvasContract, ::testing::Values(&makeGrid),
                         [](const auto&) { return std::string("grid"); });

} // namespace
} // namespace tobimaru::viewer::testing
