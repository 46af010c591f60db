/*
 * Draws a grid of text into an in-memory image and tells the widget which part of it changed.
 * setFont fixes the cell size that turns columns and rows into pixels, so it comes before any
 * drawing that relies on the font. Drawing and resizing add the touched rectangle to dirty_, which
 * refresh passes to the widget and then empties. Characters are stamped from masks that glyphFor
 * makes on first use.
 */
#include "ui/image_canvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tobimaru::ui {

namespace {
QColor toColor(viewer::Rgb rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}
QRgb toRgb(viewer::Rgb rgb) {
    return qRgb(rgb.r, rgb.g, rgb.b);
}
} // namespace

// The glyph table has one slot for each char16_t value, so glyphFor can index it with any
// character directly.
ImageCanvas::ImageCanvas(QWidget* surface)
    : surface_(surface), image_(QSize(1, 1), QImage::Format_RGB32), glyphs_(65536) {
    image_.fill(toColor(viewer::kDumpBackground));
}

void ImageCanvas::setFont(const QFont& font) {
    font_ = font;
    // Whole pixels only: a line printed again over itself stays as it was.
    font_.setStyleStrategy(QFont::NoAntialias);
    const QFontMetricsF metrics(font_);
    // At least 1, because widthInCells and heightInCells divide by the cell size.
    cellWidth_ = std::max(1, static_cast<int>(std::lround(metrics.horizontalAdvance(QChar('0')))));
    cellHeight_ = std::max(1, static_cast<int>(std::lround(metrics.height())));
    ascent_ = static_cast<int>(std::lround(metrics.ascent()));
    // The masks were made with the old font and cell size. The image keeps its old text until it
    // is drawn again.
    for (auto& glyph : glyphs_)
        glyph.reset();
}

void ImageCanvas::resize(const QSize& size) {
    const QSize wanted = size.expandedTo(QSize(1, 1));
    if (wanted == image_.size())
        return;
    // A new QImage holds undefined pixels, so the fill has to come before the old image is copied
    // in.
    QImage grown(wanted, QImage::Format_RGB32);
    grown.fill(toColor(viewer::kDumpBackground));
    QPainter painter(&grown);
    painter.drawImage(0, 0, image_);
    painter.end();
    image_ = std::move(grown);
    dirty_ = image_.rect();
}

double ImageCanvas::widthInCells() const {
    return static_cast<double>(image_.width()) / cellWidth_;
}

double ImageCanvas::heightInCells() const {
    return static_cast<double>(image_.height()) / cellHeight_;
}

void ImageCanvas::clear() {
    image_.fill(toColor(viewer::kDumpBackground));
    dirty_ = image_.rect();
}

// Clips the box to the image before writing. With left -8 and width 24, x0 is 0 and x1 is 16, so
// pixels 0 to 15 are filled. A box wholly to the right has x1 below x0, and the second std::max
// turns that into an empty range.
void ImageCanvas::fillBox(int left, int top, int width, int height, viewer::Rgb colour) {
    const int x0 = std::max(left, 0);
    const int x1 = std::min(left + width, image_.width());
    const int y0 = std::max(top, 0);
    const int y1 = std::min(top + height, image_.height());
    const QRgb pixel = toRgb(colour);
    dirty_ |= QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    for (int y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + x0, line + std::max(x0, x1), pixel);
    }
}

void ImageCanvas::fillCells(int column, int row, int width, viewer::Rgb colour) {
    fillBox(column * cellWidth_, row * cellHeight_, width * cellWidth_, cellHeight_, colour);
}

void ImageCanvas::fillRow(int row, viewer::Rgb colour) {
    fillBox(0, row * cellHeight_, image_.width(), cellHeight_, colour);
}

// The returned reference holds until setFont drops the masks. A character that sets no pixels
// keeps an empty mask, so it is not drawn again.
const ImageCanvas::GlyphMask& ImageCanvas::glyphFor(char16_t ch) {
    std::unique_ptr<GlyphMask>& glyph = glyphs_[ch];
    if (!glyph) {
        glyph = std::make_unique<GlyphMask>();
        // Drawn by Qt with a margin of one cell on each side (glyphs may overhang their
        // cells); Qt takes the character from another font when this one lacks it.
        QImage box(4 * cellWidth_, cellHeight_, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        QPainter painter(&box);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(Qt::black);
        painter.setFont(font_);
        // drawText takes the baseline, not the top, hence ascent_ as y.
        painter.drawText(QPointF(cellWidth_, ascent_), QString(QChar(ch)));
        painter.end();
        for (int y = 0; y < box.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(box.constScanLine(y));
            for (int x = 0; x < box.width(); ++x) {
                if (qAlpha(line[x]) >= 128) {
                    // Taking off the left margin makes dx relative to the cell: with 8-pixel
                    // cells, box column 10 gives 2 and column 5 gives -3, an overhang to the left.
                    glyph->dx.push_back(static_cast<std::int16_t>(x - cellWidth_));
                    glyph->dy.push_back(static_cast<std::int16_t>(y));
                }
            }
        }
    }
    return *glyph;
}

// Sets ink pixels only; the background and any older text stay unless they were filled first.
void ImageCanvas::printLine(int row, std::span<const viewer::LineCell> cells) {
    const int top = row * cellHeight_;
    if (top < 0 || top >= image_.height())
        return;
    const int width = image_.width();
    // A last row may fit only in part: with height 100, top 96 and 16-pixel cells, 4 pixel rows
    // are drawn.
    const int rows = std::min(cellHeight_, image_.height() - top);
    const QRgb ink = qRgb(0, 0, 0);
    uchar* const bits = image_.bits() + static_cast<qsizetype>(top) * image_.bytesPerLine();
    const qsizetype stride = image_.bytesPerLine();
    int left = 0;
    for (const viewer::LineCell& cell : cells) {
        if (left >= width)
            break;
        if (cell.ch != u' ') {
            const GlyphMask& glyph = glyphFor(cell.ch);
            for (std::size_t i = 0; i < glyph.dx.size(); ++i) {
                const int x = left + glyph.dx[i];
                const int y = glyph.dy[i];
                if (x >= 0 && x < width && y < rows)
                    reinterpret_cast<QRgb*>(bits + y * stride)[x] = ink;
            }
        }
        // Spaces advance too. Widths 1, 2, 1 with 8-pixel cells start at 0, 8 and 24.
        left += cell.width * cellWidth_;
    }
    dirty_ |= QRect(0, top, width, rows);
}

void ImageCanvas::refresh() {
    // Only what changed since the last refresh is painted again: a cursor move touches a line
    // or two of a screen-sized area.
    if (surface_ && !dirty_.isEmpty())
        surface_->update(dirty_);
    // update() only schedules a paint, so the record can start afresh at once.
    dirty_ = QRect();
}

} // namespace tobimaru::ui
