// The pattern search window on the fake backend, driven through clicks, keys and its menus.

#include "form_input.h"
#include "forms_fixture.h"
#include "ui/fm_Search2.h"
#include "ui/form_support.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Search.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tobimaru::ui::testing {
namespace {

// The process picker of the dump window shows this id as "00000616:TNKXFS.DAT", eight hex digits
// before the name, so a new value here also needs the string in the reopening test changed.
constexpr platform::ProcessId kPid = 0x616;
const QString kStopFirst = QStringLiteral("検索を中止して下さい。");
const QString kSelect = QStringLiteral("アドレスを選択して下さい。");
/// "とびまる" in Shift-JIS.
const std::vector<std::uint8_t> kName = {0x82, 0xC6, 0x82, 0xD1, 0x82, 0xDC, 0x82, 0xE9};

// Each test starts with a fake process whose memory holds three copies of the name and two copies
// of DE AD BE EF, attached, with the search window already open on it. A scan runs entirely inside
// the click on Start, so a test can read the list as soon as search() returns. Anything that must
// happen in the middle of a scan goes into onYield, which is called from within that click.
class PatternWindowTest : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        api.addProcess(kPid, "TNKXFS.DAT");
        // Four chunks of readable memory, an unreadable block, and one more chunk.
        api.addRegion(kPid, 0x00600000, 0x40000);
        // This block lies between the second and third copy of the name, so finding the copy at
        // 00650100 proves that a scan passes over unreadable memory instead of ending there.
        api.addRegion(kPid, 0x00640000, 0x10000, platform::protect::NoAccess);
        api.addRegion(kPid, 0x00650000, 0x10000);
        api.addRegion(kPid, 0x80000000, 0x10000);
        api.poke(kPid, 0x00600010, kName);
        // The eight bytes cover 0062FFFC to 00630003, four on each side of 00630000. A scan that
        // split its reads there and searched each piece alone would miss this copy.
        api.poke(kPid, 0x0062FFFC, kName); // across the boundary of the first chunk
        api.poke(kPid, 0x00650100, kName);
        // One copy of these bytes lies above 7FFFFFFF and the other below it, so the range given
        // to a scan decides which are found, and a signed address would show up as an error.
        api.poke(kPid, 0x80000040, {0xDE, 0xAD, 0xBE, 0xEF});
        api.poke(kPid, 0x00610000, {0xDE, 0xAD, 0xBE, 0xEF});
        app->model.attach(kPid);
        // The base text has to be set before the window opens, because the range fields are filled
        // from it at that point: 00600100 gives 600000 to FFFFFF.
        app->model.setBaseText(QStringLiteral("00600100"));
        // Jumps are recorded here in call order, so the tests can compare the exact addresses the
        // search window hands over.
        app->jumpToDumpCursor = [this](WideAdrs address) { jumps.push_back(address); };
        window = &app->showPatternSearch();
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Fills the form and runs one scan to its end. The addresses are hex without a prefix, and the
    // default range takes in all three copies of the name but not the bytes at 80000040. The
    // "clear list" box is left as it is, so a test that unticks it changes every later call.
    void search(const QString& data, bool text, const char* start = "600000",
                const char* end = "660000") {
        window->txt_Data->setText(data);
        click(text ? window->opt_Type[0] : window->opt_Type[1]);
        window->txt_StartAdrs->setText(QString::fromLatin1(start));
        window->txt_EndAdrs->setText(QString::fromLatin1(end));
        click(window->btn_Start);
    }
    QStringList lines() { return ui::testing::lines(window->lst_Adrs); }
    void select(int row) {
        QListWidgetItem* item = window->lst_Adrs->item(row);
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget itself.
        QTest::mouseClick(window->lst_Adrs->viewport(), Qt::LeftButton, {},
                          window->lst_Adrs->visualItemRect(item).center());
    }
    frm_Search* window = nullptr;
    std::vector<WideAdrs> jumps;
};

TEST_F(PatternWindowTest, OpensWithItsControlsAndTheRangeFromTheBaseField) {
    EXPECT_EQ(window->windowTitle(), "Tobimaru - 検索");
    EXPECT_EQ(window->txt_StartAdrs->text(), "600000");
    EXPECT_EQ(window->txt_EndAdrs->text(), "FFFFFF");
    EXPECT_TRUE(window->opt_Type[0]->isChecked());
    EXPECT_TRUE(window->chk_Clear->isChecked());
    EXPECT_EQ(window->lbl_AdrsCount->text(), "0");
    // Eight characters are just enough for a full 32-bit address such as FFFFFFFF.
    EXPECT_EQ(typingLimit(window->txt_StartAdrs), 8);
    EXPECT_EQ(typingLimit(window->txt_EndAdrs), 8);
    // The scan position is shown where the list does not cover it.
    EXPECT_FALSE(window->lst_Adrs->geometry().intersects(window->lbl_Adrs->geometry()));
    EXPECT_TRUE(window->centralWidget()->rect().contains(window->lbl_Adrs->geometry()));
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"アドレス変換", "PARサーチ", "閉じる(&x)"}));

    // "User Define" is not a hex number and yields the fixed range 00400000 to 7fffffff. FFF00100
    // yields FFF00000 to FFFFFFFF, the top of the 32-bit space. The texts are compared with their
    // case, so the lower-case 7fffffff matters.
    struct Case {
        const char* base;
        const char* start;
        const char* end;
    } cases[] = {{"User Define", "00400000", "7fffffff"}, {"FFF00100", "FFF00000", "FFFFFFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // The range is worked out on opening, so the window is closed before the base text changes
        // and then opened again.
        window->close();
        const QString base = QString::fromUtf8(c.base);
        app->model.setBaseText(base);
        window = &app->showPatternSearch();
        EXPECT_EQ(window->txt_StartAdrs->text(), c.start);
        EXPECT_EQ(window->txt_EndAdrs->text(), c.end);
    }
}

TEST_F(PatternWindowTest, FindsATextAndAByteStringAndListsEveryPlace) {
    search(QStringLiteral("とびまる"), true);
    EXPECT_EQ(lines(), (QStringList{"00600010", "0062FFFC", "00650100"}));
    EXPECT_EQ(window->lbl_AdrsCount->text(), "3");
    // The scan position is shown only while a scan runs and is blank again once it ends.
    EXPECT_TRUE(window->lbl_Adrs->text().isEmpty());
    EXPECT_TRUE(window->btn_Start->isEnabled());
    EXPECT_FALSE(window->Searching());

    // With chk_Clear the second scan replaces the list; without it, it appends.
    search(QStringLiteral("de ad be ef"), false, "600000", "650000");
    EXPECT_EQ(lines(), QStringList{"00610000"});
    click(window->chk_Clear);
    ASSERT_FALSE(window->chk_Clear->isChecked());
    // Start and end are the same address, yet the hit 40h bytes further on is found: the end
    // address does not cut the search off at that very byte. The data is also written without
    // spaces this time, and both spellings are accepted.
    search(QStringLiteral("deadbeef"), false, "80000000", "80000000");
    EXPECT_EQ(lines(), (QStringList{"00610000", "80000040"}));
    EXPECT_EQ(window->lbl_AdrsCount->text(), "2");
}

// Guards against a stale count: a scan that clears the list and finds nothing left the count of
// the scan before it beside the empty list.
TEST_F(PatternWindowTest, ClearingScanThatFindsNothingShowsZero) {
    search(QStringLiteral("とびまる"), true);
    ASSERT_EQ(window->lbl_AdrsCount->text(), "3");
    // With the box unticked the three old hits would stay listed and a count of 3 would be right,
    // so the check for zero below depends on this.
    ASSERT_TRUE(window->chk_Clear->isChecked());
    search(QStringLiteral("no such text"), true);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(window->lbl_AdrsCount->text(), "0");
}

// Guards against a reopened window that kept what the user left in it: the window was hidden on
// close and shown again with the search data, the hex form and the unticked "clear list" box.
TEST_F(PatternWindowTest, WindowOpenedAgainFromTheDumpStartsAsCreated) {
    // SetUp opened the window directly. It is closed here so that both openings in this test go
    // through the dump window's menu.
    window->close();
    frm_Dump& dump = app->showDumpWindow();
    ASSERT_TRUE(chooseInDumpPicker(dump, QStringLiteral("00000616:TNKXFS.DAT")));
    dump.Menu_Search->trigger();
    window = app->patternSearch();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QTest::mouseClick(window->txt_Data, Qt::LeftButton);
    QTest::keyClicks(window->txt_Data, QStringLiteral("de ad be ef"));
    click(window->opt_Type[1]);
    clickBox(window->chk_Clear);
    click(window->btn_Start);
    // The range fields were not touched after opening, and the second copy at 80000040 lies
    // outside them, so one hit is expected.
    ASSERT_EQ(lines(), QStringList{"00610000"});
    ASSERT_FALSE(window->chk_Clear->isChecked());
    ASSERT_TRUE(window->opt_Type[1]->isChecked());

    // Closed through its menu bar's "閉じる(&x)", opened again through the dump's "検索(&s)".
    QMenuBar* bar = window->menuBar();
    // A menu bar entry is not a widget of its own, so the click is aimed at the rectangle the bar
    // reports for the action.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->Menu_Close).center());
    ASSERT_FALSE(window->isVisible());
    dump.Menu_Search->trigger();
    window = app->patternSearch();
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->txt_Data->text().isEmpty());
    EXPECT_TRUE(window->opt_Type[0]->isChecked());
    EXPECT_FALSE(window->opt_Type[1]->isChecked());
    EXPECT_TRUE(window->chk_Clear->isChecked());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(window->lbl_AdrsCount->text(), "0");

    // The same typed data is now looked for as a text, which the memory does not hold.
    QTest::mouseClick(window->txt_Data, Qt::LeftButton);
    QTest::keyClicks(window->txt_Data, QStringLiteral("de ad be ef"));
    // An empty list alone would look the same if Start had done nothing, so the read counter is
    // noted first and must have grown after the click.
    const int reads = api.counters.reads;
    click(window->btn_Start);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_GT(api.counters.reads, reads) << "the scan ran";
}

TEST_F(PatternWindowTest, BadSearchDataShowsItsMessageAndEnablesTheControls) {
    // The x and y are not hex digits, so the byte form rejects the data with a message. The
    // controls must be usable afterwards, since Start is disabled while a search is under way.
    search(QStringLiteral("12 xy"), false);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, "不正な文字が混ざってます。");
    EXPECT_TRUE(window->btn_Start->isEnabled());
    EXPECT_TRUE(window->txt_Data->isEnabled());
    EXPECT_TRUE(window->lst_Adrs->count() == 0);
}

TEST_F(PatternWindowTest, StopEndsTheScanAfterTheCurrentChunk) {
    std::vector<bool> startEnabled;
    std::vector<bool> searching; // before and after the click
    // Runs inside the Start click, each time the scan yields. One call adds one entry to
    // startEnabled and two to searching, so the exact vectors compared below also prove that there
    // was no second yield.
    onYield = [&] {
        startEnabled.push_back(window->btn_Start->isEnabled());
        searching.push_back(window->Searching());
        if (yields == 1)
            click(window->btn_Stop);
        searching.push_back(window->Searching());
    };
    search(QStringLiteral("とびまる"), true);
    EXPECT_EQ(yields, 1) << "the scan ends at the first chunk boundary";
    EXPECT_EQ(startEnabled, std::vector<bool>{false});
    EXPECT_EQ(searching, (std::vector<bool>{true, false})) << "Stop ends the searching state";
    EXPECT_FALSE(window->Searching());
    EXPECT_EQ(lines(), QStringList{"00600010"}) << "what was found so far stays";
    EXPECT_TRUE(window->btn_Start->isEnabled());
    EXPECT_TRUE(window->lbl_Adrs->text().isEmpty());
    // Stop with no scan running does nothing.
    click(window->btn_Stop);
    EXPECT_EQ(lines(), QStringList{"00600010"});
}

TEST_F(PatternWindowTest, ClosingDuringAScanIsRefused) {
    // The two ways of closing are tried at separate yields, the menu item at the first and the
    // window's own close at the second. The second can only happen if the first attempt left the
    // scan running.
    onYield = [&] {
        if (yields == 1)
            window->Menu_Close->trigger();
        if (yields == 2)
            window->close();
    };
    search(QStringLiteral("とびまる"), true);
    ASSERT_EQ(prompter.calls.size(), 2u);
    for (const auto& call : prompter.calls) {
        EXPECT_EQ(call.text, kStopFirst);
        EXPECT_EQ(call.title, "検索");
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(lines().size(), 3) << "the scan ran to its end";
    // With the scan over, the same menu item closes the window at once, and the number of messages
    // stays at two.
    window->Menu_Close->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompter.calls.size(), 2u);
}

// Guards against the dump window closing the target while a scan it opened still reads through
// it: the scan went on reading a closed (or reused) handle, and the search window stayed open.
TEST_F(PatternWindowTest, ClosingItsOwnersDuringAScanStopsTheScanAndClosesItAfter) {
    for (const char* owner : {"dump window", "main window"}) {
        SCOPED_TRACE(owner);
        reset();
        const bool viaMain = QString::fromLatin1(owner) == "main window";
        if (viaMain) {
            addRam(kPid, 0x20000000, kFirstRamSignature);
            app->showMainWindow();
        }
        frm_Dump& dump = app->showDumpWindow();
        window = &app->showPatternSearch();
        // No real handle count is -1, so the check for 1 below also fails if the callback never
        // ran.
        int handlesWhileSuspended = -1;
        onYield = [&] {
            if (yields != 1)
                return;
            if (viaMain)
                app->mainWindow()->close();
            else
                dump.close();
            // Taken right after close() returned, while the scan is still waiting in its yield.
            // The handle must be open here and closed only after search() has returned, which
            // gives 1 and then 0.
            handlesWhileSuspended = api.openHandleCount();
        };
        // Opening the windows may not count towards this scan: the callback acts only when yields
        // is 1, and the check below expects exactly one.
        yields = 0;
        search(QStringLiteral("とびまる"), true);
        EXPECT_FALSE(dump.isVisible());
        EXPECT_EQ(handlesWhileSuspended, 1) << "the scan still holds the target";
        EXPECT_EQ(api.openHandleCount(), 0) << "closed once the scan let go of it";
        EXPECT_EQ(yields, 1) << "the scan ended at the chunk it was in";
        EXPECT_EQ(lines(), QStringList{"00600010"});
        EXPECT_FALSE(window->Searching());
        EXPECT_FALSE(window->isVisible()) << "it closed with its owner once the scan ended";
        EXPECT_TRUE(prompter.calls.empty()) << "no \"stop first\" for a close by the owner";
    }
}

// 80000040 has its top bit set. Passed through a signed 32-bit value it would turn negative, or
// gain leading F digits when widened, and would no longer equal the recorded jump.
TEST_F(PatternWindowTest, JumpPassesTheSelectedAddressUnsigned) {
    search(QStringLiteral("deadbeef"), false, "600000", "80000000");
    ASSERT_EQ(lines(), (QStringList{"00610000", "80000040"}));

    // Nothing selected: the message of the command.
    window->Menu_P1_Jump->trigger();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, kSelect);
    EXPECT_EQ(prompter.calls[0].title, "出現アドレスにジャンプ");
    EXPECT_TRUE(jumps.empty());

    QListWidgetItem* item = window->lst_Adrs->item(1);
    select(1);
    QTest::mouseDClick(window->lst_Adrs->viewport(), Qt::LeftButton, {},
                       window->lst_Adrs->visualItemRect(item).center());
    select(0);
    window->Menu_P1_Jump->trigger();
    // The double click on the second row comes first, then the menu command on the first row, so
    // the order differs from that of the list.
    EXPECT_EQ(jumps, (std::vector<WideAdrs>{0x80000040, 0x00610000}));
}

TEST_F(PatternWindowTest, RightPressOpensThePopupOnTheSelectedItemOnly) {
    search(QStringLiteral("とびまる"), true);
    QListWidget* list = window->lst_Adrs;
    const QPoint onSecond = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onSecond);
    EXPECT_FALSE(window->Menu_Popup1->isVisible()) << "nothing selected: no menu";
    EXPECT_TRUE(list->selectedItems().isEmpty());

    select(0);
    // Only the press is sent, because the popup has to be open at that moment. The release follows
    // after the popup is hidden. The press lands on the second row while the first is selected,
    // which shows that the menu works on the selection and not on the row under the mouse.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, onSecond);
    EXPECT_TRUE(window->Menu_Popup1->isVisible());
    EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(0)})
        << "a right press does not change the selection";
    window->Menu_Popup1->hide();
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, onSecond);

    // Delete through the popup's item: the selected line goes, the count follows.
    window->Menu_P1_Delete->trigger();
    // The first row, 00600010, was the selected one and is gone; the row that was right-clicked is
    // still there.
    EXPECT_EQ(lines(), (QStringList{"0062FFFC", "00650100"}));
    EXPECT_EQ(window->lbl_AdrsCount->text(), "2");
    // Without a selection Delete has nothing to act on, so it shows its message and leaves both
    // remaining rows in place.
    list->clearSelection();
    window->Menu_P1_Delete->trigger();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].title, "出現アドレスの削除");
    EXPECT_EQ(lines().size(), 2);

    // The clear button empties the list; the count keeps its number.
    click(window->btn_Clear);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(window->lbl_AdrsCount->text(), "2");
}

TEST_F(PatternWindowTest, EnterInTheSearchDataMovesTheFocusWithoutScanning) {
    // focusWidget() reports the focus of the active window, so the window must be active for the
    // checks below to mean anything.
    QApplication::setActiveWindow(window);
    window->txt_Data->setFocus();
    QTest::keyClicks(window->txt_Data, "de ad");
    QTest::keyClick(window->txt_Data, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window->btn_Start);
    EXPECT_EQ(window->txt_Data->text(), "de ad");
    // The counter is compared with zero and not with an earlier value, so this also relies on
    // attaching and opening the window reading no memory.
    EXPECT_EQ(api.counters.reads, 0) << "no scan";
    window->txt_Data->setFocus();
    // Key_Return is the main key and Key_Enter the one on the keypad. Qt reports them as different
    // keys, so both are tried, with the focus put back in between.
    QTest::keyClick(window->txt_Data, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), window->btn_Start);
}

TEST_F(PatternWindowTest, MenuOpensTheComparisonSearch) {
    window->mpar->trigger();
    ASSERT_NE(app->comparisonSearch(), nullptr);
    EXPECT_TRUE(app->comparisonSearch()->isVisible());
    EXPECT_EQ(app->comparisonSearch()->txt_Adrs[0]->text(), "600000");
    // One call closes both search windows, the comparison search and the pattern search it was
    // opened from.
    app->closeSearchWindows();
    EXPECT_FALSE(app->comparisonSearch()->isVisible());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace tobimaru::ui::testing
