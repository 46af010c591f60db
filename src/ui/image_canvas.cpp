#include "ui/image_canvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tobimaru::ui {

namespace {
constexpr quint32 kNoGlyph = 0xFFFFFFFF;

QColor toColor(viewer::Rgb rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}
} // namespace

ImageCanvas::ImageCanvas(QWidget* surface)
    : surface_(surface), image_(QSize(1, 1), QImage::Format_RGB32), glyphs_(65536, 0) {
    image_.fill(toColor(viewer::kDumpBackground));
}

void ImageCanvas::setFont(const QFont& font) {
    font_ = font;
    // Text is printed over what is there: without antialiasing, printing a line again over
    // itself (as every cursor move does) leaves it exactly as it was.
    font_.setStyleStrategy(QFont::NoAntialias);
    const QFontMetricsF metrics(font_);
    cellWidth_ = std::max(1, static_cast<int>(std::lround(metrics.horizontalAdvance(QChar('0')))));
    cellHeight_ = std::max(1, static_cast<int>(std::lround(metrics.height())));
    ascent_ = static_cast<int>(std::lround(metrics.ascent()));
    rawFont_ = QRawFont::fromFont(font_);
    std::fill(glyphs_.begin(), glyphs_.end(), 0);
}

void ImageCanvas::resize(const QSize& size) {
    const QSize wanted = size.expandedTo(QSize(1, 1));
    if (wanted == image_.size())
        return;
    QImage grown(wanted, QImage::Format_RGB32);
    grown.fill(toColor(viewer::kDumpBackground));
    QPainter painter(&grown);
    painter.drawImage(0, 0, image_);
    painter.end();
    image_ = std::move(grown);
}

double ImageCanvas::widthInCells() const {
    return static_cast<double>(image_.width()) / cellWidth_;
}

double ImageCanvas::heightInCells() const {
    return static_cast<double>(image_.height()) / cellHeight_;
}

void ImageCanvas::clear() {
    image_.fill(toColor(viewer::kDumpBackground));
}

void ImageCanvas::fillCells(int column, int row, int width, viewer::Rgb colour) {
    QPainter painter(&image_);
    painter.fillRect(column * cellWidth_, row * cellHeight_, width * cellWidth_, cellHeight_,
                     toColor(colour));
}

void ImageCanvas::fillRow(int row, viewer::Rgb colour) {
    QPainter painter(&image_);
    painter.fillRect(0, row * cellHeight_, image_.width(), cellHeight_, toColor(colour));
}

quint32 ImageCanvas::glyphFor(char16_t ch) {
    quint32& cached = glyphs_[ch];
    if (cached == 0) {
        const QChar c(ch);
        const QList<quint32> indexes = rawFont_.glyphIndexesForString(QString(c));
        cached = (indexes.size() == 1 && indexes[0] != 0) ? indexes[0] + 1 : kNoGlyph;
    }
    return cached == kNoGlyph ? 0 : cached - 1;
}

void ImageCanvas::printLine(int row, std::span<const viewer::LineCell> cells) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(Qt::black);
    painter.setFont(font_);
    runGlyphs_.clear();
    runPositions_.clear();
    const qreal baseline = row * cellHeight_ + ascent_;
    int column = 0;
    for (const viewer::LineCell& cell : cells) {
        if (cell.ch != u' ') {
            if (const quint32 glyph = glyphFor(cell.ch); glyph != 0) {
                runGlyphs_.push_back(glyph);
                runPositions_.emplace_back(column * cellWidth_, 0);
            } else {
                // A character this font lacks: Qt draws it with a font that has it.
                painter.drawText(QPointF(column * cellWidth_, baseline), QString(QChar(cell.ch)));
            }
        }
        column += cell.width;
    }
    if (runGlyphs_.empty())
        return;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(QList<quint32>(runGlyphs_.begin(), runGlyphs_.end()));
    run.setPositions(QList<QPointF>(runPositions_.begin(), runPositions_.end()));
    painter.drawGlyphRun(QPointF(0, baseline), run);
}

void ImageCanvas::refresh() {
    if (surface_)
        surface_->update();
}

} // namespace tobimaru::ui
