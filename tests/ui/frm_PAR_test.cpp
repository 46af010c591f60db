// The comparison search window on the fake backend, driven through clicks on its buttons.

#include "forms_fixture.h"
#include "platform/large_buffer.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Search.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x515;
const QString kAskInitial =
    QStringLiteral("検索する為の初期データを読み込みます。\rよろしいですか？");
const QString kAskList = QStringLiteral("まだ結構候補がありますけど．．．．．\r表示しますか？");

// Attaches a fake process and opens the window that the tests below act on. The order in SetUp
// matters: the process must exist before attach(), and the base text must be set before
// showComparisonSearch(), because the window takes its range from that field as it opens.
class ComparisonWindowTest : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        api.addProcess(kPid, "TNKXFS.DAT");
        // Two pages of the range, and an unreadable one between them.
        api.addRegion(kPid, 0x00500000, 0x1000, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x40);
        // This page adds to the page count, so a snapshot of the default range has PageCount() 3,
        // although the candidates listed in these tests come from the two readable pages, filled
        // with 40 and 80.
        api.addRegion(kPid, 0x00502000, 0x1000, platform::protect::NoAccess);
        api.addRegion(kPid, 0x00504000, 0x1000, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x80);
        app->model.attach(kPid);
        app->model.setBaseText(QStringLiteral("00500100"));
        window = &app->showComparisonSearch();
    }
    void click(QAbstractButton* button) {
        // The ASSERT leaves this helper, not the calling test. It names the disabled button, where
        // a click without effect would show up later as a wrong count or text.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    /// The initial snapshot, answered with Yes.
    void startSnapshot() {
        // The answer is queued before the click because the click runs the question and the whole
        // snapshot before it returns.
        prompter.answers.push_back(Answer::Yes);
        click(window->btn_Start);
    }
    /// The texts of row i as the list shows them.
    QStringList row(int i) {
        QStringList texts;
        const QAbstractItemModel* model = window->lsv_Adrs->model();
        // The column count is read afresh each time because the list grows: one column for the
        // address, then one for each pass, so a row after three passes has four texts.
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->index(i, c).data().toString();
        return texts;
    }
    QStringList headers() {
        QStringList texts;
        const QAbstractItemModel* model = window->lsv_Adrs->model();
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        return texts;
    }
    void clickHeader(int column) {
        QHeaderView* header = window->lsv_Adrs->header();
        QCoreApplication::processEvents(); // lays out the header's new sections
        // The click lands in the middle of the section, since near its edges a Qt header takes the
        // mouse for a change of width. sectionViewportPosition() allows for a header that is
        // scrolled sideways.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 3));
    }
    int rowCount() { return window->lsv_Adrs->model()->rowCount(); }
    /// A click on an entry of a window's menu bar.
    void clickMenu(QMainWindow* form, QAction* action) {
        QMenuBar* bar = form->menuBar();
        QCoreApplication::processEvents(); // lays the menu bar out
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
    }
    // Not owned here: the application holds the window. Tests read it after close(), so closing
    // has to leave the object alive, and a test that opens the window again sets this pointer
    // anew.
    frm_PAR* window = nullptr;
};

TEST_F(ComparisonWindowTest, OpensWithOnlyTheStartButtonAndTheRangeFromTheBaseField) {
    EXPECT_EQ(window->windowTitle(), "Tobimaru - PARサーチ");
    EXPECT_TRUE(window->btn_Start->isEnabled());
    for (QPushButton* button : window->btn_Search)
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(window->txt_Rang[0]->isEnabled());
    EXPECT_FALSE(window->txt_Rang[1]->isEnabled());
    EXPECT_FALSE(window->btn_Disp->isEnabled());
    EXPECT_TRUE(window->txt_Adrs[0]->isEnabled());
    EXPECT_FALSE(window->pic_Hide->isVisible());
    // With the base 00500100 the start is 500000, and the end lies 9FFFFF above it: 500000 +
    // 9FFFFF = EFFFFF.
    EXPECT_EQ(window->txt_Adrs[0]->text(), "500000");
    EXPECT_EQ(window->txt_Adrs[1]->text(), "EFFFFF");
    // The range test's controls can be seen inside the window.
    for (QWidget* control :
         {static_cast<QWidget*>(window->btn_Search[4]), static_cast<QWidget*>(window->txt_Rang[1])})
        EXPECT_TRUE(window->centralWidget()->rect().contains(control->geometry()))
            << control->objectName().toStdString();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"アドレス変換", "Windowsの電卓を起動", "閉じる(&c)"}));

    // Without an address in the base field the range is the whole application space; a base
    // near the top gives an end cut at 7FFFFFFF.
    struct Case {
        // The fields are compared as text, so letter case and leading zeros count: the fallback
        // range reads 00400000 and 7fffffff in small letters, while a computed end is in capitals.
        // For 7FF00100 the end would be 7FF00000 + 9FFFFF = 808FFFFF, which is above the limit and
        // is cut.
        const char* base;
        const char* start;
        const char* end;
    } cases[] = {{"User Define", "00400000", "7fffffff"},
                 {"", "00400000", "7fffffff"},
                 {"7FF00100", "7FF00000", "7FFFFFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // The range is worked out when the window opens, so each case closes it, changes the base
        // and opens it again.
        window->close();
        const QString base = QString::fromUtf8(c.base);
        app->model.setBaseText(base);
        window = &app->showComparisonSearch();
        EXPECT_EQ(window->txt_Adrs[0]->text(), c.start);
        EXPECT_EQ(window->txt_Adrs[1]->text(), c.end);
    }
}

TEST_F(ComparisonWindowTest, InitialSnapshotAsksFirstAndShowsTheBusyPanel) {
    prompter.answers.push_back(Answer::No);
    click(window->btn_Start);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, kAskInitial);
    EXPECT_EQ(prompter.calls[0].title, "Tobimaru");
    EXPECT_EQ(prompter.calls[0].buttons, Buttons::YesNo);
    EXPECT_FALSE(window->btn_Search[0]->isEnabled()) << "No changes nothing";
    EXPECT_EQ(window->search().current().PageCount(), 0);

    QStringList panel;
    // The fixture's yield hook runs while the window is at work, the one moment when the busy
    // panel can be seen from a test. Each yield with the panel up adds its message, so the
    // one-entry lists below also say that a read yields once with the panel showing.
    onYield = [&] {
        if (window->pic_Hide->isVisible())
            panel << window->lbl_Msg->text();
    };
    startSnapshot();
    EXPECT_EQ(panel, QStringList{"初期データ読み込み中..."});
    EXPECT_FALSE(window->pic_Hide->isVisible());
    EXPECT_EQ(window->search().current().PageCount(), 3);
    for (QPushButton* button : window->btn_Search)
        EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(window->txt_Rang[0]->isEnabled());
    // The snapshot alone gives no candidates to list, so the list button waits for a pass that
    // finds some.
    EXPECT_FALSE(window->btn_Disp->isEnabled());
    EXPECT_TRUE(window->txt_Count->text().isEmpty());

    // The hook is still installed and keeps adding to the same list, so the snapshot's message has
    // to go before the pass is clicked.
    panel.clear();
    click(window->btn_Search[0]);
    EXPECT_EQ(panel, QStringList{"最新データ読み込み中..."});
    EXPECT_FALSE(window->pic_Hide->isVisible());
}

// Nothing was written between the snapshot and the pass, so no byte differs and each of the three
// pages loses its last candidate. Active(k) of 0 marks such a page as done.
TEST_F(ComparisonWindowTest, ChangedOnUnchangedMemoryLeavesNothingAndSwitchesEveryPageOff) {
    startSnapshot();
    click(window->btn_Search[0]);
    EXPECT_EQ(window->txt_Count->text(), "0");
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(window->search().current().Active(k), 0) << k;
    EXPECT_FALSE(window->btn_Disp->isEnabled()) << "a count of 0 leaves the list button as it was";

    // Later passes read nothing.
    const int reads = api.counters.reads;
    // This byte does change, from 40 to 01, but it was dropped by the first pass and a dropped
    // candidate does not come back. The read counter shows that the pages are skipped, not read
    // and then ignored.
    api.poke(kPid, 0x00500010, {0x01});
    click(window->btn_Search[0]);
    EXPECT_EQ(window->txt_Count->text(), "0");
    EXPECT_EQ(api.counters.reads, reads);
}

// Tests both sides of the limit: 500 rows are listed at once, 501 bring up the question first.
TEST_F(ComparisonWindowTest, ListsUpTo500CandidatesWithoutAQuestion) {
    for (int changed : {500, 501}) {
        SCOPED_TRACE(changed);
        prompter.calls.clear();
        // The page is put back to 80 before the snapshot. Without this the second round would
        // start with 500 bytes already at 81, and writing 501 of them would change a single byte.
        api.poke(kPid, 0x00504000, std::vector<std::uint8_t>(0x1000, 0x80));
        startSnapshot();
        api.poke(kPid, 0x00504000, std::vector<std::uint8_t>(changed, 0x81));
        click(window->btn_Search[0]);
        ASSERT_EQ(window->txt_Count->text(), QString::number(changed));
        ASSERT_TRUE(window->btn_Disp->isEnabled());
        // The snapshot's own question has been recorded by now, so the calls are cleared to count
        // those of the list button alone. The rows are cleared too, so that 0 rows after a No
        // cannot be confused with rows from the round before.
        prompter.calls.clear();
        window->candidates->clear();

        if (changed > 500) {
            prompter.answers.push_back(Answer::No);
            click(window->btn_Disp);
            ASSERT_EQ(prompter.calls.size(), 1u);
            EXPECT_EQ(prompter.calls[0].text, kAskList);
            EXPECT_EQ(prompter.calls[0].buttons, Buttons::YesNo);
            EXPECT_EQ(rowCount(), 0) << "No lists nothing";
            prompter.answers.push_back(Answer::Yes);
        }
        click(window->btn_Disp);
        // With 501 candidates there are two questions, the one answered No and the one answered
        // Yes.
        EXPECT_EQ(prompter.calls.size(), changed > 500 ? 2u : 0u);
        ASSERT_EQ(rowCount(), changed);
        EXPECT_EQ(row(0), (QStringList{"00504000", "81"}));
        EXPECT_EQ(row(changed - 1).front(), Hex8(0x00504000 + changed - 1));
    }
}

TEST_F(ComparisonWindowTest, AMillionCandidatesListAndShowTheirTextsAtTheStartMiddleAndEnd) {
    // Two regions of 512 KiB whose byte at offset i is i * 7 mod 256, all left by an unchanged
    // pass: 1048576 candidates.
    constexpr std::uint64_t kBases[] = {0x00600000, 0x00700000};
    // Signed, since it is mixed with row numbers below. 0x80000 is 524288, and twice that gives
    // the 1048576 candidates.
    constexpr std::int64_t kRegion = 0x80000;
    for (std::uint64_t base : kBases) {
        api.addRegion(kPid, base, kRegion);
        std::vector<std::uint8_t> bytes(kRegion);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        api.poke(kPid, base, bytes);
    }
    // Select all, then type, so the new text replaces the range the window opened with. The end
    // 77FFFF is the last byte of the second region and is itself part of the range.
    QTest::keyClick(window->txt_Adrs[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txt_Adrs[0], "600000");
    QTest::keyClick(window->txt_Adrs[1], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->txt_Adrs[1], "77FFFF");
    startSnapshot();
    click(window->btn_Search[3]);
    ASSERT_EQ(window->txt_Count->text(), "1048576");
    prompter.answers.push_back(Answer::Yes);
    click(window->btn_Disp);
    ASSERT_EQ(rowCount(), 1048576);
    // Works out the texts of row r without asking the list. Row 1048575 gives region 1 and offset
    // 7FFFF, so address 0077FFFF; its byte is the low part of 7FFFF * 7, and as FF * 7 = 6F9 that
    // is F9.
    const auto expectedRow = [&](std::int64_t r) {
        const std::int64_t offset = r % kRegion;
        return QStringList{Hex8(static_cast<std::int64_t>(kBases[r / kRegion]) + offset),
                           Hex2(offset * 7)};
    };
    QTreeView* view = window->lsv_Adrs;
    /// The row shown at the top of the list, its texts checked.
    const auto topRow = [&] {
        const QModelIndex top = view->indexAt(QPoint(2, 2));
        EXPECT_TRUE(top.isValid());
        EXPECT_EQ(row(top.row()), expectedRow(top.row()));
        return top.row();
    };
    EXPECT_EQ(topRow(), 0);

    // The middle, reached by paging down from a row clicked in the list, then the end.
    QApplication::setActiveWindow(window);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    ASSERT_EQ(view->currentIndex().row(), 0);
    // The last row of the first region goes to the top, which brings the row under it, the first
    // of the second region, into view where the next click can reach it.
    view->scrollTo(view->model()->index(kRegion - 1, 0), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(4, view->visualRect(view->model()->index(kRegion, 0)).center().y()));
    EXPECT_EQ(view->currentIndex().row(), kRegion);
    EXPECT_EQ(row(view->currentIndex().row()), expectedRow(kRegion))
        << "the second region's first byte";
    QTest::keyClick(view, Qt::Key_PageDown);
    const int paged = view->currentIndex().row();
    EXPECT_GT(paged, kRegion);
    EXPECT_EQ(row(paged), expectedRow(paged));
    EXPECT_GE(topRow(), kRegion - 1);

    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), 1048575);
    EXPECT_TRUE(
        view->viewport()->rect().contains(view->visualRect(view->model()->index(1048575, 0))))
        << "the last row is shown";
    EXPECT_EQ(row(1048575), (QStringList{"0077FFFF", "F9"}));
    topRow();

    // A sort keeps the current row on its candidate.
    clickHeader(0);
    clickHeader(0);
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(row(0).front(), "0077FFFF");
}

TEST_F(ComparisonWindowTest, ThreePassesListEachPassByteInItsColumnAndSortByAClickedColumn) {
    startSnapshot();
    // Three values fall by one per pass; one of them wraps from 00 to FF and drops out.
    const std::uint32_t addresses[] = {0x00500020, 0x00504010, 0x00504011};
    // One row for each pass, one column for each address. The first values lie below the
    // snapshot's 40 and 80, so all three bytes pass once. Then 00 becomes FF, which is a rise
    // because bytes compare unsigned; read as signed, -1 would be below 0 and the byte would stay.
    // Its later fall to FE does not bring it back.
    const std::uint8_t values[3][3] = {{0x30, 0x05, 0x00}, {0x2F, 0x04, 0xFF}, {0x2E, 0x03, 0xFE}};
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 3; ++i)
            api.poke(kPid, addresses[i], {values[pass][i]});
        click(window->btn_Search[2]);
    }
    EXPECT_EQ(window->txt_Count->text(), "2");
    click(window->btn_Disp);
    EXPECT_EQ(headers(), (QStringList{"アドレス", "1回目", "2回目", "3回目"}));
    // Widths are set in points and measured in pixels at 96 dots per inch: 48 * 96 / 72 = 64 and
    // 24 * 96 / 72 = 32.
    EXPECT_EQ(window->lsv_Adrs->columnWidth(0), 64) << "48 points";
    EXPECT_EQ(window->lsv_Adrs->columnWidth(3), 32) << "24 points";
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"00500020", "30", "2F", "2E"}));
    EXPECT_EQ(row(1), (QStringList{"00504010", "05", "04", "03"}));

    clickHeader(1); // by the first pass, ascending
    EXPECT_EQ(row(0).front(), "00504010");
    clickHeader(1); // the same column again: descending
    EXPECT_EQ(row(0).front(), "00500020");
    clickHeader(0); // another column: ascending
    EXPECT_EQ(row(0).front(), "00500020");
    clickHeader(0);
    EXPECT_EQ(row(0).front(), "00504010");
    // The sort holds when the list is filled again.
    click(window->btn_Disp);
    EXPECT_EQ(row(0).front(), "00504010");

    // A new snapshot starts over: no passes, no list button.
    startSnapshot();
    EXPECT_FALSE(window->btn_Disp->isEnabled());
    EXPECT_EQ(window->search().SearchCount, 0);
}

TEST_F(ComparisonWindowTest, RangeModeReadsItsBoundsAsNumbersAndWritesThemBack) {
    startSnapshot();
    // The bounds become 16 and 20, both included: 10 is 16 and 14 is 20, while 15 is 21 and falls
    // outside. The rest of the memory holds 40 and 80, far above the range, so the count is
    // exactly 2.
    api.poke(kPid, 0x00500000, {0x10, 0x14, 0x15});
    // The &H prefix marks a hexadecimal number, and in the other field the reading stops at the
    // letter, giving 20. After the pass the fields show the numbers that were used, not what was
    // typed.
    QTest::keyClicks(window->txt_Rang[0], "&H10");
    QTest::keyClicks(window->txt_Rang[1], "20.5x");
    click(window->btn_Search[4]);
    EXPECT_EQ(window->txt_Rang[0]->text(), "16");
    EXPECT_EQ(window->txt_Rang[1]->text(), "20");
    EXPECT_EQ(window->txt_Count->text(), "2");
    click(window->btn_Disp);
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"00500000", "10"}));
    EXPECT_EQ(row(1), (QStringList{"00500001", "14"}));
}

TEST_F(ComparisonWindowTest, RangeAddressesAbove7FFFFFFFAreCutAndShown) {
    window->txt_Adrs[0]->setText(QStringLiteral("500000"));
    window->txt_Adrs[1]->setText(QStringLiteral("FFFFFFFF"));
    startSnapshot();
    // The cut value is written back when the snapshot starts, so the field shows the range really
    // searched.
    EXPECT_EQ(window->txt_Adrs[1]->text(), "7FFFFFFF");
    EXPECT_EQ(window->search().current().PageCount(), 3);
    // A range whose end is not above its start has no pages: every pass finds 0.
    window->txt_Adrs[0]->setText(QStringLiteral("600000"));
    window->txt_Adrs[1]->setText(QStringLiteral("500000"));
    startSnapshot();
    EXPECT_EQ(window->search().current().PageCount(), 0);
    // With no pages the pass button still works and gives a count of 0, not an error.
    click(window->btn_Search[3]);
    EXPECT_EQ(window->txt_Count->text(), "0");
}

TEST_F(ComparisonWindowTest, CalculatorMenuReportsWhenNoCalculatorStarts) {
    int launches = 0;
    bool starts = true;
    // Stands in for the real launch and returns whether a calculator started. It reads the flag by
    // reference, so changing the flag below changes the answer of the next launch.
    window->launchCalculator = [&] {
        ++launches;
        return starts;
    };
    window->calk->trigger();
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(prompter.calls.empty());
    starts = false;
    window->calk->trigger();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, "電卓を起動できませんでした。");
}

TEST_F(ComparisonWindowTest, ClosingDropsTheSnapshotsAndReopeningStartsFresh) {
    startSnapshot();
    click(window->btn_Search[3]);
    window->Menu_Close->trigger();
    EXPECT_FALSE(window->isVisible());
    // Closing gives up the snapshots at once, not at the next opening.
    EXPECT_EQ(window->search().current().PageCount(), 0);
    frm_PAR& again = app->showComparisonSearch();
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(again.btn_Search[0]->isEnabled());
    EXPECT_FALSE(again.btn_Disp->isEnabled());
    EXPECT_TRUE(again.txt_Count->text().isEmpty());
}

// The window kept what was typed into it (the value bounds above all) when it was closed and
// opened again; a window opened again must start as created.
TEST_F(ComparisonWindowTest, AWindowOpenedAgainStartsAsCreated) {
    window->close();
    frm_Search& patternSearch = app->showPatternSearch();
    // The window is opened through the pattern search's menu, the way a user reaches it, which
    // must give the same fresh state as a direct call.
    clickMenu(&patternSearch, patternSearch.mpar);
    window = app->comparisonSearch();
    ASSERT_TRUE(window && window->isVisible());

    // Everything a user sets in the window: the range, the bounds, a pass, the list, its sort.
    QTest::keyClick(window->txt_Adrs[1], Qt::Key_A, Qt::ControlModifier);
    // The narrower end still takes in the page at 00504000, whose 4096 bytes hold 80.
    QTest::keyClicks(window->txt_Adrs[1], "504FFF");
    startSnapshot();
    QTest::keyClicks(window->txt_Rang[0], "100");
    QTest::keyClicks(window->txt_Rang[1], "&H80");
    click(window->btn_Search[4]);
    ASSERT_EQ(window->txt_Rang[1]->text(), "128");
    ASSERT_EQ(window->txt_Count->text(), "4096");
    // 80 is 128, the upper bound just typed, so that whole page matches, while the 40 bytes, 64,
    // lie below 100. At 4096 candidates the list asks first, hence the queued Yes.
    prompter.answers.push_back(Answer::Yes);
    click(window->btn_Disp);
    ASSERT_EQ(rowCount(), 4096);
    clickHeader(0);
    clickHeader(0);
    ASSERT_EQ(row(0).front(), "00504FFF");
    // Typed after the last pass, so no search has used it; text like this must be gone after
    // reopening too.
    QTest::keyClicks(window->txt_Rang[0], "7");

    clickMenu(window, window->Menu_Close);
    ASSERT_FALSE(window->isVisible());
    clickMenu(&patternSearch, patternSearch.mpar);
    window = app->comparisonSearch();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->txt_Adrs[0]->text(), "500000");
    EXPECT_EQ(window->txt_Adrs[1]->text(), "EFFFFF");
    EXPECT_TRUE(window->txt_Rang[0]->text().isEmpty());
    EXPECT_TRUE(window->txt_Rang[1]->text().isEmpty());
    EXPECT_TRUE(window->txt_Count->text().isEmpty());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(headers().isEmpty());
    EXPECT_TRUE(window->btn_Start->isEnabled());
    EXPECT_FALSE(window->btn_Search[4]->isEnabled());
    EXPECT_FALSE(window->txt_Rang[0]->isEnabled());
    EXPECT_FALSE(window->btn_Disp->isEnabled());
    EXPECT_EQ(window->search().SearchCount, 0);

    // The sort starts unset: a list filled now comes in address order.
    startSnapshot();
    // Two neighbouring bytes change so that the order can be seen: had the descending sort
    // survived, 00500011 would come first.
    api.poke(kPid, 0x00500010, {0x01, 0x02});
    click(window->btn_Search[0]);
    click(window->btn_Disp);
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"00500010", "01"}));
}

TEST_F(ComparisonWindowTest, AClosingRequestDuringAReadWaitsForItsEnd) {
    // Closing inside the read's yield would destroy the snapshots under the running pass.
    startSnapshot();
    // Set after the snapshot, so the request arrives inside the pass. The window notes it and
    // closes when the pass has returned, which is why the page count is 0 only afterwards.
    onYield = [&] { window->close(); };
    click(window->btn_Search[3]);
    onYield = nullptr;
    EXPECT_EQ(window->search().current().PageCount(), 0) << "closed after the pass";
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ComparisonWindowTest, AClosingRequestDuringTheFirstSnapshotWaitsForItsEnd) {
    bool visibleAfterRequest = false;
    onYield = [&] {
        window->close();
        // Each yield overwrites this, so the value checked is the one from the last yield: the
        // window has to be still open then.
        visibleAfterRequest = window->isVisible();
    };
    startSnapshot();
    onYield = nullptr;
    EXPECT_TRUE(visibleAfterRequest) << "the read was still to come";
    EXPECT_FALSE(window->isVisible()) << "closed once the snapshot was read";
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->pic_Hide->isVisible());
}

// A comparison pass that ran out of memory must leave the window as it was before the pass:
// usable (not busy, no busy panel, the normal pointer), the message shown, the candidates kept.
TEST_F(ComparisonWindowTest, APassThatRunsOutOfMemoryLeavesTheWindowUsable) {
    const QString noMemory =
        QStringLiteral("メモリが足りないため、比較できませんでした。\r候補は前回のままです。");
    struct Case {
        const char* label;
        // With 0 the shortage hits the first pass; with 1 an unchanged pass has already run and
        // left candidates that must survive.
        int passesBefore; ///< passes that succeed before memory runs out
    } cases[] = {
        {"the second snapshot cannot be made", 0},
        {"the history cannot keep the pass", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startSnapshot();
        for (int i = 0; i < c.passesBefore; ++i)
            click(window->btn_Search[3]);
        const QString countBefore = window->txt_Count->text();
        prompter.calls.clear();
        api.poke(kPid, 0x00500010, {0x41});
        {
            // The shortage lasts as long as this object, so the inner braces end it before the
            // same pass is tried again.
            const platform::LargeBufferShortage shortage(1);
            click(window->btn_Search[0]);
        }
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, noMemory);
        EXPECT_FALSE(window->busy());
        EXPECT_FALSE(window->pic_Hide->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->txt_Count->text(), countBefore);
        EXPECT_EQ(window->search().SearchCount, c.passesBefore);
        for (QPushButton* button : window->btn_Search)
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();

        // With memory back, the same pass runs on the candidates as they were.
        click(window->btn_Search[0]);
        EXPECT_EQ(window->txt_Count->text(), "1");
        EXPECT_EQ(window->search().SearchCount, c.passesBefore + 1);
        click(window->btn_Disp);
        ASSERT_EQ(rowCount(), 1);
        EXPECT_EQ(row(0).front(), "00500010");
        EXPECT_EQ(row(0).back(), "41");
        // Back to the snapshot's value, so that the next case again sees 41 as a change.
        api.poke(kPid, 0x00500010, {0x40});
    }
}

TEST_F(ComparisonWindowTest, BtnEnabledSwitchesExactlyTheTaggedControls) {
    window->Btn_Enabled(QStringLiteral("FLG1"), true);
    EXPECT_TRUE(window->btn_Search[4]->isEnabled());
    EXPECT_TRUE(window->txt_Rang[1]->isEnabled());
    EXPECT_FALSE(window->btn_Disp->isEnabled());
    // FLG is the beginning of the tags FLG0 and FLG1 but equal to neither, so this call switches
    // nothing.
    window->Btn_Enabled(QStringLiteral("FLG"), false);
    EXPECT_TRUE(window->btn_Search[4]->isEnabled()) << "the tag must match exactly";
    window->Btn_Enabled(QStringLiteral("FLG0"), false);
    EXPECT_FALSE(window->btn_Start->isEnabled());
    EXPECT_TRUE(window->txt_Adrs[0]->isEnabled());
}

TEST(ComparisonWindowLimits, ASnapshotTooLargeIsReportedAndTheWindowStaysUsable) {
    // Every address of the range committed: far more than one snapshot can hold.
    class HugeTarget : public platform::FakeProcessApi {
    public:
        bool queryRegion(platform::Handle, platform::RemoteAddress address,
                         platform::RegionInfo& region) override {
            // Two regions without a gap, 1 GiB from 0 and 2 GiB from 40000000, cover the default
            // range 00400000 to 7FFFFFFF, which applies here as no base is set.
            const std::uint64_t base = address < 0x40000000 ? 0 : 0x40000000;
            const std::uint64_t size = base == 0 ? 0x40000000 : 0x80000000;
            region = {base,
                      base,
                      platform::protect::ReadWrite,
                      size,
                      platform::RegionState::Commit,
                      platform::protect::ReadWrite,
                      platform::memtype::Private};
            return true;
        }
    } target;
    RecordingPrompter prompter;
    Application app(target, prompter, [] {});
    target.addProcess(1, "huge.exe");
    ASSERT_TRUE(app.model.attach(1));
    frm_PAR& window = app.showComparisonSearch();
    QTest::mouseClick(window.btn_Start, Qt::LeftButton);
    // The question is the first call and the message about the size the second.
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[1].text,
              QStringLiteral("検索範囲のメモリが大きすぎます。\r検索範囲を狭めて下さい。"));
    EXPECT_FALSE(window.pic_Hide->isVisible());
    EXPECT_FALSE(window.busy());
    // Start stays usable so that the user can narrow the range and try again, while the pass
    // buttons stay off because there is no snapshot to compare with.
    EXPECT_TRUE(window.btn_Start->isEnabled());
    EXPECT_FALSE(window.btn_Search[0]->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace tobimaru::ui::testing
