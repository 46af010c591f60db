/*
 * Drives the dump's cursor with keys, typed characters, clicks and jog steps, and checks where it
 * ends, how the view scrolled and which byte was written. The position lives in state: column
 * CurX, line CurY, digit CurNibble (0 high, 1 low) and CurSide (0 hex, 1 characters), with
 * DumpAdrs as the address of the first line. Many tests set it with place(), send their input and
 * compare with expectCursor(). Typed bytes are looked up in the process through api, and in places
 * also in state.DumpBuff.
 */
#include "viewer_fixture.h"

#include <QString>

namespace tobimaru::viewer::testing {
namespace {

class DumpCursorTest : public ViewerFixture {
protected:
    // Writes the position straight into state, so a case can start anywhere without the keys that
    // lead there. The log is emptied last, so that what it holds afterwards comes from the input
    // under test alone.
    void place(WideAdrs adrs, int x, int y, int nibble, int side) {
        showAt(adrs);
        state.CurX = x;
        state.CurY = y;
        state.CurNibble = nibble;
        state.CurSide = side;
        cursor.DispCursole();
        canvas.log.clear();
    }
    void expectCursor(int x, int y, int nibble, int side, WideAdrs adrs) {
        EXPECT_EQ(state.CurX, x);
        EXPECT_EQ(state.CurY, y);
        EXPECT_EQ(state.CurNibble, nibble);
        EXPECT_EQ(state.CurSide, side);
        EXPECT_EQ(state.DumpAdrs, adrs);
        // Each key ends with the cursor drawn where the state says.
        EXPECT_EQ(state.OldX, x);
        EXPECT_EQ(state.OldY, y);
    }
};

struct Place {
    WideAdrs adrs;
    int x, y, nibble, side;
};

TEST_F(DumpCursorTest, KeysMoveTheCursorAndScrollTheView) {
    // 16 bytes per line, 32 lines: a view of 512 bytes.
    struct Case {
        const char* label;
        Place before;
        int key;
        Place after;
    } cases[] = {
        {"Left at address 0 wraps to the top", {0, 0, 0, 0, 0}, KeyLeft, {kTop - 16, 15, 0, 1, 0}},
        {"Left on a low digit", {0x10000, 4, 3, 1, 0}, KeyLeft, {0x10000, 4, 3, 0, 0}},
        {"Left on a high digit", {0x10000, 4, 3, 0, 0}, KeyLeft, {0x10000, 3, 3, 1, 0}},
        {"Left at a line start", {0x10000, 0, 3, 0, 0}, KeyLeft, {0x10000, 15, 2, 1, 0}},
        {"Left in the character column", {0x10000, 4, 3, 1, 1}, KeyLeft, {0x10000, 3, 3, 1, 1}},
        {"Right on a high digit", {0x10000, 4, 3, 0, 0}, KeyRight, {0x10000, 4, 3, 1, 0}},
        {"Right at the end of a line", {0x10000, 15, 3, 1, 0}, KeyRight, {0x10000, 0, 4, 0, 0}},
        {"Right at the end of the view", {0x10000, 15, 31, 1, 0}, KeyRight, {0x10010, 0, 31, 0, 0}},
        {"Right at the end of the view, characters",
         {0x10000, 15, 31, 1, 1},
         KeyRight,
         {0x10010, 0, 31, 0, 1}},
        {"Right at the end of the highest view",
         {kTop - 512, 15, 31, 1, 0},
         KeyRight,
         {kTop - 496, 0, 31, 0, 0}},
        {"Up inside the view", {0x10000, 2, 5, 1, 0}, KeyUp, {0x10000, 2, 4, 1, 0}},
        {"Up on the top line scrolls", {0x10000, 2, 0, 1, 0}, KeyUp, {0xFFF0, 2, 0, 1, 0}},
        {"Up at address 0 wraps", {0, 2, 0, 0, 0}, KeyUp, {kTop - 16, 2, 0, 0, 0}},
        {"Down on the last line scrolls", {0x10000, 2, 31, 0, 0}, KeyDown, {0x10010, 2, 31, 0, 0}},
        {"Page Up at 0 wraps", {0, 5, 6, 1, 0}, KeyPageUp, {kTop - 512, 5, 6, 1, 0}},
        {"Page Down", {0x10000, 5, 6, 1, 0}, KeyPageDown, {0x10200, 5, 6, 1, 0}},
        {"Page Down at the top wraps to 0", {kTop - 512, 0, 0, 0, 0}, KeyPageDown, {0, 0, 0, 0, 0}},
        {"Tab to the character of the same byte",
         {0x10000, 7, 3, 1, 0},
         KeyTab,
         {0x10000, 7, 3, 1, 1}},
        {"Tab back to the high digit", {0x10000, 7, 3, 1, 1}, KeyTab, {0x10000, 7, 3, 0, 0}},
        {"another key does nothing", {0x10000, 7, 3, 1, 0}, 65, {0x10000, 7, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        place(c.before.adrs, c.before.x, c.before.y, c.before.nibble, c.before.side);
        cursor.Form_KeyDown(c.key);
        expectCursor(c.after.x, c.after.y, c.after.nibble, c.after.side, c.after.adrs);
    }
}

TEST_F(DumpCursorTest, KeysDoNothingWhileNoProcessIsAttached) {
    place(0x10000, 4, 3, 0, 0);
    // Detached only after place(), so view and cursor are already drawn and an unwanted move or
    // redraw would show in state or in the log.
    target.isAttached = false;
    for (int key : {KeyTab, KeyPageUp, KeyPageDown, KeyLeft, KeyUp, KeyRight, KeyDown})
        cursor.Form_KeyDown(key);
    cursor.pic_Dump_MouseDown(30, 5);
    EXPECT_EQ(state.CurX, 4);
    EXPECT_EQ(state.CurY, 3);
    EXPECT_EQ(state.DumpAdrs, 0x10000);
    EXPECT_TRUE(canvas.log.empty());
}

TEST_F(DumpCursorTest, TypingWritesTheByteAndAdvances) {
    // In the hex column a digit replaces half of the byte and the other half stays: 7 on 3C gives
    // 7C at digit 0 and 37 at digit 1. The cursor then goes to the low digit or, after that one,
    // to the next byte. In the character column one key supplies the whole byte.
    struct Case {
        const char* label;
        int side, nibble;
        std::uint8_t old;
        int key;
        int written; // -1: nothing typed
        int x, nibbleAfter;
    } cases[] = {
        {"a is digit 10", 0, 0, 0x00, 'a', 0xA0, 4, 1},
        {"A is digit 10", 0, 0, 0x00, 'A', 0xA0, 4, 1},
        {"7 on the high digit of 3C", 0, 0, 0x3C, '7', 0x7C, 4, 1},
        {"7 on the low digit of 3C", 0, 1, 0x3C, '7', 0x37, 5, 0},
        {"f on the low digit", 0, 1, 0x30, 'f', 0x3F, 5, 0},
        {"g is no digit", 0, 0, 0x3C, 'g', -1, 4, 0},
        {"capital A in the character column", 1, 1, 0x00, 'A', 0x41, 5, 0},
        {"a half-width katakana code", 1, 1, 0x00, 0xB1, 0xB1, 5, 0},
        {"a blank", 1, 1, 0x00, ' ', 0x20, 5, 0},
        {"Enter types nothing", 1, 1, 0x11, 13, -1, 4, 1},
        {"Backspace types nothing", 1, 1, 0x11, 8, -1, 4, 1},
        {"Tab types nothing", 1, 1, 0x11, 9, -1, 4, 1},
        {"a double-byte character types nothing", 1, 1, 0x11, 0x82A0, -1, 4, 1},
        {"Enter in the hex column", 0, 0, 0x11, 13, -1, 4, 0},
    };
    const WideAdrs cell = 0x10000 + 3 * 16 + 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Has to come before place(), which shows the view anew: where nothing is typed, DumpBuff
        // is expected to hold this old byte.
        poke(cell, {c.old});
        state.WriteEnable = true;
        place(0x10000, 4, 3, c.nibble, c.side);
        const int writes = api.counters.writes;
        EXPECT_EQ(cursor.Form_KeyPress(c.key), c.written >= 0) << "only a key that types is taken";
        const std::uint8_t expected = c.written < 0 ? c.old : static_cast<std::uint8_t>(c.written);
        EXPECT_EQ(api.peek(kPid, cell, 1)[0], expected);
        EXPECT_EQ(state.DumpBuff[3 * 16 + 4], expected);
        EXPECT_EQ(api.counters.writes - writes, c.written < 0 ? 0 : 1);
        EXPECT_EQ(state.CurX, c.x);
        EXPECT_EQ(state.CurNibble, c.nibbleAfter);
        if (c.written >= 0) {
            // The line is blanked first and printed second, since printing leaves what is behind
            // it in place; the other order would wipe out the new text.
            EXPECT_EQ(canvas.log.at(0), "fillRow 3 background");
            EXPECT_EQ(canvas.log.at(1), "print 3");
        }
    }
}

TEST_F(DumpCursorTest, TypingNeedsWritingAllowed) {
    poke(0x10000, {0x3C});
    state.WriteEnable = false;
    place(0x10000, 0, 0, 0, 0);
    cursor.Form_KeyPress('7');
    EXPECT_EQ(api.peek(kPid, 0x10000, 1)[0], 0x3C);
    EXPECT_EQ(api.counters.writes, 0);
    EXPECT_EQ(state.CurNibble, 0);
}

TEST_F(DumpCursorTest, FailedWriteIsReportedAndStillShown) {
    poke(0x10000, {0x3C});
    state.WriteEnable = true;
    place(0x10000, 0, 0, 0, 0);
    api.writesReportZero = true;
    cursor.Form_KeyPress('7');
    EXPECT_EQ(api.counters.writes, 1);
    ASSERT_EQ(prompter.calls.size(), 1u) << "the write's own failure message";
    // A failed write still counts as typed: 7 on the high digit of 3C puts 7C in the buffer and on
    // the line, and the cursor goes on to the low digit.
    EXPECT_EQ(state.DumpBuff[0], 0x7C);
    EXPECT_TRUE(view.lineText(0).startsWith(QStringLiteral("00010000  7C ")));
    EXPECT_EQ(state.CurNibble, 1);
}

TEST_F(DumpCursorTest, TypingOnTheLastByteScrollsAndWritesTheRightAddress) {
    state.WriteEnable = true;
    place(0x10000, 15, 31, 1, 1);
    cursor.Form_KeyPress('Z');
    EXPECT_EQ(api.peek(kPid, 0x10000 + 511, 1)[0], 'Z');
    EXPECT_EQ(state.DumpAdrs, 0x10010);
    EXPECT_EQ(state.CurY, 31);
    EXPECT_EQ(state.CurX, 0);
}

// The other cases here run at 16 bytes a line, where an address computed with a fixed 16 would
// pass: at other widths a typed byte must land at the view start + line x width + column.
TEST_F(DumpCursorTest, TypingWritesAtTheCursorsAddressAtOtherWidths) {
    for (int b : {4, 5, 8}) {
        SCOPED_TRACE(std::to_string(b) + " bytes a line");
        GridCanvas narrow(12 + 4 * b, 6);
        DumpView narrowView(target, state, narrow);
        DumpCursor narrowCursor(narrowView);
        state.WriteEnable = true;
        state.DumpAdrs = 0x10100;
        narrowView.Dump();
        ASSERT_EQ(narrowView.BytesPerLine, b);
        narrowView.AdrsSet(0x10123);
        // The view starts on a multiple of the line width, so the address is rounded down: 0x10123
        // becomes 0x10121 with 5 bytes a line, and 0x10120 with 4 or 8.
        const WideAdrs start = 0x10123 / b * b;
        ASSERT_EQ(state.DumpAdrs, start);
        const DumpLayout layout = narrowView.layout();

        // Both digits of byte 2 of line 3, chosen by a click.
        narrowCursor.pic_Dump_MouseDown(layout.hexCell(2, 1), 3);
        EXPECT_EQ(narrowCursor.cursorAddress(), start + 3 * b + 2);
        // A click on either digit selects the high one, so the first key sets the upper half of
        // the byte and the second the lower.
        EXPECT_TRUE(narrowCursor.Form_KeyPress('a'));
        EXPECT_TRUE(narrowCursor.Form_KeyPress('5'));
        EXPECT_EQ(api.peek(kPid, start + 3 * b + 2, 1)[0], 0xA5);

        // The last character of line 1, then on to the first of line 2.
        narrowCursor.pic_Dump_MouseDown(layout.charCell(b - 1), 1);
        narrowCursor.Form_KeyPress('X');
        narrowCursor.Form_KeyPress('Y');
        // X belongs at start + b + (b - 1) and Y right after it; reading both at once shows that
        // the step to the next line skips no address.
        EXPECT_EQ(api.peek(kPid, start + 2 * b - 1, 2), (std::vector<std::uint8_t>{'X', 'Y'}));

        // The last byte of the view: the view scrolls a line and the next byte follows it.
        narrowCursor.pic_Dump_MouseDown(layout.charCell(b - 1), 5);
        narrowCursor.Form_KeyPress('P');
        EXPECT_EQ(state.DumpAdrs, start + b);
        narrowCursor.Form_KeyPress('Q');
        EXPECT_EQ(api.peek(kPid, start + 6 * b - 1, 2), (std::vector<std::uint8_t>{'P', 'Q'}));
        EXPECT_EQ(narrowView.lineText(4).at(layout.charCell(b - 1)), QChar(u'P'));
        EXPECT_EQ(narrowView.lineText(5).at(layout.charCell(0)), QChar(u'Q'));
    }
}

TEST_F(DumpCursorTest, MouseSelectsTheByteOfTheCell) {
    struct Case {
        const char* label;
        int column, row;
        int x, y, nibble, side;
    } cases[] = {
        {"address column", 3, 5, 0, 5, 0, 0},
        {"high digit", 13, 2, 1, 2, 0, 0},
        {"low digit", 14, 2, 1, 2, 0, 0},
        {"blank after byte 0 selects byte 1", 12, 2, 1, 2, 0, 0},
        {"blank after the last byte", 57, 2, 15, 2, 0, 0},
        {"blanks before the characters", 58, 2, 0, 2, 1, 1},
        {"a character", 65, 2, 5, 2, 1, 1},
        {"right of the character column", 200, 2, 15, 2, 1, 1},
        {"below the last line", 30, 40, 7, 31, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts in the column the click does not go to, so the erased cells tell the old column
        // from the new: 37 is 10 + 3 x 9, and 69 is 60 + 9.
        place(0x10000, 9, 9, 1, c.side == 0 ? 1 : 0);
        cursor.pic_Dump_MouseDown(c.column, c.row);
        expectCursor(c.x, c.y, c.nibble, c.side, 0x10000);
        // The erase ran in the column the cursor was drawn in.
        EXPECT_EQ(canvas.log.at(0),
                  c.side == 0 ? "fill 69,9 w2 background" : "fill 37,9 w2 background");
    }
    place(0x10000, 9, 9, 1, 0);
    cursor.pic_Dump_MouseDown(-1, 3);
    EXPECT_TRUE(canvas.log.empty()) << "a negative cell selects nothing";
}

TEST_F(DumpCursorTest, CurAdrsSetInsideAndJustPastTheView) {
    place(0x10000, 0, 0, 1, 0);
    cursor.pic_Dump_MouseDown(10, 0);
    // 5 x 16 + 7 = 87 lies within the 512 bytes shown, so the view stays and only the cursor
    // moves.
    view.CurAdrsSet(0x10000 + 5 * 16 + 7);
    expectCursor(7, 5, 0, 0, 0x10000);

    const int reads = api.counters.reads;
    // The first byte past the view. Unlike an arrow key, which scrolls by a line, this puts the
    // line of the address at the top.
    view.CurAdrsSet(0x10000 + 512);
    expectCursor(0, 0, 0, 0, 0x10200);
    EXPECT_GT(api.counters.reads, reads) << "the scrolled view is read again";

    view.CurAdrsSet(0x10200 + 512 + 3);
    expectCursor(3, 0, 0, 0, 0x10400);

    view.CurAdrsSet(0x0FFFF);
    expectCursor(15, 0, 0, 0, 0xFFF0);
}

TEST(JumpAnswer, ReadsTheDialogsAnswer) {
    struct Case {
        const char* label;
        std::optional<QString> answer;
        // Length is judged before content: nine blanks are too long though they hold no digit.
        // Reading stops at the first character that is no hex digit, so 8001g2 gives 0x8001 and
        // xyz gives 0. A cancelled and an empty answer both ask for nothing.
        JumpRequest::Kind kind;
        WideAdrs address;
    } cases[] = {
        {"10000", QStringLiteral("10000"), JumpRequest::Address, 0x10000},
        {"eight digits", QStringLiteral("FFFFFFFF"), JumpRequest::Address, kTop - 1},
        {"lower-case digits", QStringLiteral("abcdef"), JumpRequest::Address, 0xABCDEF},
        {"nine digits", QStringLiteral("123456789"), JumpRequest::TooLong, 0},
        {"nine blanks", QStringLiteral("         "), JumpRequest::TooLong, 0},
        {"cancel", std::nullopt, JumpRequest::Nothing, 0},
        {"empty", QString(), JumpRequest::Nothing, 0},
        {"no hex digit jumps to 0", QStringLiteral("xyz"), JumpRequest::Address, 0},
        {"digits up to the first other character", QStringLiteral("8001g2"), JumpRequest::Address,
         0x8001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const JumpRequest request = parseJumpAnswer(c.answer);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.address, c.address);
    }
    // A 64-bit target's addresses take up to 16 digits.
    const Case wide[] = {
        {"twelve digits", QStringLiteral("7f0012340000"), JumpRequest::Address, 0x7F0012340000},
        {"sixteen digits", QStringLiteral("00007F0012340000"), JumpRequest::Address,
         0x7F0012340000},
        {"seventeen digits", QStringLiteral("10000000000000000"), JumpRequest::TooLong, 0},
    };
    for (const Case& c : wide) {
        SCOPED_TRACE(c.label);
        const JumpRequest request = parseJumpAnswer(c.answer, 16);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.address, c.address);
    }
}

// One jog step moves the cursor as the key its button and half of the box stand for; the
// window's loop only repeats it.
TEST_F(DumpCursorTest, JogStepMovesByTheButtonAndTheHalfOfTheBox) {
    struct Case {
        const char* label;
        // Button 1 alone moves by a line, the other values listed by a page. The middle is exact:
        // y 32 is in the lower half of a box of 64 but in the upper half of one of 65, as 32 <
        // 32.5. Halving 65 to a whole 32 would get that case wrong.
        int button, y, boxHeight;
        int curY;
        WideAdrs adrs;
    } cases[] = {
        {"left button, lower half: a line down", 1, 60, 64, 11, 0x10000},
        {"left button, upper half: a line up", 1, 10, 64, 9, 0x10000},
        {"left button at the middle: lower half", 1, 32, 64, 11, 0x10000},
        {"left button just above the middle of an odd box", 1, 32, 65, 9, 0x10000},
        {"left button just below the middle of an odd box", 1, 33, 65, 11, 0x10000},
        {"right button, lower half: a page down", 2, 60, 64, 10, 0x10000 + 512},
        {"right button, upper half: a page up", 2, 0, 64, 10, 0x10000 - 512},
        {"middle button: pages", 4, 60, 64, 10, 0x10000 + 512},
        {"left and right together: pages", 3, 10, 64, 10, 0x10000 - 512},
        {"no button (moved out of a hold): pages", 0, 60, 64, 10, 0x10000 + 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        place(0x10000, 0, 10, 0, 0);
        cursor.jogStep(c.button, c.y, c.boxHeight);
        expectCursor(0, c.curY, 0, 0, c.adrs);
    }
}

TEST_F(DumpCursorTest, JogStepsScrollAtTheEdgesOfTheView) {
    place(0x10000, 3, 29, 0, 0);
    for (int i = 0; i < 5; ++i)
        cursor.jogStep(1, 60, 64);
    expectCursor(3, 31, 0, 0, 0x10000 + 3 * 16);
    for (int i = 0; i < 33; ++i)
        cursor.jogStep(1, 0, 64);
    expectCursor(3, 0, 0, 0, 0x10000 + 3 * 16 - 2 * 16);

    target.isAttached = false;
    canvas.log.clear();
    cursor.jogStep(2, 60, 64);
    EXPECT_EQ(state.DumpAdrs, 0x10000 + 16) << "no step while no process is attached";
    EXPECT_TRUE(canvas.log.empty());
}

} // namespace
} // namespace tobimaru::viewer::testing
