// The emulator ends while the windows work on it: the stand-in is killed at a chosen moment of
// each long piece of work (the start-up scan, the fast update loop, the dump's jog box, a
// comparison pass, a pattern scan, Code ON). Each time the work ends (or, for the update modes,
// writes nothing), the event loop keeps running, no window claims a success, and the program
// goes on: a bounded wait shows the event loop still turning after the work.

#include "../ui/form_input.h"
#include "process/process_messages.h"
#include "standin_forms.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Search.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tobimaru::e2e {
namespace {

using ui::frm_Dump;
using ui::frm_PAR;
using ui::frm_Search;

const QString kUserDefine = QStringLiteral("User Define");
const QString kRamNotFound =
    QStringLiteral("コンソールのRAMが見つかりませんでした。\r"
                   "エミュレータでゲームを始めてから「Code ON」を押すと、もう一度探します。\r"
                   "見つからないときは、ファイルメニューの「既知の値からRAM位置を指定...」で"
                   "ゲームの値から指定できます。");

class TargetDeathE2E : public StandInFormsTest {
protected:
    /// Ends the stand-in (SIGTERM, then reaped) from inside the program's yield at the
    /// `killAt`-th yield counted from now, and runs `afterKill` at the `afterKill.first`-th yield
    /// after that one (a user's click, say).
    void killAtYield(int killAt, std::function<void()> afterKill = {}, int afterKillAt = 0) {
        yields = 0;
        onYield = [this, killAt, afterKill, afterKillAt] {
            ++yields;
            if (yields == killAt) {
                killed = true;
                standIn->stop();
            }
            if (afterKill && yields == killAt + afterKillAt)
                afterKill();
        };
    }

    /// The event loop still runs: a timer posted now fires within a few seconds.
    void expectResponsive() {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        QElapsedTimer waited;
        waited.start();
        while (!fired && waited.elapsed() < 5000)
            runEventLoop(10);
        EXPECT_TRUE(fired) << "the event loop does not run";
    }

    /// No message box but those whose texts are listed.
    void expectOnlyMessages(const QStringList& allowed) {
        for (const RecordingPrompter::Call& call : prompter.calls)
            EXPECT_TRUE(allowed.contains(call.text)) << call.text.toStdString();
    }

    frm_Dump* openDump(fm_Search2& main) {
        main.m11->trigger();
        frm_Dump* window = app->dumpWindow();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        // Wide enough for 16 bytes per line, so a jump puts the address at a line's start.
        window->resize(76 * window->canvas().cellWidth() + window->pic_Tool->width(),
                       window->height());
        if (!ui::testing::chooseInDumpPicker(*window,
                                             Hex8(standIn->pid()) + QChar(':') +
                                                 StandIn::imageName(StandIn::Image::Tnkxfs)))
            return nullptr;
        return window;
    }

    int yields = 0;
    bool killed = false;
};

TEST_F(TargetDeathE2E, DuringTheStartUpScanTheWindowComesUpWithoutABase) {
    // The RAM lies above 4 GiB, beyond the stand-in's program and its extra memory, which
    // the scan reads first.
    killAtYield(1);
    fm_Search2* main = attach(StandIn::Image::Tnkxfs, {"--high", "--extra-mib=64"});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(killed);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->Text1->text(), kUserDefine) << "no base is claimed";
    EXPECT_TRUE(main->Text1->isVisible());
    EXPECT_EQ(main->lst_Adrs->count(), 0);
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, kRamNotFound);
    expectResponsive();

    // Code ON then says that no start address is given, and writes nothing.
    int writes = 0;
    api.onWrite = [&writes](platform::RemoteAddress, std::size_t) { ++writes; };
    main->engine().appendLine(CodeList::Normal, QStringLiteral("800C0000 1234"));
    QTest::mouseClick(main->Command1, Qt::LeftButton);
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[1].text, QStringLiteral("開始アドレスが指定されていません。"));
    EXPECT_EQ(writes, 0);
}

TEST_F(TargetDeathE2E, DuringTheFastUpdateNothingIsWrittenAndTheLoopEndsWhenSwitchedOff) {
    fm_Search2* main = attach();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->Text1->text(), Hex8(at(standin::kTableOffset)));
    main->engine().appendLine(CodeList::Normal,
                              QString::asprintf("80%06X 0123", standin::kHitPointsOffset));
    main->List1->item(0)->setSelected(true);
    QTest::mouseClick(main->Command[1], Qt::LeftButton);
    ui::testing::clickBox(main->Check1);
    runEventLoop(50);

    int writesAfterKill = 0;
    api.onWrite = [this, &writesAfterKill](platform::RemoteAddress, std::size_t) {
        if (killed)
            ++writesAfterKill;
    };
    // The loop runs inside the click on Check2: the stand-in ends in its 20th yield, and 30
    // yields later the user switches the automatic update off, which ends the loop.
    bool loopRanAfterKill = false;
    killAtYield(
        20,
        [this, main, &loopRanAfterKill] {
            loopRanAfterKill = main->fastLoopRunning();
            ui::testing::clickBox(main->Check1);
        },
        30);
    ui::testing::clickBox(main->Check2);
    onYield = nullptr;
    ASSERT_TRUE(killed);
    EXPECT_TRUE(loopRanAfterKill) << "the loop went on writing nothing";
    EXPECT_FALSE(main->fastLoopRunning());
    EXPECT_EQ(writesAfterKill, 0) << "no process of the name, no write";
    EXPECT_FALSE(main->Check1->isChecked());
    EXPECT_TRUE(main->isEnabled());
    expectOnlyMessages({});
    expectResponsive();
}

TEST_F(TargetDeathE2E, WhileTheJogBoxScrollsTheDumpShowsUnreadableMemory) {
    fm_Search2* main = attach();
    ASSERT_NE(main, nullptr);
    frm_Dump* window = openDump(*main);
    ASSERT_NE(window, nullptr);
    prompter.inputs.push_back(Hex8(at(standin::kNameOffset)));
    window->Menu_AdrsJump->trigger();
    ASSERT_EQ(app->dump.DumpAdrs, at(standin::kNameOffset));
    const int calls = static_cast<int>(prompter.calls.size());

    // Held near the jog box's bottom edge: the dump scrolls on; the stand-in ends in the fifth
    // step and the button is released ten steps later.
    const QPoint bottom(window->pic_Tool->width() / 2, window->pic_Tool->height() - 2);
    killAtYield(
        5, [window, bottom] { QTest::mouseRelease(window->pic_Tool, Qt::LeftButton, {}, bottom); },
        10);
    QTest::mousePress(window->pic_Tool, Qt::LeftButton, {}, bottom);
    onYield = nullptr;
    ASSERT_TRUE(killed);
    EXPECT_FALSE(window->jogRunning());
    EXPECT_NE(app->dump.DumpAdrs + app->dump.CurY * window->view().BytesPerLine + app->dump.CurX,
              at(standin::kNameOffset))
        << "the jog moved the cursor";
    window->Menu_Refresh->trigger();
    const QString line = window->view().lineText(0);
    EXPECT_TRUE(line.contains(QStringLiteral("** ** **"))) << line.toStdString();
    EXPECT_EQ(static_cast<int>(prompter.calls.size()), calls) << "reads fail silently";
    expectResponsive();
}

TEST_F(TargetDeathE2E, DuringAComparisonPassTheCandidatesAreNotNarrowedByReadsThatFailed) {
    ASSERT_NE(attach(), nullptr);
    frm_Search& search = app->showPatternSearch();
    search.mpar->trigger();
    frm_PAR* par = app->comparisonSearch();
    ASSERT_NE(par, nullptr);
    QTest::mouseClick(par->btn_Start, Qt::LeftButton);
    ASSERT_GT(par->search().current().PageCount(), 0);
    // A pass that keeps what did not change, while the stand-in runs: a count to compare with.
    QTest::mouseClick(par->btn_Search[3], Qt::LeftButton);
    const qint64 before = par->txt_Count->text().toLongLong();
    ASSERT_GT(before, 0);

    // The stand-in ends in the yield before the pass reads ("decreased": every byte that is
    // not zero would pass against bytes that could not be read).
    killAtYield(1);
    QTest::mouseClick(par->btn_Search[2], Qt::LeftButton);
    onYield = nullptr;
    ASSERT_TRUE(killed);
    EXPECT_FALSE(par->busy());
    const qint64 after = par->txt_Count->text().toLongLong();
    EXPECT_EQ(after, before) << "a pass that could not read left the candidates as they were";
    EXPECT_EQ(par->search().SearchCount, 1);
    expectOnlyMessages(
        {QStringLiteral("検索する為の初期データを読み込みます。\rよろしいですか？")});
    expectResponsive();
}

TEST_F(TargetDeathE2E, DuringAPatternScanTheScanEndsWithoutMatches) {
    ASSERT_NE(attach(), nullptr);
    frm_Search& window = app->showPatternSearch();
    // The game's name lies 0xC0110 bytes into the range: far beyond the second chunk.
    window.txt_EndAdrs->setText(QStringLiteral("7fffffff"));
    window.txt_Data->setText(QStringLiteral("82 C6 82 D1 82 DC 82 E9"));
    QTest::mouseClick(window.opt_Type[1], Qt::LeftButton);
    killAtYield(2);
    QTest::mouseClick(window.btn_Start, Qt::LeftButton);
    onYield = nullptr;
    ASSERT_TRUE(killed);
    EXPECT_FALSE(window.Searching());
    EXPECT_EQ(window.lst_Adrs->count(), 0);
    EXPECT_EQ(window.lbl_AdrsCount->text(), QStringLiteral("0"));
    EXPECT_TRUE(window.btn_Start->isEnabled());
    EXPECT_TRUE(window.lbl_Adrs->text().isEmpty());
    expectOnlyMessages({});
    expectResponsive();
}

TEST_F(TargetDeathE2E, DuringCodeOnTheRestIsPassedOverSilently) {
    fm_Search2* main = attach();
    ASSERT_NE(main, nullptr);
    for (std::uint32_t offset : {0u, 2u, 4u, 6u})
        main->engine().appendLine(
            CodeList::Normal, QString::asprintf("80%06X 1234", standin::kScratchOffset + offset));
    // The stand-in ends just before the code's second byte goes out.
    int writes = 0;
    api.onWrite = [this, &writes](platform::RemoteAddress, std::size_t) {
        if (++writes == 2)
            standIn->stop();
    };
    QTest::mouseClick(main->Command1, Qt::LeftButton);
    EXPECT_EQ(writes, 2) << "after the failed write, the pass ends: the emulator has gone";
    EXPECT_TRUE(main->isEnabled());
    expectOnlyMessages({});
    expectResponsive();
}

} // namespace
} // namespace tobimaru::e2e
