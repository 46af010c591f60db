#pragma once
// The dump cursor: drawing it, the keys that move it, typing into the target, clicks on the
// area and one step of the jog box. The jump dialog's texts and how its answer reads are here
// too; the window asks the question and runs the jog box's loop.

#include "viewer/dump_view.h"

#include <QString>

#include <optional>

namespace tobimaru::viewer {

/// Key codes the dump handles (the window turns its key events into these).
enum DumpKey : int {
    KeyTab = 9,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
};

/// The jump dialog's texts.
extern const QString kJumpPrompt;
extern const QString kJumpTitle;
extern const QString kJumpAddressError;
extern const QString kJumpAddressErrorTitle;

/// What an answer of the jump dialog asks for.
struct JumpRequest {
    enum Kind { Nothing, TooLong, Address } kind = Nothing;
    WideAdrs address = 0;
};
/// Reads an answer: nothing for cancel or an empty text, too long above `maxDigits` characters
/// (8 for a 32-bit target, 16 for a 64-bit one), else the hex digits from its start (none gives
/// address 0).
JumpRequest parseJumpAnswer(const std::optional<QString>& answer, int maxDigits = 8);

class DumpCursor {
public:
    explicit DumpCursor(DumpView& view);
    ~DumpCursor();
    DumpCursor(const DumpCursor&) = delete;
    DumpCursor& operator=(const DumpCursor&) = delete;

    /// Bit 1 erases the cursor where it was last drawn, bit 2 draws it at the current place.
    /// Nothing is drawn while no process is attached.
    void DispCursole(int flg = 3);

    /// A key went down (a DumpKey code; others are ignored).
    void Form_KeyDown(int keyCode);
    /// A character was typed: its ANSI code (a double-byte character gives a code above 255).
    /// Writes the changed byte into the target when writing is allowed. True when the key typed
    /// a byte (a hex digit in the hex column, a code from 32 to 255 in the character column):
    /// only such a key is the dump's, every other one is left to the control with the focus.
    bool Form_KeyPress(int keyAscii);
    /// A mouse button went down on cell (column, row) of the dump area.
    void pic_Dump_MouseDown(int column, int row);

    /// One step of the jog box while `button` (1 left, 2 right, 4 middle, or a sum) is held at
    /// height y of a box `boxHeight` high: one line (left button alone) or one page (any other
    /// buttons) up over the upper half of the box, down over the lower half. The cursor moves as
    /// the arrow and page keys move it.
    void jogStep(int button, int y, int boxHeight);

    /// The cursor byte's address.
    WideAdrs cursorAddress() const;

private:
    void stepRight();
    void stepLeft();
    bool attached() const { return view_.target().attached(); }

    DumpView& view_;
    DumpState& state_;
};

} // namespace tobimaru::viewer
