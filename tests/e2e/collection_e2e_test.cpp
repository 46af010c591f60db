// The sample code collection against the stand-in: opened through the main window's menu, a
// section added to the code list and written; the automatic update keeps writing while the
// browser is open.

#include "standin_forms.h"
#include "ui/FrmIni.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

namespace tobimaru::e2e {
namespace {

using ui::FrmIni;

class CollectionE2E : public StandInFormsTest {
protected:
    void SetUp() override {
        window = attach(StandIn::Image::Bleem);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)));
        // The collection the build installs beside the program.
        window->collectionFolders = {QStringLiteral(TOBIMARU_SAMPLE_COLLECTION), {}, {}};
    }

    /// Clicks the menu "ファイル" and then the item "Tobimarucode集", as the user does; returns the
    /// browser that opened.
    FrmIni* openBrowserThroughMenu() {
        QMenuBar* bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(window->Menu_Dump->menuAction()).center());
        if (!window->Menu_Dump->isVisible()) {
            ADD_FAILURE() << "the menu did not open";
            return nullptr;
        }
        QTest::mouseClick(window->Menu_Dump, Qt::LeftButton, {},
                          window->Menu_Dump->actionGeometry(window->m5).center());
        auto* browser = qobject_cast<FrmIni*>(QApplication::activeModalWidget());
        if (!browser)
            ADD_FAILURE() << "no browser opened";
        return browser;
    }
    static void click(QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.front()).center());
    }
    /// Chooses a file and a section and presses "追加".
    void addSection(FrmIni* browser, const QString& file, const QString& section) {
        click(browser->File1, file);
        click(browser->List3, section);
        QTest::mouseClick(browser->Command2, Qt::LeftButton);
    }
    std::uint32_t read32(std::uint32_t offset) {
        const std::vector<std::uint8_t> b = read(at(offset), 4);
        EXPECT_EQ(b.size(), 4u);
        return b.size() == 4
                   ? std::uint32_t{b[0]} | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24
                   : 0;
    }

    fm_Search2* window = nullptr;
};

TEST_F(CollectionE2E, SectionFromTheSampleCollectionChangesTheGame) {
    FrmIni* browser = openBrowserThroughMenu();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(prompter.calls.empty()) << "the sample collection is installed";
    addSection(browser, QStringLiteral("StandIn"), QStringLiteral("[お金 最大]"));
    EXPECT_EQ(browser->List1->count(), 4) << "two comments and two codes shown";
    QTest::mouseClick(browser->Command1, Qt::LeftButton);
    EXPECT_FALSE(browser->isVisible());
    ASSERT_EQ(window->List1->count(), 2);
    EXPECT_EQ(window->List1->item(0)->text(), "800C0104 967F");

    ASSERT_LT(read32(standin::kMoneyOffset), standin::kMoneyStart + 1);
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    // 9999999, less 7 for each game tick since the write.
    const std::uint32_t money = read32(standin::kMoneyOffset);
    EXPECT_LE(money, 9999999u);
    EXPECT_GE(money, 9999999u - 7 * 20) << "money " << money;
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(CollectionE2E, AutomaticUpdateKeepsWritingWhileTheBrowserIsOpen) {
    FrmIni* browser = openBrowserThroughMenu();
    ASSERT_NE(browser, nullptr);
    addSection(browser, QStringLiteral("StandIn"), QStringLiteral("[HP 無限]"));
    QTest::mouseClick(browser->Command1, Qt::LeftButton);
    ASSERT_EQ(window->List1->count(), 1);
    ASSERT_EQ(window->List1->item(0)->text(), "800C0100 03E7");
    window->List1->item(0)->setSelected(true);
    QTest::mouseClick(window->Command[1], Qt::LeftButton);
    ASSERT_EQ(window->List4->count(), 1);
    QTest::mouseClick(window->Check1, Qt::LeftButton);
    ASSERT_TRUE(window->Check1->isChecked());

    // The user opens the browser again while the automatic update runs: the click arrives inside
    // one of the tick's yields, as it mostly does while the update writes.
    api.watch(at(standin::kHitPointsOffset), at(standin::kTimerOffset));
    FrmIni* reopened = nullptr;
    bool insideTick = false;
    // A browser that ran its own loop inside the tick would hold the test here: close it after a
    // while, so that the test fails instead of hanging.
    QObject scope;
    QTimer::singleShot(5000, &scope, [] {
        if (auto* stuck = qobject_cast<FrmIni*>(QApplication::activeModalWidget()))
            stuck->close();
    });
    app->pump.setProcessEvents([&] {
        if (!reopened && !insideTick) {
            insideTick = true;
            reopened = openBrowserThroughMenu();
        }
        QCoreApplication::processEvents();
    });
    for (int i = 0; i < 200 && !reopened; ++i)
        runEventLoop(5);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->isVisible());

    // A game tick later the code was written since the browser opened ...
    api.watch(at(standin::kHitPointsOffset), at(standin::kTimerOffset));
    std::vector<std::uint16_t> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { samples.push_back(read16(standin::kHitPointsOffset)); });
    sampler.start(5);
    const std::uint16_t timerAtStart = read16(standin::kTimerOffset);
    click(reopened->File1, QStringLiteral("StandIn"));
    runEventLoop(1000);
    sampler.stop();
    EXPECT_TRUE(reopened->isVisible());

    // ... and still is at the end: the last write lies a few game ticks back at most (a loaded
    // machine may delay the event loop), and the hit points hold 999 less the ticks since.
    ASSERT_TRUE(api.timerBeforeLastWrite) << "nothing written while the browser was open";
    const int ticks = ticksBetween(*api.timerBeforeLastWrite, read16(standin::kTimerOffset));
    EXPECT_LE(ticks, 5) << "game ticks since the last write";
    const std::uint16_t hitPoints = read16(standin::kHitPointsOffset);
    EXPECT_TRUE(hitPoints <= standin::kHitPointsMax && standin::kHitPointsMax - hitPoints <= ticks)
        << "hit points " << hitPoints;
    EXPECT_GT(std::count(samples.begin(), samples.end(), standin::kHitPointsMax), 0);
    // The game kept lowering them meanwhile (a quick enough update may leave no sample below 999,
    // so the game's own count-down tells).
    EXPECT_GE(ticksBetween(timerAtStart, read16(standin::kTimerOffset)), 3)
        << "the game kept running";
    reopened->close();
}

} // namespace
} // namespace tobimaru::e2e
