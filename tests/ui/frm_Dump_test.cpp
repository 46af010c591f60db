/*
 * Drives the dump window through simulated keys, mouse, menus and modal dialogs, then compares the
 * application's dump state, the line texts, the drawn picture and the fake target's memory. A
 * typical test opens the window, attaches the fake process through the picker, acts and checks.
 * Calls that block are steered from inside: a zero timer queued beforehand acts on a dialog, and
 * onYield, run at the application's yields, acts on the jog loop. The fake's read counter shows
 * whether a redraw went to the target.
 */
#include "forms_fixture.h"
#include "ui/Form1.h"
#include "ui/fm_Search2.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Process.h"
#include "ui/frm_Search.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x4242;
// The picker writes a process as its id in eight hex digits, a colon and the image name, so this
// text has to change together with kPid and the name given in SetUp.
const QString kPickerLine = QStringLiteral("00004242:TNKXFS.DAT");

class DumpWindowTest : public FormsFixture {
protected:
    // The base must run first, since it builds the application. FormsFixture::reset() calls
    // SetUp() through the virtual call, so a table case that resets gets this process again on the
    // emptied fake.
    void SetUp() override {
        FormsFixture::SetUp();
        api.addProcess(kPid, "TNKXFS.DAT");
        api.addRegion(kPid, 0x00010000, 0x10000);
        std::vector<std::uint8_t> bytes(0x100);
        // Byte n of the block holds the value n, so a line's expected text follows from its
        // address: the line at 0x10010 starts with 10 11.
        for (int i = 0; i < 0x100; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        api.poke(kPid, 0x10000, bytes);
    }

    // Waits until the window is active, because Qt delivers shortcuts such as F2 and F6 only to an
    // active window.
    frm_Dump& open() {
        frm_Dump& window = app->showDumpWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << "shortcuts need the active window";
        return window;
    }

    /// Chooses the process through the dump window's picker, as the user does: the menu item,
    /// the line, OK (or Cancel when `line` is empty).
    void selectProcess(frm_Dump& window, const QString& line = kPickerLine) {
        // Tells a picker that was shown from one that never came up; without it a menu item that
        // does nothing would look like a cancelled choice.
        bool seen = false;
        // Queued before the menu is triggered, because trigger() does not return until the modal
        // picker closes. The picker's own event loop runs this lambda, so the locals it refers to
        // are still alive.
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<frm_Process2*>(QApplication::activeModalWidget());
            if (!picker)
                return;
            seen = true;
            if (line.isEmpty()) {
                QTest::mouseClick(picker->btn_Cancel, Qt::LeftButton);
                return;
            }
            const auto items = picker->lst_Process->findItems(line, Qt::MatchExactly);
            // When the line is missing or stands there twice, nothing is selected and OK is
            // clicked all the same, so the picker still closes and the test's later checks fail
            // instead of hanging.
            if (items.size() == 1)
                picker->lst_Process->setCurrentItem(items.front());
            QTest::mouseClick(picker->btn_OK, Qt::LeftButton);
        });
        window.Menu_SelectProcess->trigger();
        EXPECT_TRUE(seen) << "the picker was shown modally";
        // The offscreen platform does not give the focus back when a modal dialog closes.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// The centre of cell (column, row) of the dump area.
    QPoint cellCentre(frm_Dump& window, int column, int row) {
        // A line has 8 address digits and 2 blanks, then 3 cells a byte, 2 more blanks and 1 cell
        // a character. With b bytes a line, byte n has its high digit in column 10 + 3n and its
        // character in column 12 + 3b + n.
        return {column * window.canvas().cellWidth() + window.canvas().cellWidth() / 2,
                row * window.canvas().cellHeight() + window.canvas().cellHeight() / 2};
    }
    // Reads one byte straight from the fake target, so a check does not depend on what the window
    // believes it has written.
    std::uint8_t memory(std::uint64_t address) { return api.peek(kPid, address, 1)[0]; }
};

TEST_F(DumpWindowTest, ControlsAndMenusAtCreation) {
    frm_Dump& window = open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tobimaru - ダンプ"));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // The width holds 76 cells of the dump font (16 bytes a line) beside the jog box.
    const int dumpWidth = 76 * window.canvas().cellWidth();
    // The designed measures are divided by 15 to give pixels: the jog box is 255 / 15 = 17 wide
    // and the client area 6075 / 15 = 405 high, while the dump's width follows the font in use.
    EXPECT_EQ(window.centralWidget()->size(), QSize(dumpWidth + 255 / 15, 6075 / 15));
    EXPECT_EQ(window.pic_Dump->geometry(), QRect(0, 0, dumpWidth, 5655 / 15))
        << "laid out by the first resize";
    EXPECT_EQ(window.pic_Tool->geometry(), QRect(dumpWidth, 0, 255 / 15, 6075 / 15));
    EXPECT_EQ(window.Check1->geometry(), QRect(240 / 15, 5760 / 15, 2415 / 15, 255 / 15));
    EXPECT_EQ(window.Check1->text(), QStringLiteral("仮想PARアドレスON"));
    EXPECT_FALSE(window.Check1->isChecked());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(window.img_Icon[i]->isVisible());
        EXPECT_EQ(window.img_Icon[i]->objectName(), QStringLiteral("img_Icon(%1)").arg(i));
    }

    // What one menu item must look like before a process is chosen. An empty shortcut means that
    // the item must have none.
    struct Item {
        const char* name;
        const char* text;
        bool enabled;
        int checked; // -1: not checkable
        QKeySequence shortcut;
    } items[] = {
        {"Menu_SelectProcess", "プロセスの選択(&p)", true, -1, {}},
        {"Menu_Refresh", "再描画(&r)", true, -1, QKeySequence(Qt::Key_F2)},
        {"Menu_End", "終了(&x)", true, -1, {}},
        {"Menu_AdrsJump", "アドレスを指定してジャンプ(&a)", true, -1, {}},
        {"Menu_Search", "検索(&s)", false, -1, {}},
        {"Menu_DumpSJIS", "シフトＪＩＳで表示(&s)", true, 1, {}},
        {"Menu_DumpASCII", "ASCIIで表示(&a)", true, 0, {}},
        {"Menu_Font", "フォント(&f)", true, -1, {}},
        {"Menu_TopMost", "最前面に表示(&t)", true, 0, {}},
        {"Menu_Write", "書込み禁止(&w)", true, 1, QKeySequence(Qt::Key_F6)},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        // Looks the item up by object name, so the names are part of what is tested; the ASSERT
        // below keeps a missing item from being dereferenced.
        auto* action = window.findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(action->isEnabled(), item.enabled);
        if (item.checked >= 0) {
            EXPECT_EQ(action->isChecked(), item.checked == 1);
        }
        EXPECT_EQ(action->shortcut(), item.shortcut);
    }
    // The top menus are compared as one list, which fixes their order too. The jump menu is the
    // one disabled here, as there is no address space to jump in yet.
    QStringList bar;
    for (QAction* action : window.menuBar()->actions())
        bar << action->text() + (action->isEnabled() ? "" : " (disabled)");
    EXPECT_EQ(bar,
              QStringList({"ダンプ(&d)", "ジャンプ(&j) (disabled)", "ツール(&t)", "設定(&s)"}));
    QStringList dumpMenu;
    // Separators are written as "-" so that the grouping of the items is compared along with their
    // order.
    for (QAction* action : window.Menu_Dump->actions())
        dumpMenu << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(dumpMenu, QStringList({"プロセスの選択(&p)", "-", "再描画(&r)", "-", "終了(&x)"}));
    QStringList settings;
    for (QAction* action : window.Menu_Stting->actions())
        settings << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(settings, QStringList({"キャラクタ表示(&c)", "フォント(&f)", "-", "最前面に表示(&t)",
                                     "-", "書込み禁止(&w)"}));
    EXPECT_FALSE(app->model.ProcessAttached());
}

TEST_F(DumpWindowTest, ChoosingTheProcessShowsTheLowestApplicationAddress) {
    frm_Dump& window = open();
    const int readsBefore = api.counters.reads;
    window.Menu_Refresh->trigger();
    EXPECT_EQ(api.counters.reads, readsBefore) << "nothing is read before a process is chosen";

    selectProcess(window);
    ASSERT_TRUE(app->model.ProcessAttached());
    // 0x10000 is where the single region added in SetUp begins.
    EXPECT_EQ(app->dump.DumpAdrs, 0x10000);
    EXPECT_EQ(app->dump.CurX, 0);
    EXPECT_EQ(app->dump.CurY, 0);
    EXPECT_TRUE(window.Menu_Jump->menuAction()->isEnabled());
    EXPECT_TRUE(window.Menu_Search->isEnabled());
    EXPECT_TRUE(window.Menu_Write->isChecked());
    EXPECT_TRUE(window.view().lineText(0).startsWith(QStringLiteral("00010000  00 01 02 03")));
    // The cursor box is drawn in green on the first hex digit.
    const QPoint digit = cellCentre(window, 10, 0);
    // Subtracting half a cell from the centre gives the cell's top left pixel, which lies on the
    // outline of the cursor box and not on the digit inside it.
    EXPECT_EQ(window.canvas().image().pixelColor(digit.x() - window.canvas().cellWidth() / 2,
                                                 digit.y() - window.canvas().cellHeight() / 2),
              QColor(0, 255, 0));
}

TEST_F(DumpWindowTest, CancelledPickerChangesNothing) {
    frm_Dump& window = open();
    // The empty line makes the helper click Cancel instead of OK.
    selectProcess(window, QString());
    EXPECT_FALSE(app->model.ProcessAttached());
    EXPECT_FALSE(window.Menu_Jump->menuAction()->isEnabled());
}

TEST_F(DumpWindowTest, KeysMouseAndTypingThroughRealInput) {
    frm_Dump& window = open();
    selectProcess(window);
    const int b = window.view().BytesPerLine;

    QTest::keyClick(window.pic_Dump, Qt::Key_Right);
    QTest::keyClick(window.pic_Dump, Qt::Key_Right);
    QTest::keyClick(window.pic_Dump, Qt::Key_Down);
    EXPECT_EQ(app->dump.CurX, 1);
    EXPECT_EQ(app->dump.CurY, 1);

    // Keys reach the dump whichever control has the focus.
    window.Check1->setFocus();
    QTest::keyClick(window.Check1, Qt::Key_Down);
    EXPECT_EQ(app->dump.CurY, 2);
    // Tab switches between the hex and the character column here; it does not move the focus on,
    // as it normally would in a Qt window.
    QTest::keyClick(window.Check1, Qt::Key_Tab);
    EXPECT_EQ(app->dump.CurSide, 1);

    // Column 25 is the high digit of byte 5. The click also brings the cursor back from the
    // character column, where Tab had left it.
    QTest::mouseClick(window.pic_Dump, Qt::LeftButton, {}, cellCentre(window, 10 + 3 * 5, 3));
    EXPECT_EQ(app->dump.CurX, 5);
    EXPECT_EQ(app->dump.CurY, 3);
    EXPECT_EQ(app->dump.CurSide, 0);

    // The view still starts at 0x10000, so the clicked byte is 3 lines and 5 bytes further on:
    // 0x10035 with 16 bytes a line, holding 0x35.
    const std::uint64_t target = 0x10000 + 3 * b + 5;
    const std::uint8_t before = memory(target);
    QTest::keyClicks(window.pic_Dump, QStringLiteral("7c"));
    EXPECT_EQ(memory(target), before) << "write protection is on";
    EXPECT_EQ(app->dump.CurX, 5);

    // The menu item stands for the prohibition, so its check mark and WriteEnable are opposites:
    // F6 clears the mark and thereby allows writing.
    QTest::keyClick(&window, Qt::Key_F6);
    EXPECT_FALSE(window.Menu_Write->isChecked());
    EXPECT_TRUE(app->dump.WriteEnable);
    // Each digit replaces one half of the byte: 0x35 becomes 0x75 and then 0x7C. Only after the
    // second digit does the cursor go on, from byte 5 to byte 6.
    QTest::keyClicks(window.pic_Dump, QStringLiteral("7c"));
    EXPECT_EQ(memory(target), 0x7C);
    EXPECT_EQ(app->dump.CurX, 6);

    QTest::mouseClick(window.pic_Dump, Qt::LeftButton, {}, cellCentre(window, 12 + 3 * b + 2, 4));
    EXPECT_EQ(app->dump.CurSide, 1);
    QTest::keyClicks(window.pic_Dump, QStringLiteral("Hi"));
    EXPECT_EQ(api.peek(kPid, 0x10000 + 4 * b + 2, 2), (std::vector<std::uint8_t>{'H', 'i'}));
    EXPECT_EQ(window.view().lineText(4).mid(12 + 3 * b + 2, 2), QStringLiteral("Hi"));
    // The cursor box is yellow while writing is allowed.
    const QPoint box = cellCentre(window, 12 + 3 * b + 4, 4);
    // The two typed characters moved the cursor from byte 2 to byte 4. The pixel looked at lies
    // one in from the cell's corner, both across and down.
    EXPECT_EQ(window.canvas().image().pixelColor(box.x() - window.canvas().cellWidth() / 2 + 1,
                                                 box.y() - window.canvas().cellHeight() / 2 + 1),
              QColor(255, 255, 0));

    const int reads = api.counters.reads;
    QTest::keyClick(&window, Qt::Key_F2);
    EXPECT_GT(api.counters.reads, reads) << "F2 redraws from the target";
}

// The console offsets shown stayed those of the old base after the base moved.
TEST_F(DumpWindowTest, ConsoleOffsetsAreDrawnAnewWhenTheBaseMoves) {
    frm_Dump& window = open();
    selectProcess(window);
    app->model.setBaseText(QStringLiteral("00010100"));
    window.Check1->setFocus();
    // With the cursor in the hex column Space is not a key of the dump, so it reaches the focused
    // check box and toggles it.
    QTest::keyClick(window.Check1, Qt::Key_Space);
    ASSERT_TRUE(window.Check1->isChecked());
    int reads = api.counters.reads;
    app->model.setBaseText(QStringLiteral("00020100"));
    EXPECT_GT(api.counters.reads, reads) << "redrawn from the target with the new base";
    // Clears the box again, so that lines show process addresses. The read count is taken afresh
    // afterwards, because only reads caused by the next move of the base matter.
    QTest::keyClick(window.Check1, Qt::Key_Space);
    reads = api.counters.reads;
    app->model.setBaseText(QStringLiteral("00030100"));
    EXPECT_EQ(api.counters.reads, reads) << "process addresses do not depend on the base";
}

// Guards against the dump taking every key of code 32 or above once writing was allowed: Space
// typed nothing in the hex column, yet never reached the focused check box.
TEST_F(DumpWindowTest, KeysThatTypeNothingGoOnToTheFocusedControl) {
    frm_Dump& window = open();
    selectProcess(window);
    QTest::keyClick(&window, Qt::Key_F6);
    ASSERT_TRUE(app->dump.WriteEnable);
    ASSERT_EQ(app->dump.CurSide, 0);
    const std::vector<std::uint8_t> before = api.peek(kPid, 0x10000, 0x100);

    window.Check1->setFocus();
    // Space is no hex digit, so even with writing allowed it must go to the check box. It is
    // pressed twice to show both directions and to leave the box unchecked for the steps below.
    QTest::keyClick(window.Check1, Qt::Key_Space);
    EXPECT_TRUE(window.Check1->isChecked());
    QTest::keyClick(window.Check1, Qt::Key_Space);
    EXPECT_FALSE(window.Check1->isChecked());
    EXPECT_EQ(app->dump.CurX, 0);
    EXPECT_EQ(app->dump.CurNibble, 0);

    // Ctrl+key and Alt+key type nothing in either column, though the key alone would.
    struct Chord {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        const char* label;
    } chords[] = {{Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
                  {Qt::Key_1, Qt::ControlModifier, "Ctrl+1"},
                  {Qt::Key_C, Qt::AltModifier, "Alt+C"}};
    // A, 1 and C are hex digits as well as characters, so without the modifier they would type in
    // both columns. A chord taken for typing would show as a moved cursor or a changed byte.
    for (int side = 0; side < 2; ++side) {
        for (const Chord& chord : chords) {
            SCOPED_TRACE(std::string(chord.label) + (side == 0 ? " in hex" : " in characters"));
            QTest::keyClick(window.pic_Dump, chord.key, chord.modifier);
            EXPECT_EQ(app->dump.CurX, 0) << "the cursor did not move on";
            EXPECT_EQ(app->dump.CurSide, side);
        }
        // Changes the column after each round: hex to characters after the first, back to hex
        // after the second. The steps after the loop rely on starting in the hex column.
        QTest::keyClick(window.pic_Dump, Qt::Key_Tab);
    }
    EXPECT_EQ(api.peek(kPid, 0x10000, 0x100), before) << "nothing was written";

    // Space in the character column types a blank: there it is the dump's key.
    QTest::keyClick(window.pic_Dump, Qt::Key_Tab);
    ASSERT_EQ(app->dump.CurSide, 1);
    window.Check1->setFocus();
    // The cursor is still on byte 0, so the blank overwrites the 0x00 at 0x10000 with 0x20, and
    // the focused check box must not see the key.
    QTest::keyClick(window.Check1, Qt::Key_Space);
    EXPECT_EQ(memory(0x10000), 0x20);
    EXPECT_FALSE(window.Check1->isChecked());
}

TEST_F(DumpWindowTest, CheckBoxClickChangesOnlyLinesPrintedLater) {
    frm_Dump& window = open();
    selectProcess(window);
    app->model.setBaseText(QStringLiteral("00010100"));
    QTest::mouseClick(window.Check1, Qt::LeftButton);
    ASSERT_TRUE(window.Check1->isChecked());
    const int cellHeight = window.canvas().cellHeight();
    const QImage before = window.canvas().image().copy(0, 5 * cellHeight, 100, cellHeight);
    QTest::keyClick(window.pic_Dump, Qt::Key_Down);
    EXPECT_EQ(window.canvas().image().copy(0, 5 * cellHeight, 100, cellHeight), before)
        << "line 5 is not printed again";
    // The line's text already follows the check box while its picture is still the old one. With
    // the base text 00010100 the address 0x10050 reads 00000050, so offset 0 lies at 0x10000.
    EXPECT_EQ(window.view().lineText(5).left(8), Hex8(5 * window.view().BytesPerLine));
    window.Menu_Refresh->trigger();
    EXPECT_NE(window.canvas().image().copy(0, 5 * cellHeight, 100, cellHeight), before);
}

// Guards against a new window showing 15 bytes a line: its designed width held 74 cells of the
// font standing in for the Windows one, where 16 bytes take 76.
TEST_F(DumpWindowTest, NewWindowShowsSixteenBytesALine) {
    // The second round shows that a reopened window gets its designed width back and does not keep
    // the narrowed one of the first round.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first window" : "window opened again after a resize");
        frm_Dump& window = open();
        selectProcess(window);
        EXPECT_EQ(window.view().BytesPerLine, 16);
        EXPECT_TRUE(window.view().lineText(1).startsWith(QStringLiteral("00010010  10 11 ")));
        // 8 address digits, 2 blanks, 16 times 3 cells of hex, 2 blanks and 16 characters make 76.
        EXPECT_EQ(window.view().lineText(0).size(), 76);
        // The width still decides: one byte less when the window is a cell narrower.
        window.resize(window.width() - window.canvas().cellWidth(), window.height());
        // Runs the event loop for a moment so that the resize is handled. With 75 cells, 16 bytes
        // (76 cells) no longer fit, while 15 bytes (72 cells) do.
        QTest::qWait(20);
        EXPECT_EQ(window.view().BytesPerLine, 15);
        window.close();
    }
}

TEST_F(DumpWindowTest, WiderWindowShowsMoreBytesTallerNoMoreLines) {
    frm_Dump& window = open();
    selectProcess(window);
    const int bytes = window.view().BytesPerLine;
    const int lines = window.view().LineCount;
    const int cell = window.canvas().cellWidth();
    // One more byte takes four cells: two digits, a blank and its character.
    window.resize(window.width() + 4 * cell, window.height());
    QTest::qWait(20);
    EXPECT_EQ(window.view().BytesPerLine, bytes + 1);
    // QRect::right() is left + width - 1, hence the 1 taken off; the jog box has to stay flush
    // with the window's right edge.
    EXPECT_EQ(window.pic_Tool->geometry().right(), window.centralWidget()->width() - 1);
    window.resize(window.width(), window.height() + 200);
    QTest::qWait(20);
    EXPECT_EQ(window.view().LineCount, lines);
    EXPECT_EQ(window.pic_Tool->height(), window.centralWidget()->height());
}

TEST_F(DumpWindowTest, JogBoxScrollsWhileTheButtonIsHeld) {
    frm_Dump& window = open();
    selectProcess(window);
    const int lines = window.view().LineCount;
    int steps = 0;
    onYield = [&] {
        if (++steps == lines + 2)
            QTest::mouseRelease(window.pic_Tool, Qt::LeftButton, {},
                                QPoint(5, window.pic_Tool->height() - 5));
    };
    // The press handler runs the jog loop itself, so this call returns only after onYield has
    // released the button. The hook must therefore be set before it. A point in the lower half
    // means downwards.
    QTest::mousePress(window.pic_Tool, Qt::LeftButton, {},
                      QPoint(5, window.pic_Tool->height() - 5));
    EXPECT_FALSE(window.jogRunning());
    EXPECT_EQ(app->dump.CurY, lines - 1);
    // Three lines scrolled; each scroll starts the view at a multiple of the line length.
    const int b = window.view().BytesPerLine;
    WideAdrs expected = 0x10000;
    for (int i = 0; i < 3; ++i)
        expected = (expected + b) / b * b;
    EXPECT_EQ(app->dump.DumpAdrs, expected);
}

TEST_F(DumpWindowTest, JogBoxReversesWhenTheMouseCrossesTheMiddle) {
    frm_Dump& window = open();
    selectProcess(window);
    QTest::mouseClick(window.pic_Dump, Qt::LeftButton, {}, cellCentre(window, 10, 10));
    ASSERT_EQ(app->dump.CurY, 10);
    const WideAdrs start = app->dump.DumpAdrs;
    const int height = window.pic_Tool->height();
    int steps = 0;
    onYield = [&] {
        ++steps;
        // The hook runs after a step is made, so steps 1 to 3 go down and the new mouse position
        // counts from step 4 on.
        if (steps == 3)
            QTest::mouseMove(window.pic_Tool, QPoint(5, 5)); // the button still held
        if (steps == 8)
            QTest::mouseRelease(window.pic_Tool, Qt::LeftButton, {}, QPoint(5, 5));
    };
    QTest::mousePress(window.pic_Tool, Qt::LeftButton, {}, QPoint(5, height - 5));
    // The release at step 8 must end the loop without another step.
    EXPECT_EQ(steps, 8);
    EXPECT_FALSE(window.jogRunning());
    EXPECT_EQ(app->dump.DumpAdrs, start) << "no scroll";
    EXPECT_EQ(app->dump.CurY, 10 + 3 - 5) << "three lines down, then five up";
}

TEST_F(DumpWindowTest, ClosingTheWindowDuringTheJogEndsIt) {
    frm_Dump& window = open();
    selectProcess(window);
    QTest::mouseClick(window.pic_Dump, Qt::LeftButton, {}, cellCentre(window, 10, 10));
    int steps = 0;
    // The close arrives while the press handler is still on the stack, so the loop has to notice
    // it after the yield and stop. The window object outlives its closing and can be examined
    // below.
    onYield = [&] {
        if (++steps == 3)
            window.close(); // the button still held
    };
    QTest::mousePress(window.pic_Tool, Qt::LeftButton, {},
                      QPoint(5, window.pic_Tool->height() - 5));
    EXPECT_EQ(steps, 3) << "the loop ended at the step the close came in";
    EXPECT_FALSE(window.jogRunning());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(app->dump.CurY, 13);
    // Closing also gives back the handle of the attached process, even in the middle of a jog.
    EXPECT_EQ(api.openHandleCount(), 0);
}

TEST_F(DumpWindowTest, SecondButtonDuringTheJogChangesTheStepNotTheLoop) {
    frm_Dump& window = open();
    selectProcess(window);
    const int lines = window.view().LineCount;
    const int b = window.view().BytesPerLine;
    const QPoint lower(5, window.pic_Tool->height() - 5);
    ASSERT_EQ(app->dump.CurY, 0);
    // Each page starts the view at a multiple of the line length.
    WideAdrs expected = app->dump.DumpAdrs;
    // With 16 bytes a line a page is lines * 16 bytes, and the division changes nothing; it
    // matters when the line length does not divide the address.
    for (int i = 0; i < 2; ++i)
        expected = (expected + lines * b) / b * b;
    int steps = 0;
    int depth = 0;
    int deepest = 0;
    // depth counts the yields being handled at once. A second press that started a loop of its own
    // would yield inside this yield and bring deepest to 2.
    onYield = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++steps;
        if (steps == 2)
            QTest::mousePress(window.pic_Tool, Qt::RightButton, {}, lower);
        // Releasing the right button ends the loop although the left one is still down, so step 4
        // is the last: two steps by line, then two by page.
        if (steps == 4)
            QTest::mouseRelease(window.pic_Tool, Qt::RightButton, {}, lower);
        --depth;
    };
    QTest::mousePress(window.pic_Tool, Qt::LeftButton, {}, lower);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(deepest, 1) << "no loop inside the loop";
    EXPECT_EQ(app->dump.CurY, 2) << "two line steps";
    EXPECT_EQ(app->dump.DumpAdrs, expected) << "then two page steps";
    EXPECT_FALSE(window.jogRunning());
    // The loop is already over; this takes back the left press that the test still holds.
    QTest::mouseRelease(window.pic_Tool, Qt::LeftButton, {}, lower);
}

TEST_F(DumpWindowTest, JogBoxDoesNothingBeforeAProcessIsChosen) {
    frm_Dump& window = open();
    const int reads = api.counters.reads;
    int steps = 0;
    onYield = [&] {
        if (++steps == 3)
            QTest::mouseRelease(window.pic_Tool, Qt::LeftButton, {}, QPoint(5, 5));
    };
    // The loop must run without a target too, since it ends by the release; meanwhile its steps
    // neither read memory nor move the address.
    QTest::mousePress(window.pic_Tool, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(steps, 3) << "the loop runs until the release";
    EXPECT_EQ(api.counters.reads, reads);
    EXPECT_EQ(app->dump.DumpAdrs, 0);
}

TEST_F(DumpWindowTest, JumpDialogThroughTheMenu) {
    // A valid answer is cut down to a multiple of the line length: 0x10000 with 24 bytes a line
    // gives 2730 * 24 = 0xFFF0, and 8001 with 16 gives 0x8000. The cases expecting 0x20000 leave
    // the address where the loop puts it. nullopt is a cancelled dialog, an empty string an
    // accepted empty one.
    struct Case {
        const char* label;
        std::optional<QString> answer;
        int bytesPerLine;
        WideAdrs expected;
        bool error;
    } cases[] = {
        {"10000", QStringLiteral("10000"), 16, 0x10000, false},
        {"10000 with 24 bytes per line", QStringLiteral("10000"), 24, 0x10000 / 24 * 24, false},
        {"nine digits", QStringLiteral("123456789"), 16, 0x20000, true},
        {"cancel", std::nullopt, 16, 0x20000, false},
        {"empty", QString(), 16, 0x20000, false},
        {"no hex digit jumps to 0", QStringLiteral("xyz"), 16, 0, false},
        {"digits up to the first other character", QStringLiteral("8001g2"), 16, 0x8000, false},
        {"the top of the space", QStringLiteral("FFFFFFFF"), 16, 0xFFFFFFF0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new application, so neither recorded prompter calls nor window sizes
        // carry over to the next.
        reset();
        frm_Dump& window = open();
        selectProcess(window);
        const int cell = window.canvas().cellWidth();
        // A line of n bytes takes 12 + 4n cells, so 24 bytes need 108; the jog box's width comes
        // on top.
        window.resize((12 + 4 * c.bytesPerLine) * cell + window.pic_Tool->width(), window.height());
        QTest::qWait(20);
        ASSERT_EQ(window.view().BytesPerLine, c.bytesPerLine);
        // A starting address that differs from the target of each successful jump, so that a jump
        // that did nothing cannot pass.
        window.AdrsSet(0x20000);
        QTest::mouseClick(window.pic_Dump, Qt::LeftButton, {}, cellCentre(window, 10 + 3 * 2, 3));
        ASSERT_EQ(app->dump.CurX, 2);
        // The answer must be queued before the menu is used, because the recording prompter
        // replies from this list when the dialog is asked for.
        prompter.inputs.push_back(c.answer);

        // Alt+J opens the jump menu, A chooses its item.
        QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
        // The menu opens through the event loop, so the test waits for it before sending A to it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Menu_Jump->isVisible(); }));
        QTest::keyClick(window.Menu_Jump, Qt::Key_A);

        ASSERT_FALSE(prompter.calls.empty()) << "the dialog was asked";
        EXPECT_EQ(prompter.calls[0].text, viewer::kJumpPrompt);
        EXPECT_EQ(prompter.calls[0].title, viewer::kJumpTitle);
        EXPECT_EQ(app->dump.DumpAdrs, c.expected);
        EXPECT_EQ(app->dump.CurX, 2) << "the cursor keeps its place on screen";
        EXPECT_EQ(app->dump.CurY, 3);
        // One call is the question itself; a rejected address adds the error message as a second.
        ASSERT_EQ(prompter.calls.size(), c.error ? 2u : 1u);
        if (c.error) {
            EXPECT_EQ(prompter.calls[1].text, viewer::kJumpAddressError);
            EXPECT_EQ(prompter.calls[1].title, viewer::kJumpAddressErrorTitle);
        }
    }
}

// A failed write of a typed digit shows the write's own message once, and the dump shows the
// typed value until the next redraw.
TEST_F(DumpWindowTest, FailedWriteIsReportedAndStillShown) {
    frm_Dump& window = open();
    selectProcess(window);
    QTest::keyClick(&window, Qt::Key_F6);
    ASSERT_TRUE(app->dump.WriteEnable);
    api.writesReportZero = true;
    QTest::keyClick(window.pic_Dump, Qt::Key_7);
    ASSERT_EQ(prompter.calls.size(), 1u);
    // The 7 goes into the high half of the 0x00 at 0x10000, so the value to be written was 0x70.
    // The single recorded call also shows that the message came once.
    EXPECT_TRUE(prompter.calls[0].text.endsWith(QStringLiteral("Address=00010000 Data=70")))
        << prompter.calls[0].text.toStdString();
    // The target keeps 00 while the line shows 70; the refresh then reads the memory again and the
    // typed value disappears.
    EXPECT_EQ(memory(0x10000), 0x00);
    EXPECT_TRUE(window.view().lineText(0).startsWith(QStringLiteral("00010000  70 ")));
    window.Menu_Refresh->trigger();
    EXPECT_TRUE(window.view().lineText(0).startsWith(QStringLiteral("00010000  00 ")));
}

TEST_F(DumpWindowTest, JogBoxPointerPointsTheWayItScrolls) {
    frm_Dump& window = open();
    // Compares the pictures themselves: icon 0 is the pointer for scrolling up, in the upper half
    // of the box, and icon 1 the one for down.
    auto pointerIs = [&window](int icon) {
        return window.pic_Tool->cursor().pixmap().toImage() ==
               window.img_Icon[icon]->pixmap().toImage();
    };
    EXPECT_TRUE(pointerIs(0)) << "up before the first move";
    QTest::mouseMove(window.pic_Tool, QPoint(5, window.pic_Tool->height() - 3));
    EXPECT_TRUE(pointerIs(1));
    QTest::mouseMove(window.pic_Tool, QPoint(5, 3));
    EXPECT_TRUE(pointerIs(0));
}

TEST_F(DumpWindowTest, RestoringFromMinimisedRedrawsOnce) {
    frm_Dump& window = open();
    selectProcess(window);
    window.showMinimized();
    QTest::qWait(20);
    // Without a real minimise there is no restore to observe, so the test is skipped rather than
    // passed or failed.
    if (!window.isMinimized())
        GTEST_SKIP() << "this platform does not minimise windows";
    const int reads = api.counters.reads;
    window.showNormal();
    QTest::qWait(20);
    // A redraw fetches the view in one read, so exactly one more read means that showing the
    // window again did not redraw it twice.
    EXPECT_EQ(api.counters.reads, reads + 1);
}

TEST_F(DumpWindowTest, FontDialogOffersFixedPitchFontsAndCancelKeepsTheFont) {
    frm_Dump& window = open();
    selectProcess(window);
    const QFont font = window.canvas().font();
    bool fixedPitchOnly = false;
    // Runs inside the font dialog's event loop, for trigger() returns only after the dialog is
    // closed. The option is noted before reject(), which stands for the user's Cancel.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
            fixedPitchOnly = dialog->testOption(QFontDialog::MonospacedFonts);
            dialog->reject();
        }
    });
    window.Menu_Font->trigger();
    EXPECT_TRUE(fixedPitchOnly);
    EXPECT_EQ(window.canvas().font(), font);

    QFont bigger = font;
    bigger.setPointSize(18);
    bigger.setItalic(true);
    bigger.setBold(true);
    // Takes the place of the dialog and hands back a font at once. The hook refers to a local, so
    // it may be called only while this test body runs.
    window.chooseFont = [&bigger] { return std::optional<QFont>(bigger); };
    const int bytes = window.view().BytesPerLine;
    window.Menu_Font->trigger();
    EXPECT_GT(window.canvas().cellWidth(), QFontMetrics(font).horizontalAdvance('0'));
    // Wider cells in an unchanged window leave room for fewer bytes, which shows that the line
    // length is worked out again.
    EXPECT_LT(window.view().BytesPerLine, bytes) << "the redraw recomputes the layout";
    EXPECT_TRUE(window.canvas().font().bold());
    // Of the chosen styles bold is taken over and italic is dropped.
    EXPECT_FALSE(window.canvas().font().italic());
}

TEST_F(DumpWindowTest, TopMostTogglesTheFlagAndKeepsThePlace) {
    frm_Dump& window = open();
    window.move(30, 40);
    const QRect place = window.geometry();
    window.Menu_TopMost->trigger();
    EXPECT_TRUE(app->context.TopMostFlag);
    EXPECT_TRUE(window.Menu_TopMost->isChecked());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt may rebuild or hide a shown window when its flags change, so the place is compared after
    // switching on as well as after switching off.
    EXPECT_EQ(window.geometry(), place);
    window.Menu_TopMost->trigger();
    EXPECT_FALSE(app->context.TopMostFlag);
    EXPECT_FALSE(window.Menu_TopMost->isChecked());
    EXPECT_EQ(window.geometry(), place);
}

TEST_F(DumpWindowTest, CharacterModeItems) {
    frm_Dump& window = open();
    selectProcess(window);
    // 82 A0 is one two-byte character in Shift JIS, U+3042. In ASCII mode neither byte is
    // printable, so the line shows two dots; in Shift JIS mode the pair is one QChar of the line's
    // text.
    api.poke(kPid, 0x10000, {0x82, 0xA0});
    window.Menu_DumpASCII->trigger();
    EXPECT_TRUE(window.Menu_DumpASCII->isChecked());
    EXPECT_FALSE(window.Menu_DumpSJIS->isChecked());
    const int b = window.view().BytesPerLine;
    EXPECT_EQ(window.view().lineText(0).mid(12 + 3 * b, 2), QStringLiteral(".."));
    window.Menu_DumpSJIS->trigger();
    window.Menu_DumpSJIS->trigger(); // a click on the checked item keeps it checked
    EXPECT_TRUE(window.Menu_DumpSJIS->isChecked());
    EXPECT_FALSE(window.Menu_DumpASCII->isChecked());
    EXPECT_EQ(window.view().lineText(0).mid(12 + 3 * b, 1), QString(QChar(0x3042)));
}

TEST_F(DumpWindowTest, SelectingAgainTurnsWriteProtectionBackOn) {
    frm_Dump& window = open();
    selectProcess(window);
    window.Menu_Write->trigger();
    ASSERT_TRUE(app->dump.WriteEnable);
    // Even a cancelled picker turns protection on again, so a target cannot stay writable
    // unnoticed after the user has been to the picker.
    selectProcess(window, QString()); // cancel: the earlier attachment counts as a new one
    EXPECT_FALSE(app->dump.WriteEnable);
    EXPECT_TRUE(window.Menu_Write->isChecked());
}

// Guards against the close at teardown running a hook that wrote into the test's returned frame.
// The test used to replace the window's closeSearchWindows with one counting into a local; the
// window outlives the test body, and ~Application closes it again, so the hook wrote into a stack
// frame that had returned (at -O3 into a saved register of Qt's close path: a crash). The window
// keeps the program's own hooks here, and what they do is checked instead.
TEST_F(DumpWindowTest, ClosingReleasesTheTargetAndAReopenedWindowStartsBlank) {
    frm_Dump& window = open();
    selectProcess(window);
    ASSERT_NE(app->model.TargetProcess(), 0);
    // The check box and the character mode are moved off their defaults, so that the reopened
    // window can show that they were reset.
    window.Check1->setChecked(true);
    window.Menu_DumpASCII->trigger();
    frm_Search& patternSearch = app->showPatternSearch();
    frm_PAR& comparisonSearch = app->showComparisonSearch();
    ASSERT_TRUE(patternSearch.isVisible());
    ASSERT_TRUE(comparisonSearch.isVisible());

    // The dump window is closed while an address converter is open: the converter and both
    // search windows close with it. A converter left open is accepted after a while, so that the
    // test fails instead of waiting for ever.
    Form1 converter(app->model, prompter);
    // Fires inside converter.exec(), which blocks this function, so the dump window is closed
    // while the converter's modal loop is running.
    QTimer::singleShot(0, &window, [&window] { window.Menu_End->trigger(); });
    QTimer::singleShot(5000, &converter, &QDialog::accept);
    EXPECT_EQ(converter.exec(), QDialog::Rejected) << "the dump window's close rejects it";
    EXPECT_FALSE(converter.isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(patternSearch.isVisible());
    EXPECT_FALSE(comparisonSearch.isVisible());
    EXPECT_EQ(app->model.TargetProcess(), 0);
    EXPECT_EQ(api.openHandleCount(), 0);

    frm_Dump& again = open();
    EXPECT_FALSE(app->model.ProcessAttached());
    EXPECT_FALSE(again.Menu_Jump->menuAction()->isEnabled());
    EXPECT_FALSE(again.Menu_Search->isEnabled());
    EXPECT_TRUE(again.Menu_DumpSJIS->isChecked());
    EXPECT_FALSE(again.Check1->isChecked());
    EXPECT_EQ(app->dump.DumpAdrs, 0);
    const QImage& image = again.canvas().image();
    // The middle of the canvas has the plain background colour, so nothing of the previous target
    // is left drawn.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(192, 192, 192));
    const int reads = api.counters.reads;
    QTest::keyClick(again.pic_Dump, Qt::Key_Down);
    EXPECT_EQ(api.counters.reads, reads) << "no keys before a process is chosen";
}

TEST_F(DumpWindowTest, MainWindowMenuOpensAndClosingItClosesTheDump) {
    addEmulator(0x300, "TNKXFS.DAT", 0x20000000, QString());
    fm_Search2& main = app->showMainWindow();
    // The dump window is made by the application when this item is chosen, so it is looked up
    // afterwards through dumpWindow(), which still returns it once it is closed.
    main.m11->trigger();
    ASSERT_NE(app->dumpWindow(), nullptr);
    EXPECT_TRUE(app->dumpWindow()->isVisible());
    main.close();
    EXPECT_FALSE(app->dumpWindow()->isVisible());
}

TEST_F(DumpWindowTest, SearchMenuOpensThePatternSearch) {
    frm_Dump& window = open();
    selectProcess(window);
    // The pattern search does not exist until it is first asked for, so the menu item must create
    // it as well as show it.
    ASSERT_EQ(app->patternSearch(), nullptr);
    window.Menu_Search->trigger();
    ASSERT_NE(app->patternSearch(), nullptr);
    EXPECT_TRUE(app->patternSearch()->isVisible());

    // A window without links: the menu does nothing.
    frm_Dump alone(app->context, app->dump);
    // Without a process the item is disabled, and trigger() does nothing on a disabled action.
    // Enabling it makes sure that the absent link, not the disabled state, is what is tested.
    alone.Menu_Search->setEnabled(true);
    // The search window still exists from the steps above; it is closed first so that its being
    // shown again would give away a link.
    app->patternSearch()->close();
    alone.Menu_Search->trigger();
    EXPECT_FALSE(app->patternSearch()->isVisible());
}

} // namespace
} // namespace tobimaru::ui::testing
