#pragma once
// The dump view: which addresses it shows, reading them into the view buffers, and composing
// each line of cells (address, hex bytes, characters) onto the canvas.

#include "viewer/dump_canvas.h"
#include "viewer/dump_layout.h"
#include "viewer/dump_state.h"
#include "viewer/dump_target.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

namespace tobimaru::viewer {

class DumpCursor;

class DumpView {
public:
    /// Reads and writes `target`, keeps the view in `state` and draws on `canvas`.
    DumpView(DumpTarget& target, DumpState& state, DumpCanvas& canvas);

    int BytesPerLine = 16;
    int LineCount = 32;
    /// true: the character column is decoded as Shift-JIS; false: byte by byte.
    bool SjisMode = true;
    /// Read each time a line is composed: true shows console offsets in the address column.
    std::function<bool()> consoleOffsets = [] { return false; };

    /// Re-reads the whole view from the target and redraws it; a blank area while no process is
    /// attached.
    void Dump();
    /// Composes line y from the buffers and prints it at its cell row; never reads the target.
    void DumpLine(int y);
    /// Makes the view start at `ad0` (any wide value, taken modulo the target's address space)
    /// rounded down to a multiple of BytesPerLine, and redraws. The cursor keeps its place on
    /// screen.
    void AdrsSet(WideAdrs ad0);
    /// Puts the cursor on the byte at `ad`, scrolling so that it is on the top line when it is
    /// not in the view.
    void CurAdrsSet(WideAdrs ad);

    /// The cells of line y as DumpLine prints them (empty for a line outside the view).
    const std::vector<LineCell>& composeLine(int y);
    /// The same as text, one character per LineCell.
    QString lineText(int y);

    DumpLayout layout() const { return {BytesPerLine, LineCount, addressDigits()}; }
    /// The address column's digits where the view is now: 8 while it shows addresses below
    /// 4 GiB (whatever the target), as many as the highest address it may show takes above.
    int addressDigits() const {
        return addressDigitsFor(
            std::min(state_.DumpAdrs + WideAdrs{kDumpBufferSize}, target_.addressSpace()));
    }
    /// An address taken modulo the target's address space.
    WideAdrs wrapped(WideAdrs address) const {
        return addressWrapped(address, target_.addressSpace());
    }
    DumpCanvas& canvas() { return canvas_; }
    DumpState& state() { return state_; }
    DumpTarget& target() { return target_; }
    /// The cursor that Dump draws after the lines; set by the cursor itself.
    void setCursor(DumpCursor* cursor) { cursor_ = cursor; }

private:
    void composeAddress(WideAdrs address);
    void composeShiftJis(int first);
    void composeBytes(int first);

    DumpTarget& target_;
    DumpState& state_;
    DumpCanvas& canvas_;
    DumpCursor* cursor_ = nullptr;
    std::vector<LineCell> line_;
};

} // namespace tobimaru::viewer
