#pragma once
// The dump's canvas in the window: a persistent image the dump area paints itself from. Each
// character is drawn in its own cell (a double-byte character from the left edge of its two
// cells), so the grid stays exact whatever the widths the font gives its glyphs.
//
// Glyphs are drawn once per character into a mask of the pixels they set and then copied into
// the image pixel by pixel: a full-screen dump prints tens of thousands of characters, which
// this keeps well inside a screen frame. Without antialiasing a glyph sets whole pixels, so
// printing a line again over itself leaves it exactly as it was.

#include "viewer/dump_canvas.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace tobimaru::ui {

class ImageCanvas : public viewer::DumpCanvas {
public:
    /// `surface` is the widget that shows the image; a refresh asks it to repaint.
    explicit ImageCanvas(QWidget* surface = nullptr);
    void setSurface(QWidget* surface) { surface_ = surface; }

    /// Sets the font and with it the cell size: the width and the height of "0".
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }

    /// Changes the image's size; what was drawn stays where it was, new parts are background.
    void resize(const QSize& size);
    const QImage& image() const { return image_; }

    double widthInCells() const override;
    double heightInCells() const override;
    void clear() override;
    void fillCells(int column, int row, int width, viewer::Rgb colour) override;
    void fillRow(int row, viewer::Rgb colour) override;
    void printLine(int row, std::span<const viewer::LineCell> cells) override;
    void refresh() override;

private:
    /// The pixels a character's glyph sets, relative to the top-left corner of its cell.
    struct GlyphMask {
        std::vector<std::int16_t> dx;
        std::vector<std::int16_t> dy;
    };
    const GlyphMask& glyphFor(char16_t ch);
    void fillBox(int left, int top, int width, int height, viewer::Rgb colour);

    QWidget* surface_;
    QImage image_;
    QFont font_;
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    int ascent_ = 0;
    /// What was drawn since the last refresh.
    QRect dirty_;
    /// Per UTF-16 code, made when the character is first printed.
    std::vector<std::unique_ptr<GlyphMask>> glyphs_;
};

} // namespace tobimaru::ui
