#pragma once
// The dump's canvas in the window: a persistent image the dump area paints itself from. Each
// character is drawn in its own cell (a double-byte character from the left edge of its two
// cells), so the grid stays exact whatever the widths the font gives its glyphs.

#include "viewer/dump_canvas.h"

#include <QFont>
#include <QImage>
#include <QRawFont>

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
    /// The font's glyph for a character, or 0 when the font has none (drawn with a fallback).
    quint32 glyphFor(char16_t ch);

    QWidget* surface_;
    QImage image_;
    QFont font_;
    QRawFont rawFont_;
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    int ascent_ = 0;
    /// Glyph index + 1 per UTF-16 code; 0 means not looked up yet.
    std::vector<quint32> glyphs_;
    std::vector<quint32> runGlyphs_;
    std::vector<QPointF> runPositions_;
};

} // namespace tobimaru::ui
