/*
 * Moves the dump's cursor, draws it and edits the byte under it. Keys, clicks and jog steps change
 * the place in the DumpState shared with the view; when a move leaves the view, DumpView::AdrsSet
 * scrolls and rereads the target, and its redraw calls back into DispCursole. OldX and OldY keep
 * the place where the cursor was last drawn. An erase relies on CurSide still naming the column it
 * was drawn in, so a change of column has to erase, switch and draw in that order.
 */
#include "viewer/dump_cursor.h"

#include "process/ansi_text.h"

namespace tobimaru::viewer {

const QString kJumpPrompt = QStringLiteral("ジャンプ先のアドレスを指定してください。（１６進数）");
const QString kJumpTitle = QStringLiteral("アドレスを指定してジャンプ");
const QString kJumpAddressError =
    QStringLiteral("アドレスが不正です。\rアドレスは16進数８桁で入力してください。");
const QString kJumpAddressErrorTitle = QStringLiteral("アドレスエラー");

JumpRequest parseJumpAnswer(const std::optional<QString>& answer, int maxDigits) {
    if (!answer || answer->isEmpty())
        return {};
    if (answer->size() > maxDigits)
        return {JumpRequest::TooLong, 0};
    // The top bit is cleared so that a 16-digit answer cannot become a negative address.
    return {JumpRequest::Address,
            static_cast<WideAdrs>(hexPrefixValue(*answer) & static_cast<std::uint64_t>(INT64_MAX))};
}

// The view keeps a pointer to this cursor until the destructor clears it, so the view must outlive
// the cursor.
DumpCursor::DumpCursor(DumpView& view) : view_(view), state_(view.state()) {
    view_.setCursor(this);
}

DumpCursor::~DumpCursor() {
    view_.setCursor(nullptr);
}

WideAdrs DumpCursor::cursorAddress() const {
    return view_.wrapped(state_.DumpAdrs + state_.CurY * view_.BytesPerLine + state_.CurX);
}

void DumpCursor::DispCursole(int flg) {
    if (!attached())
        return;
    DumpCanvas& canvas = view_.canvas();
    const DumpLayout layout = view_.layout();
    if (flg & 1) {
        // Never drawn yet, or drawn where a changed layout no longer has a line: nothing to erase.
        if (state_.OldY >= 0 && state_.OldY < layout.lineCount && state_.OldX >= 0 &&
            state_.OldX < layout.bytesPerLine) {
            // Erasing covers two cells because in the hex column the cursor may have sat on either
            // digit, and OldX does not say which; the line is then printed again over the blank
            // box.
            const int column =
                state_.CurSide == 0 ? layout.hexCell(state_.OldX, 0) : layout.charCell(state_.OldX);
            canvas.fillCells(column, state_.OldY, 2, kDumpBackground);
            view_.DumpLine(state_.OldY);
        }
    }
    if (flg & 2) {
        const Rgb colour = state_.WriteEnable ? kCursorWritable : kCursorProtected;
        const int column = state_.CurSide == 0 ? layout.hexCell(state_.CurX, state_.CurNibble)
                                               : layout.charCell(state_.CurX);
        canvas.fillCells(column, state_.CurY, 1, colour);
        view_.DumpLine(state_.CurY);
        state_.OldX = state_.CurX;
        state_.OldY = state_.CurY;
    }
    canvas.refresh();
}

void DumpCursor::Form_KeyDown(int keyCode) {
    if (!attached())
        return;
    const int b = view_.BytesPerLine;
    switch (keyCode) {
    case KeyTab:
        DispCursole(1);
        state_.CurSide = 1 - state_.CurSide;
        state_.CurNibble = state_.CurSide;
        DispCursole(2);
        break;
    case KeyPageUp:
        // At address 0 with 32 lines of 16 bytes this asks for -512, which AdrsSet wraps to the
        // top of the address space.
        view_.AdrsSet(state_.DumpAdrs - WideAdrs{view_.LineCount} * b);
        break;
    case KeyPageDown:
        view_.AdrsSet(state_.DumpAdrs + WideAdrs{view_.LineCount} * b);
        break;
    case KeyLeft:
        stepLeft();
        DispCursole();
        break;
    case KeyUp:
        if (--state_.CurY < 0) {
            state_.CurY = 0;
            view_.AdrsSet(state_.DumpAdrs - b);
        }
        DispCursole();
        break;
    case KeyRight:
        stepRight();
        DispCursole();
        break;
    case KeyDown:
        if (++state_.CurY >= view_.LineCount) {
            state_.CurY = view_.LineCount - 1;
            view_.AdrsSet(state_.DumpAdrs + b);
        }
        DispCursole();
        break;
    default:
        break;
    }
}

void DumpCursor::stepLeft() {
    // The character column has no digits, so forcing the nibble makes each step there cross a
    // whole byte. In the hex column the cursor goes from the low digit of byte 3 to its high
    // digit, then to the low digit of byte 2.
    if (state_.CurSide == 1)
        state_.CurNibble = 0;
    if (state_.CurNibble == 1) {
        state_.CurNibble = 0;
        return;
    }
    state_.CurNibble = 1;
    if (--state_.CurX < 0) {
        state_.CurX = view_.BytesPerLine - 1;
        if (--state_.CurY < 0) {
            state_.CurY = 0;
            view_.AdrsSet(state_.DumpAdrs - view_.BytesPerLine);
        }
    }
}

void DumpCursor::stepRight() {
    if (state_.CurSide == 1)
        state_.CurNibble = 1;
    if (state_.CurNibble == 0) {
        state_.CurNibble = 1;
        return;
    }
    state_.CurNibble = 0;
    if (++state_.CurX >= view_.BytesPerLine) {
        state_.CurX = 0;
        if (++state_.CurY >= view_.LineCount) {
            state_.CurY = view_.LineCount - 1;
            view_.AdrsSet(state_.DumpAdrs + view_.BytesPerLine);
        }
    }
}

bool DumpCursor::Form_KeyPress(int keyAscii) {
    if (!attached() || !state_.WriteEnable)
        return false;
    const int index = state_.CurY * view_.BytesPerLine + state_.CurX;
    // A cursor left outside the view by an earlier layout types nowhere until it is redrawn.
    if (state_.CurX < 0 || state_.CurX >= view_.BytesPerLine || state_.CurY < 0 ||
        index >= view_.layout().viewBytes() || index >= kDumpBufferSize)
        return false;
    const std::uint8_t old = state_.DumpBuff[index];
    std::uint8_t value = 0;
    if (state_.CurSide == 1) {
        if (keyAscii < 32 || keyAscii > 255)
            return false;
        value = static_cast<std::uint8_t>(keyAscii);
    } else {
        const int digit = keyAscii < 128 ? hexDigitValue(QChar(keyAscii)) : -1;
        if (digit < 0)
            return false;
        // Only the digit under the cursor changes: typing 7 over 3A gives 7A on the high digit and
        // 37 on the low one.
        value = state_.CurNibble == 0 ? static_cast<std::uint8_t>(digit << 4 | (old & 0x0F))
                                      : static_cast<std::uint8_t>((old & 0xF0) | digit);
    }
    // A failed write is reported by the target; the buffer shows the typed value all the same
    // until the next redraw reads the target again.
    (void)view_.target().writeByte(cursorAddress(), value);
    state_.DumpBuff[index] = value;
    // Characters print with a transparent background, so the old text must be covered before the
    // line is printed again.
    view_.canvas().fillRow(state_.CurY, kDumpBackground);
    view_.DumpLine(state_.CurY);
    stepRight();
    DispCursole();
    return true;
}

void DumpCursor::pic_Dump_MouseDown(int column, int row) {
    if (!attached())
        return;
    const std::optional<CursorCell> hit = view_.layout().hitClamped(column, row);
    if (!hit)
        return;
    state_.CurY = hit->y;
    state_.CurX = hit->x;
    // The erase goes by OldX and OldY, so CurX and CurY may change before it, but CurSide must
    // not.
    DispCursole(1);
    state_.CurSide = hit->side;
    state_.CurNibble = hit->nibble;
    DispCursole(2);
}

void DumpCursor::jogStep(int button, int y, int boxHeight) {
    // A height of 25 puts the border at 12.5: y 12 counts as upper, 13 as lower.
    const bool upper = y < boxHeight / 2.0;
    const int key = button == 1 ? (upper ? KeyUp : KeyDown) : (upper ? KeyPageUp : KeyPageDown);
    Form_KeyDown(key);
}

} // namespace tobimaru::viewer
