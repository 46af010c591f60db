#include "viewer/dump_view.h"

#include "process/ansi_text.h"
#include "viewer/dump_cursor.h"

namespace tobimaru::viewer {

namespace {
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
/// What stands for a byte that could not be read, and for one that shows no character.
constexpr char16_t kUnread = u'*';
constexpr char16_t kNoChar = u'.';

/// Control characters and codes with no glyph of their own show as a full stop: the column stays
/// one cell per byte.
char16_t printable(char16_t c) {
    return (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? kNoChar : c;
}
} // namespace

DumpView::DumpView(DumpTarget& target, DumpState& state, DumpCanvas& canvas)
    : target_(target), state_(state), canvas_(canvas) {}

void DumpView::Dump() {
    if (!target_.attached()) {
        canvas_.clear();
        canvas_.refresh();
        return;
    }
    const DumpLayout fit =
        DumpLayout::fitClamped(canvas_.widthInCells(), canvas_.heightInCells(), addressDigits());
    BytesPerLine = fit.bytesPerLine;
    LineCount = fit.lineCount;
    // A smaller area must not leave the cursor on a byte outside the view (or the buffers).
    const CursorCell kept =
        fit.cursorClamped({state_.CurX, state_.CurY, state_.CurSide, state_.CurNibble});
    state_.CurX = kept.x;
    state_.CurY = kept.y;

    const auto viewBytes = static_cast<std::size_t>(fit.viewBytes());
    target_.read(state_.DumpAdrs, std::span(state_.DumpBuff).first(viewBytes),
                 std::span(state_.DumpFlag).first(viewBytes));
    canvas_.clear();
    for (int y = 0; y < LineCount; ++y)
        DumpLine(y);
    canvas_.refresh();
    if (cursor_)
        cursor_->DispCursole(2);
}

void DumpView::DumpLine(int y) {
    const std::vector<LineCell>& cells = composeLine(y);
    if (!cells.empty())
        canvas_.printLine(y, cells);
}

void DumpView::AdrsSet(WideAdrs ad0) {
    const int digitsBefore = addressDigits();
    state_.DumpAdrs = wrapped(ad0);
    if (target_.attached() && addressDigits() != digitsBefore) {
        // Crossing 4 GiB widens or narrows the address column, and so changes the bytes per
        // line the view start is a multiple of.
        BytesPerLine =
            DumpLayout::fitClamped(canvas_.widthInCells(), canvas_.heightInCells(), addressDigits())
                .bytesPerLine;
    }
    state_.DumpAdrs = viewStartWrapped(ad0, BytesPerLine, target_.addressSpace());
    Dump();
}

void DumpView::CurAdrsSet(WideAdrs ad) {
    const WideAdrs target = wrapped(ad);
    WideAdrs offset = target - state_.DumpAdrs;
    if (offset < 0 || offset >= WideAdrs{LineCount} * BytesPerLine) {
        AdrsSet(target);
        offset = target - state_.DumpAdrs;
    }
    state_.CurX = static_cast<int>(offset % BytesPerLine);
    state_.CurY = static_cast<int>(offset / BytesPerLine);
    state_.CurNibble = 0;
    if (cursor_)
        cursor_->DispCursole();
}

const std::vector<LineCell>& DumpView::composeLine(int y) {
    line_.clear();
    if (y < 0 || y >= LineCount || WideAdrs{LineCount} * BytesPerLine > kDumpBufferSize)
        return line_;
    const int first = y * BytesPerLine;
    line_.reserve(static_cast<std::size_t>(layout().lineCells()));
    composeAddress(state_.DumpAdrs + first);
    line_.push_back({u' ', 1});
    line_.push_back({u' ', 1});
    for (int c = 0; c < BytesPerLine; ++c) {
        const int i = first + c;
        if (state_.DumpFlag[i] != 0) {
            line_.push_back({kUnread, 1});
            line_.push_back({kUnread, 1});
        } else {
            line_.push_back({kHexDigits[state_.DumpBuff[i] >> 4], 1});
            line_.push_back({kHexDigits[state_.DumpBuff[i] & 0x0F], 1});
        }
        line_.push_back({u' ', 1});
    }
    line_.push_back({u' ', 1});
    line_.push_back({u' ', 1});
    if (SjisMode)
        composeShiftJis(first);
    else
        composeBytes(first);
    return line_;
}

QString DumpView::lineText(int y) {
    QString text;
    for (const LineCell& cell : composeLine(y))
        text.append(QChar(cell.ch));
    return text;
}

void DumpView::composeAddress(WideAdrs address) {
    const int width = addressDigits();
    // The column's digits of a value: its 32-bit pattern for a 32-bit target, as many low digits
    // as the column has above.
    const auto column = [width](WideAdrs value) {
        if (width == kNarrowAddressDigits)
            return Hex8(value);
        const std::uint64_t mask = (std::uint64_t{1} << (4 * width)) - 1;
        return QStringLiteral("%1")
            .arg(static_cast<std::uint64_t>(value) & mask, width, 16, QChar(u'0'))
            .toUpper();
    };
    QString digits;
    if (consoleOffsets()) {
        // Without a base address in the main window there is no console offset to show.
        const std::optional<WideAdrs> base = target_.ramBase();
        digits = base ? column(address - *base) : QString(width, u'?');
    } else {
        digits = column(address);
    }
    for (QChar c : digits)
        line_.push_back({c.unicode(), 1});
}

void DumpView::composeShiftJis(int first) {
    const std::uint8_t* bytes = state_.DumpBuff.data() + first;
    const std::uint8_t* flags = state_.DumpFlag.data() + first;
    const int b = BytesPerLine;
    if (flags[0] != 0) {
        line_.insert(line_.end(), static_cast<std::size_t>(b), LineCell{kUnread, 1});
        return;
    }
    for (int c = 0; c < b;) {
        if (flags[c] != 0) {
            // Not read by the last read: its buffer entry holds nothing of this view.
            line_.push_back({kUnread, 1});
            ++c;
            continue;
        }
        const std::uint8_t v = bytes[c] < 0x20 ? 0x2E : bytes[c];
        if (isAnsiLeadByte(v) && c + 1 < b && flags[c + 1] == 0) {
            const std::uint8_t trail = bytes[c + 1] < 0x20 ? 0x2E : bytes[c + 1];
            if (const char16_t pair = ansiPairChar(v, trail); pair != 0) {
                line_.push_back({pair, 2});
                c += 2;
                continue;
            }
        }
        // A single byte; a lead byte without its trail in this line forms no character.
        line_.push_back({printable(ansiSingleChar(v)), 1});
        ++c;
    }
}

void DumpView::composeBytes(int first) {
    for (int c = 0; c < BytesPerLine; ++c) {
        const int i = first + c;
        if (state_.DumpFlag[i] != 0)
            line_.push_back({kUnread, 1});
        else
            line_.push_back({printable(ansiSingleChar(state_.DumpBuff[i])), 1});
    }
}

} // namespace tobimaru::viewer
