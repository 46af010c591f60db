#pragma once
// What every DumpCanvas owes the dump, written once. Each canvas supplies a CanvasUnderTest (a
// factory for it): the canvas sized to a whole number of cells, and a way to look at a cell
// afterwards, whatever the canvas keeps (characters or pixels).

#include "viewer/dump_canvas.h"

#include <gtest/gtest.h>

#include <memory>

namespace tobimaru::viewer::testing {

class CanvasUnderTest {
public:
    virtual ~CanvasUnderTest() = default;

    virtual DumpCanvas& canvas() = 0;
    /// Whether anything printed shows in cell (column, row).
    virtual bool inkAt(int column, int row) const = 0;
    /// The colour the cell (column, row) is filled with, behind what is printed there.
    virtual Rgb backgroundAt(int column, int row) const = 0;
};

/// Makes a canvas whose area is `columns` x `rows` cells.
using CanvasFactory = std::unique_ptr<CanvasUnderTest> (*)(int columns, int rows);

class DumpCanvasContract : public ::testing::TestWithParam<CanvasFactory> {
protected:
    static constexpr int kColumns = 24;
    static constexpr int kRows = 6;

    void SetUp() override {
        subject = GetParam()(kColumns, kRows);
        canvas = &subject->canvas();
    }

    std::unique_ptr<CanvasUnderTest> subject;
    DumpCanvas* canvas = nullptr;
};

} // namespace tobimaru::viewer::testing
