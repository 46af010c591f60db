// The window's canvas: the canvas contract on its pixels, and what only an image can get wrong.

#include "../viewer/dump_canvas_contract.h"
#include "ui/frm_Dump.h"
#include "ui/image_canvas.h"

#include <QColor>
#include <QImage>

#include <map>

namespace tobimaru::ui::testing {
namespace {

using viewer::Rgb;
using viewer::testing::CanvasUnderTest;
using viewer::testing::DumpCanvasContract;

/// An image canvas in the dump's font, exactly `columns` x `rows` cells large. A cell shows ink
/// where any of its pixels is black (the ink colour); its background is the colour most of its
/// other pixels have.
class ImageUnderTest : public CanvasUnderTest {
public:
    ImageUnderTest(int columns, int rows) {
        canvas_.setFont(frm_Dump::defaultDumpFont());
        canvas_.resize(QSize(columns * canvas_.cellWidth(), rows * canvas_.cellHeight()));
    }

    viewer::DumpCanvas& canvas() override { return canvas_; }
    bool inkAt(int column, int row) const override {
        bool ink = false;
        forEachPixel(column, row, [&ink](QRgb pixel) { ink |= (pixel & 0xFFFFFF) == 0; });
        return ink;
    }
    Rgb backgroundAt(int column, int row) const override {
        std::map<QRgb, int> counts;
        forEachPixel(column, row, [&counts](QRgb pixel) {
            if ((pixel & 0xFFFFFF) != 0)
                ++counts[pixel];
        });
        QRgb most = 0;
        int count = 0;
        for (const auto& [pixel, n] : counts)
            if (n > count) {
                most = pixel;
                count = n;
            }
        return {static_cast<std::uint8_t>(qRed(most)), static_cast<std::uint8_t>(qGreen(most)),
                static_cast<std::uint8_t>(qBlue(most))};
    }

private:
    template <class Visit> void forEachPixel(int column, int row, Visit visit) const {
        const QImage& image = canvas_.image();
        for (int y = row * canvas_.cellHeight(); y < (row + 1) * canvas_.cellHeight(); ++y)
            for (int x = column * canvas_.cellWidth(); x < (column + 1) * canvas_.cellWidth(); ++x)
                visit(image.pixel(x, y));
    }

    ImageCanvas canvas_;
};

std::unique_ptr<CanvasUnderTest> makeImage(int columns, int rows) {
    return std::make_unique<ImageUnderTest>(columns, rows);
}

INSTANTIATE_TEST_SUITE_P(Image, DumpCanvasContract, ::testing::Values(&makeImage),
                         [](const auto&) { return std::string("image"); });

// Guards against text that grows darker each time a line is printed over itself (every cursor
// move prints its lines again over what is there).
TEST(ImageCanvasTest, PrintingALineAgainLeavesTheImageUnchanged) {
    ImageCanvas canvas;
    canvas.setFont(frm_Dump::defaultDumpFont());
    canvas.resize(QSize(400, 40));
    canvas.clear();
    std::vector<viewer::LineCell> line;
    for (QChar c : QStringLiteral("00010000  41 42 82 A0   AB"))
        line.push_back({c.unicode(), 1});
    line.push_back({0x3042, 2});
    canvas.fillCells(10, 0, 1, viewer::kCursorWritable);
    canvas.printLine(0, line);
    const QImage once = canvas.image().copy();
    canvas.printLine(0, line);
    canvas.printLine(0, line);
    EXPECT_EQ(canvas.image(), once);
    EXPECT_NE(once.pixelColor(10 * canvas.cellWidth(), 0), QColor(192, 192, 192))
        << "the box shows behind the text";
}

} // namespace
} // namespace tobimaru::ui::testing
