// The search windows against the stand-in: the pattern search finds the game's name and a byte
// string, stops and refuses to close while it scans; the comparison search narrows the game's
// falling values to their addresses. Every step goes through clicks on the windows.
//
// The jump of a found address reaches the dump cursor through the application's
// jumpToDumpCursor; here the test takes that call itself and checks the address it is given.

#include "../ui/form_input.h"
#include "standin_forms.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Search.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace tobimaru::e2e {
namespace {

using ui::frm_PAR;
using ui::frm_Search;

class SearchE2E : public StandInFormsTest {
protected:
    void SetUp() override {
        ASSERT_NE(attach(StandIn::Image::Tnkxfs, {"--tick-ms=200"}), nullptr);
        app->jumpToDumpCursor = [this](WideAdrs address) { jumps.push_back(address); };
        window = &app->showPatternSearch();
        ASSERT_EQ(window->txt_StartAdrs->text(), QString::number(standIn->ram(), 16).toUpper());
    }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void search(const QString& data, bool text) {
        window->txt_Data->clear();
        // Japanese text arrives as an input method's commit, as it does from a user's IME.
        QInputMethodEvent typed;
        typed.setCommitString(data);
        QCoreApplication::sendEvent(window->txt_Data, &typed);
        ASSERT_EQ(window->txt_Data->text(), data);
        click(text ? window->opt_Type[0] : window->opt_Type[1]);
        click(window->btn_Start);
    }
    QStringList lines() { return ui::testing::lines(window->lst_Adrs); }
    std::uint32_t ticks() {
        const std::vector<std::uint8_t> b = read(at(standin::kTickCountOffset), 4);
        return b.size() == 4
                   ? static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24)
                   : 0;
    }
    /// Runs the event loop until the game has ticked (and returns at once after that tick).
    void waitForTick() {
        const std::uint32_t before = ticks();
        for (int i = 0; i < 400 && ticks() == before; ++i)
            runEventLoop(2);
        ASSERT_NE(ticks(), before) << "the game did not tick";
    }

    frm_Search* window = nullptr;
    std::vector<WideAdrs> jumps;
};

TEST_F(SearchE2E, FindsThePlayerNameAsTextAndAByteStringAsHexAndJumps) {
    // The window's range without a base covers the whole space of the 64-bit stand-in, where
    // the name also lies in the program's own data; the classic range holds the RAM alone.
    window->txt_EndAdrs->setText(QStringLiteral("7fffffff"));
    search(QStringLiteral("とびまる"), true);
    const QString name = Hex8(at(standin::kNameOffset));
    EXPECT_EQ(lines(), QStringList{name});
    EXPECT_EQ(window->lbl_AdrsCount->text(), "1");
    EXPECT_TRUE(prompter.calls.empty());

    const std::vector<std::uint8_t> bytes = {0x5A, 0xA5, 0xC3, 0x3C, 0x11, 0x22, 0x33, 0x44};
    write(at(standin::kScratchOffset + 0x1234), bytes);
    search(QStringLiteral("5a a5 c3 3c 11223344"), false);
    const QString scratch = Hex8(at(standin::kScratchOffset + 0x1234));
    EXPECT_EQ(lines(), QStringList{scratch});

    // A double click on the found line passes its address on to the dump cursor.
    QListWidget* list = window->lst_Adrs;
    const QPoint onLine = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onLine);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onLine);
    EXPECT_EQ(jumps,
              std::vector<WideAdrs>{static_cast<WideAdrs>(at(standin::kScratchOffset + 0x1234))});
}

TEST_F(SearchE2E, StopEndsTheScanAfterTheCurrentChunkAndClosingIsRefusedMeanwhile) {
    // The name twice: at its place and 1 MiB further on, far beyond the first chunk.
    write(at(standin::kScratchOffset),
          {std::begin(standin::kPlayerName), std::end(standin::kPlayerName)});
    window->txt_StartAdrs->setText(Hex8(at(standin::kNameOffset) - 0x100));
    window->txt_EndAdrs->setText(QStringLiteral("7fffffff"));
    search(QStringLiteral("とびまる"), true);
    ASSERT_EQ(lines().size(), 2) << "without a stop the scan finds both";

    // Stop and a close request arrive during the first chunk's yield.
    QTimer::singleShot(0, window, [this] {
        window->close();
        QTest::mouseClick(window->btn_Stop, Qt::LeftButton);
    });
    search(QStringLiteral("とびまる"), true);
    EXPECT_EQ(lines(), QStringList{Hex8(at(standin::kNameOffset))});
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, "検索を中止して下さい。");
    EXPECT_EQ(prompter.calls[0].title, "検索");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->btn_Start->isEnabled());
    EXPECT_TRUE(window->lbl_Adrs->text().isEmpty());

    // After the scan the window closes.
    window->Menu_Close->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SearchE2E, ComparisonSearchNarrowsTheFallingHitPointsAndTimer) {
    window->mpar->trigger();
    frm_PAR* par = app->comparisonSearch();
    ASSERT_NE(par, nullptr);
    ASSERT_TRUE(par->isVisible());
    ASSERT_EQ(par->txt_Adrs[0]->text(), QString::number(standIn->ram(), 16).toUpper());

    waitForTick();
    click(par->btn_Start);
    ASSERT_EQ(prompter.calls.size(), 1u) << "the question before the snapshot";
    ASSERT_GT(par->search().current().PageCount(), 0);
    QStringList counts;
    for (int round = 0; round < 3; ++round) {
        waitForTick();
        click(par->btn_Search[2]); // 値が減ったメモリ
        counts << par->txt_Count->text();
        click(par->btn_Search[3]); // 値が変わっていないメモリ, before the next tick
        counts << par->txt_Count->text();
    }
    SCOPED_TRACE(counts.join(QChar(' ')).toStdString());
    const qint64 left = par->txt_Count->text().toLongLong();
    EXPECT_GE(left, 1);
    EXPECT_LE(left, 6) << "the hit points, timer and money bytes that fall";

    click(par->btn_Disp);
    const QAbstractItemModel* list = par->lsv_Adrs->model();
    ASSERT_EQ(list->rowCount(), left);
    EXPECT_EQ(list->columnCount(), 7);
    const auto text = [list](int row, int column) {
        return list->index(row, column).data().toString();
    };
    QStringList addresses;
    for (int i = 0; i < list->rowCount(); ++i)
        addresses << text(i, 0);
    // A value whose low byte wrapped during the run drops out; both cannot.
    const QString hitPoints = Hex8(at(standin::kHitPointsOffset));
    const QString timer = Hex8(at(standin::kTimerOffset));
    EXPECT_TRUE(addresses.contains(hitPoints) || addresses.contains(timer))
        << addresses.join(QChar(' ')).toStdString();
    for (const QString& address : addresses) {
        const std::uint32_t offset = address.toUInt(nullptr, 16) - standIn->ram();
        EXPECT_TRUE(offset >= standin::kHitPointsOffset && offset < standin::kTimerOffset + 2)
            << address.toStdString() << " is not a game value";
    }
    // Each row shows a byte per pass that falls from pass to pass of the decreasing kind.
    const int row = addresses.indexOf(addresses.contains(hitPoints) ? hitPoints : timer);
    for (int pass = 1; pass + 2 <= 6; pass += 2)
        EXPECT_GT(text(row, pass).toUInt(nullptr, 16), text(row, pass + 2).toUInt(nullptr, 16))
            << "pass " << pass;
    for (int pass = 1; pass < 6; pass += 2)
        EXPECT_EQ(text(row, pass), text(row, pass + 1)) << "unchanged after pass " << pass;
}

} // namespace
} // namespace tobimaru::e2e
