/*
 * Checks how a dump view turns its area into bytes per line and lines, composes lines as text, and
 * draws a cursor box over them. Tests put bytes in the fake process, set the start address in the
 * shared DumpState and call Dump, which reads memory into the state's buffers and prints on the
 * canvas. Bytes must therefore be poked before the dump, while lineText and composeLine build a
 * line on demand and follow a changed mode or RAM base at once. The cursor tests use the canvas
 * log, which showAt empties, to pin down the order of fills, prints and refreshes.
 */
#include "viewer_fixture.h"

#include <QString>

namespace tobimaru::viewer::testing {
namespace {

inline void expectLine(DumpView& view, int y, const QString& expected) {
    // Compared as std::string, which GoogleTest prints as readable text on a mismatch. The check
    // is non-fatal, so the test goes on.
    EXPECT_EQ(view.lineText(y).toStdString(), expected.toStdString());
}

// With 8 address digits a line of n bytes takes 12 + 4n cells, so the expected count is (rounded
// width - 12) / 4, kept within 1 and 65536: 79.4 rounds to 79, and 67 / 4 gives 16.
TEST(DumpLayoutFit, ColumnsAndRowsGiveBytesPerLineAndLines) {
    struct Case {
        double width, height;
        int bytesPerLine, lineCount;
        const char* label;
    } cases[] = {
        {76, 32, 16, 32, "16 bytes need 76 cells"},
        {79.4, 32.4, 16, 32, "rounded down below a half"},
        {19.4, 5, 1, 5, "fewer than 20 cells: 1 byte"},
        {19.5, 5, 2, 5, "19.5 rounds to the even 20: 2 bytes"},
        {23, 5, 2, 5, "23 cells: still 2 bytes"},
        {24, 5, 3, 5, "24 cells: 3 bytes"},
        {0, 0, 1, 1, "an empty area: 1 byte, 1 line"},
        {80, 1.49, 17, 1, "lower than one and a half cells: 1 line"},
        {80, 2.5, 17, 2, "2.5 rounds to the even 2"},
        {1000, 1000, 247, 265, "a huge area: lines cut so the view fits 65536 bytes"},
        {300000, 10, 65536, 1, "a line wider than the buffer holds 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DumpLayout layout = DumpLayout::fitClamped(c.width, c.height);
        EXPECT_EQ(layout.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(layout.lineCount, c.lineCount);
        // The view must fit the buffer: 1000 cells give 247 bytes per line, and 265 lines make
        // 65455 bytes, while a 266th would pass 65536.
        EXPECT_LE(layout.viewBytes(), kDumpBufferSize);
    }
}

TEST(DumpLayoutWrap, ViewStartsWrapAroundTheAddressSpace) {
    EXPECT_EQ(viewStartWrapped(-16, 16), kTop - 16);
    EXPECT_EQ(viewStartWrapped(-512, 16), kTop - 512);
    // Wrapping comes before rounding down to a line start. The order shows here because 24 does
    // not divide the address space: this gives kTop - 16, while rounding -5 down first would give
    // kTop - 24.
    EXPECT_EQ(viewStartWrapped(-5, 24), (kTop - 5) / 24 * 24);
    EXPECT_EQ(viewStartWrapped(kTop, 16), 0);
    EXPECT_EQ(viewStartWrapped(kTop + 0x25, 16), 0x20);
    EXPECT_EQ(addressWrapped(-1), kTop - 1);
}

class DumpLineTest : public ViewerFixture {
protected:
    // 28 cells are 12 + 4 * 4, so the text column begins at cell 24.
    DumpLineTest() : ViewerFixture(28, 4) {} // 4 bytes per line
};

TEST_F(DumpLineTest, LineExampleInBothModes) {
    poke(0x10000, {0x48, 0x69, 0x00, 0x7E});
    showAt(0x10000);
    ASSERT_EQ(view.BytesPerLine, 4);
    expectLine(view, 0, QStringLiteral("00010000  48 69 00 7E   Hi.~"));
    EXPECT_EQ(canvas.rowText(0), QStringLiteral("00010000  48 69 00 7E   Hi.~"));
    // No new dump is needed, as the mode is consulted when the line is composed.
    view.SjisMode = false;
    expectLine(view, 0, QStringLiteral("00010000  48 69 00 7E   Hi.~"));
    expectLine(view, 1, QStringLiteral("00010004  00 00 00 00   ...."));
}

TEST_F(DumpLineTest, ControlBytesShowAsFullStopAndSpaceAsBlank) {
    poke(0x10000, {0x1F, 0x20, 0x0A, 0x41});
    showAt(0x10000);
    expectLine(view, 0, QStringLiteral("00010000  1F 20 0A 41   . .A"));
    view.SjisMode = false;
    expectLine(view, 0, QStringLiteral("00010000  1F 20 0A 41   . .A"));
}

TEST_F(DumpLineTest, DoubleByteCharacterTakesTwoCellsInShiftJis) {
    poke(0x10000, {0x41, 0x82, 0xA0, 0x42});
    showAt(0x10000);
    // 0x82 0xA0 is HIRAGANA LETTER A.
    expectLine(view, 0, QStringLiteral("00010000  41 82 A0 42   A") + QChar(0x3042) + QChar('B'));
    // The pair fills the two cells its bytes would have taken, so B keeps the cell of its own
    // byte, 24 + 3.
    EXPECT_EQ(canvas.cell(24, 0).ch, u'A');
    EXPECT_EQ(canvas.cell(25, 0).ch, char16_t{0x3042});
    EXPECT_EQ(canvas.cell(26, 0).ch, GridCanvas::kCovered);
    EXPECT_EQ(canvas.cell(27, 0).ch, u'B');
    // Counts glyphs, not cells: the double-width character is one entry, which leaves 27 for 28
    // cells.
    EXPECT_EQ(static_cast<int>(view.composeLine(0).size()), 12 + 4 * 4 - 1);

    view.SjisMode = false;
    expectLine(view, 0, QStringLiteral("00010000  41 82 A0 42   A..B"));
}

TEST_F(DumpLineTest, BytesThatFormNoCharacterTakeOneCell) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* sjis;
        const char* single;
        const char* label;
    } cases[] = {
        {{0x80, 0xA0, 0xFD, 0xFF}, "....", "....", "no character in either mode"},
        {{0xB1, 0xDF, 0x7F, 0x5C}, "\uFF71\uFF9F.\\", "\uFF71\uFF9F.\\", "half-width katakana"},
        {{0x41, 0x42, 0x43, 0x82}, "ABC.", "ABC.", "a lead byte in the last column"},
        {{0x82, 0x0A, 0x41, 0x42}, "..AB", "..AB", "a lead byte before a control byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        poke(0x10000, c.bytes);
        showAt(0x10000);
        // Set again for each case, because the previous one ends in single-byte mode.
        view.SjisMode = true;
        EXPECT_EQ(view.lineText(0).mid(24), QString::fromUtf8(c.sjis));
        view.SjisMode = false;
        EXPECT_EQ(view.lineText(0).mid(24), QString::fromUtf8(c.single));
    }
}

// Guards against a lead byte in a line's last column pairing with the next line's first byte: the
// line showed a character that is not in it, and on the last line of a full view the pairing read
// one byte past the view buffers (which AddressSanitizer reports).
TEST_F(DumpLineTest, LeadByteInTheLastColumnDoesNotPairWithTheNextLine) {
    poke(0x10000, {0x41, 0x42, 0x43, 0x82, 0xA0, 0x41, 0x42, 0x43});
    showAt(0x10000);
    EXPECT_EQ(canvas.rowText(0).toStdString(), "00010000  41 42 43 82   ABC.");
    EXPECT_EQ(canvas.rowText(1).toStdString(), "00010004  A0 41 42 43   .ABC");
    EXPECT_EQ(view.composeLine(0).size(), 28u) << "one cell per byte";

    // A view of exactly 65536 bytes whose very last byte is a lead byte.
    GridCanvas full(28, kDumpBufferSize / 4);
    // Shares the state with the fixture's view, so this dump replaces the buffer contents both
    // compose from.
    DumpView fullView(target, state, full);
    // 0x1FFFC is 0x10000 + 65536 - 4, which makes these bytes the last line of the view and also
    // the end of the readable region.
    poke(0x1FFFC, {0x41, 0x42, 0x43, 0x82});
    state.DumpAdrs = 0x10000;
    fullView.Dump();
    ASSERT_EQ(fullView.layout().viewBytes(), kDumpBufferSize);
    expectLine(fullView, fullView.LineCount - 1, QStringLiteral("0001FFFC  41 42 43 82   ABC."));
}

TEST_F(DumpLineTest, SixteenBytesMakeSeventySixCells) {
    GridCanvas wide(76, 2);
    DumpView view16(target, state, wide);
    state.DumpAdrs = 0x10000;
    view16.Dump();
    ASSERT_EQ(view16.BytesPerLine, 16);
    EXPECT_EQ(view16.composeLine(0).size(), 76u);
    EXPECT_EQ(view16.layout().lineCells(), 76);
    // 10 cells for the address and its gap, 15 * 3 for the bytes before, and 1 for the second
    // digit.
    EXPECT_EQ(view16.layout().hexCell(15, 1), 56);
    EXPECT_EQ(view16.layout().charCell(0), 60);
    EXPECT_EQ(view16.layout().charCell(15), 75);
}

// On a 64-bit target the view keeps the 8-digit column below 4 GiB, widens it above (so a line
// of the same area holds fewer bytes), and wraps round at the top of the 64-bit space.
TEST_F(DumpLineTest, WideAddressesWidenTheColumnAboveFourGiB) {
    target.space = WideAdrs{1} << 47;
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    api.addRegion(kPid, 0x7F0000010000, 0x1000);
    poke(0x7F0000010000, {0x41, 0x42});
    GridCanvas area(80, 2);
    DumpView wide(target, state, area);
    state.DumpAdrs = 0x10000;
    wide.Dump();
    EXPECT_EQ(wide.BytesPerLine, 17) << "8 digits below 4 GiB";
    EXPECT_TRUE(wide.lineText(0).startsWith(QStringLiteral("00010000  ")));

    wide.AdrsSet(0x7F0000010000);
    // Twelve digits raise the fixed part to 16 cells, so 16 + 4 * 16 fills the 80 cells exactly
    // and a 17th byte has no room.
    ASSERT_EQ(wide.BytesPerLine, 16);
    EXPECT_EQ(wide.layout().addressDigits, 12);
    EXPECT_EQ(wide.layout().lineCells(), 80);
    EXPECT_EQ(wide.layout().hexCell(0, 0), 14);
    EXPECT_TRUE(wide.lineText(0).startsWith(QStringLiteral("7F0000010000  41 42 ")));
    // Bytes start at cell 14 and lie three cells apart, so cell 17 is the first digit of byte 1.
    EXPECT_EQ(wide.layout().hitClamped(17, 0)->x, 1) << "a click on the second byte's digits";

    target.base = 0x7F0000000000;
    wide.consoleOffsets = [] { return true; };
    // The column width follows the view's address, not the printed number, so the small offset
    // 0x10000 is padded to 12 digits.
    EXPECT_TRUE(wide.lineText(0).startsWith(QStringLiteral("000000010000  ")));
    target.base.reset();
    EXPECT_TRUE(wide.lineText(0).startsWith(QStringLiteral("????????????  ")));

    // The wrap uses the target's address space, 2^47 here, rather than 4 GiB.
    wide.AdrsSet(-16);
    EXPECT_EQ(state.DumpAdrs, (WideAdrs{1} << 47) - 16) << "wraps at the top of the 64-bit space";
}

TEST_F(DumpLineTest, ConsoleOffsetColumnFollowsTheRamBase) {
    target.base = 0x10000; // the console RAM starts at 0x00010000
    view.consoleOffsets = [] { return true; };
    // 0xFF00 lies 0x100 below the base, and the negative offset is shown wrapped to 32 bits as
    // FFFFFF00.
    showAt(0xFF00);
    expectLine(view, 0, QStringLiteral("FFFFFF00  ** ** ** **   ****"));
    expectLine(view, 1, QStringLiteral("FFFFFF04  ** ** ** **   ****"));
    target.base = std::nullopt; // the base field holds no address
    expectLine(view, 0, QStringLiteral("????????  ** ** ** **   ****"));
}

TEST_F(DumpLineTest, UnreadableFirstByteInEachMode) {
    // 0xFFFE..0xFFFF lie in no region; the readable region starts at 0x10000.
    poke(0x10000, {0x41, 0x42});
    showAt(0xFFFE);
    // In Shift-JIS mode an unreadable first byte turns the whole text column into asterisks, even
    // for bytes whose digits are shown. Single-byte mode judges each byte by itself.
    expectLine(view, 0, QStringLiteral("0000FFFE  ** ** 41 42   ****"));
    view.SjisMode = false;
    expectLine(view, 0, QStringLiteral("0000FFFE  ** ** 41 42   **AB"));
}

// Guards against a byte the last read could not read showing stale buffer contents in
// Shift-JIS mode.
TEST_F(DumpLineTest, UnreadableLaterByteShowsAsteriskNotStaleData) {
    // The region ends right after the lead byte 0x82, so its would-be partner is unreadable.
    api.addRegion(kPid, 0x30000, 2);
    api.poke(kPid, 0x30000, {0x41, 0x82});
    showAt(0x30000);
    // Plant what an earlier read could have left behind the unreadable bytes.
    state.DumpBuff[2] = 0xA0;
    // Planted after the dump, so the values are in place when the line is composed. If the
    // unreadable marks were ignored, 0x82 0xA0 would show as a hiragana letter followed by C.
    state.DumpBuff[3] = 0x43;
    expectLine(view, 0, QStringLiteral("00030000  41 82 ** **   A.**"));
    view.SjisMode = false;
    expectLine(view, 0, QStringLiteral("00030000  41 82 ** **   A.**"));
}

TEST_F(DumpLineTest, ViewRunningPastTheTopShowsAddressesFromZero) {
    showAt(kTop - 4);
    expectLine(view, 0, QStringLiteral("FFFFFFFC  ** ** ** **   ****"));
    expectLine(view, 1, QStringLiteral("00000000  ** ** ** **   ****"));
}

TEST_F(DumpLineTest, UnattachedDumpClearsAndReadsNothing) {
    target.isAttached = false;
    canvas.setAreaSize(80, 10);
    const int reads = api.counters.reads;
    view.Dump();
    EXPECT_EQ(api.counters.reads, reads);
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"clear", "refresh"}));
    // The 80 x 10 area would give 17 bytes and 10 lines. With nothing attached no layout is
    // computed, and the view keeps the values it started with.
    EXPECT_EQ(view.BytesPerLine, 16);
    EXPECT_EQ(view.LineCount, 32);
}

class CursorDrawing : public ViewerFixture {};

TEST_F(CursorDrawing, BoxColourFollowsWriteProtection) {
    showAt(0x10000);
    EXPECT_EQ(canvas.colouredCells(0), std::vector<int>{10});
    EXPECT_EQ(canvas.cell(10, 0).background, kCursorProtected);
    // Filling a cell drops its character, so the row has to be printed after the box.
    EXPECT_EQ(canvas.cell(10, 0).ch, u'0') << "the digit is printed over the box";
    state.WriteEnable = true;
    view.Dump();
    EXPECT_EQ(canvas.cell(10, 0).background, kCursorWritable);
}

TEST_F(CursorDrawing, EraseWithOldSideWidthThenDraw) {
    showAt(0x10000);
    state.CurX = 3;
    state.CurY = 2;
    state.CurNibble = 1;
    cursor.DispCursole();
    // The erase covers both digits of the old byte, the new box a single digit at 10 + 3 * 3 + 1 =
    // 20. A print follows each fill to restore the characters it wiped.
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"fill 10,0 w2 background", "print 0",
                                                    "fill 20,2 w1 green", "print 2", "refresh"}));
    EXPECT_TRUE(canvas.colouredCells(0).empty());
    EXPECT_EQ(canvas.colouredCells(2), std::vector<int>{20});

    canvas.log.clear();
    cursor.Form_KeyDown(KeyTab);
    // Erased in the hex column it was drawn in, drawn in the character column.
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"fill 19,2 w2 background", "print 2", "refresh",
                                                    "fill 63,2 w1 green", "print 2", "refresh"}));
    EXPECT_EQ(canvas.colouredCells(2), std::vector<int>{63});

    canvas.log.clear();
    cursor.Form_KeyDown(KeyRight);
    // The erase is two cells wide in this column too and reaches cell 64, so it must come before
    // the new box, which it would otherwise wipe out.
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"fill 63,2 w2 background", "print 2",
                                                    "fill 64,2 w1 green", "print 2", "refresh"}));
}

TEST_F(CursorDrawing, DumpDrawsCursorAfterTheLines) {
    state.DumpAdrs = 0x10000;
    view.Dump();
    // Fatal, because the indexing below is unchecked. The clear, 32 prints, a refresh, the box and
    // the reprint of its row make 36 entries.
    ASSERT_GE(canvas.log.size(), 36u);
    EXPECT_EQ(canvas.log[0], "clear");
    EXPECT_EQ(canvas.log[1], "print 0");
    EXPECT_EQ(canvas.log[32], "print 31");
    EXPECT_EQ(canvas.log[33], "refresh");
    EXPECT_EQ(canvas.log[34], "fill 10,0 w1 green");
}

TEST_F(CursorDrawing, NothingToEraseBeforeTheFirstDraw) {
    // With -1 as the old position no erasing fill is made, and the log starts with the new box.
    state.OldX = state.OldY = -1;
    cursor.DispCursole();
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"fill 10,0 w1 green", "print 0", "refresh"}));
}

TEST_F(CursorDrawing, AddressColumnChangesOnlyOnLinesPrintedLater) {
    target.base = 0x10000;
    showAt(0x10000);
    EXPECT_EQ(canvas.rowText(0).left(8), QStringLiteral("00010000"));
    bool check1 = true;
    view.consoleOffsets = [&check1] { return check1; };
    // The canvas keeps what was printed, and the callback affects a row only when that row is
    // composed again.
    EXPECT_EQ(canvas.rowText(0).left(8), QStringLiteral("00010000")) << "no redraw by itself";
    cursor.Form_KeyDown(KeyDown); // reprints lines 0 and 1
    EXPECT_EQ(canvas.rowText(0).left(8), QStringLiteral("00000000"));
    EXPECT_EQ(canvas.rowText(1).left(8), QStringLiteral("00000010"));
    EXPECT_EQ(canvas.rowText(2).left(8), QStringLiteral("00010020")) << "line 2 not printed again";
    view.Dump();
    EXPECT_EQ(canvas.rowText(2).left(8), QStringLiteral("00000020"));
}

TEST_F(CursorDrawing, SmallerAreaBringsTheCursorBackIntoTheView) {
    showAt(0x10000);
    // Cell 60 starts the text column at 16 bytes per line, so this click picks the last byte of
    // the last line on the character side.
    cursor.pic_Dump_MouseDown(60 + 15, 31);
    ASSERT_EQ(state.CurX, 15);
    ASSERT_EQ(state.CurY, 31);
    canvas.setAreaSize(28, 4);
    view.Dump();
    EXPECT_EQ(view.BytesPerLine, 4);
    EXPECT_EQ(state.CurX, 3);
    EXPECT_EQ(state.CurY, 3);
    // The box stays on the character side: with 4 bytes per line that column starts at 12 + 3 * 4
    // = 24, and byte 3 is at cell 27.
    EXPECT_EQ(canvas.colouredCells(3), std::vector<int>{12 + 3 * 4 + 3});
}

} // namespace
} // namespace tobimaru::viewer::testing
