// The automatic and fast update driven through real mouse clicks on their check boxes, against
// the stand-in, whose game takes a hit point per tick: after every change of mode the lists are
// enabled as the mode says and the hit points are held (or, idle, no longer written). Each chain
// runs twice: with the clicks handled between ticks, and with the clicks handled inside a
// Timer1 tick's yield (inside the fast loop's yield where Timer1 is stopped), where a user's
// click usually lands.

#include "../ui/form_input.h"
#include "standin_forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <utility>

namespace tobimaru::e2e {
namespace {

enum class Mode { Idle, Automatic, Fast, AfterFast };
enum class Delivery { BetweenTicks, InsideTick };

using ui::testing::clickBox;

QString codeLine(std::uint32_t offset, const char* value) {
    return QString::asprintf("80%06X %s", offset, value);
}

class UpdateModesE2E : public StandInFormsTest {
protected:
    static constexpr std::uint16_t kCheat = 0x0123;
    static constexpr int kSettleMs = 100; // after a click, before the state is checked
    static constexpr int kHoldMs = 400;   // the hit points are watched this long (8 game ticks)

    struct Transition {
        const char* label;
        QCheckBox* fm_Search2::*box;
        Mode to;
    };

    /// Attaches, makes the hit points an automatic code and tells the game to count the ticks
    /// at which they hold the cheat value.
    void prepare() {
        window = attach();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)));
        window->engine().appendLine(CodeList::Normal, codeLine(standin::kHitPointsOffset, "0123"));
        window->List1->item(0)->setSelected(true);
        QTest::mouseClick(window->Command[1], Qt::LeftButton);
        ASSERT_EQ(window->List4->count(), 1);
        write(at(standin::kWatchedValueOffset), {kCheat & 0xFF, kCheat >> 8});
    }

    std::uint32_t read32(std::uint32_t offset) {
        const std::vector<std::uint8_t> b = read(at(offset), 4);
        return b.size() == 4 ? std::uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) : 0;
    }

    /// Clicks the box the way `delivery` says and carries on with `then` once the click has had
    /// kSettleMs to take effect (scheduled just before the click, since a click that starts the
    /// fast loop returns only when the loop ends).
    void deliver(Delivery delivery, QCheckBox* box, std::function<void()> then) {
        afterClick = std::move(then);
        if (delivery == Delivery::InsideTick) {
            onYield = [this, box] {
                if (!window->insideTimer1Tick() && window->Timer1->isTicking())
                    return;
                onYield = nullptr;
                clickNow(box);
            };
            return;
        }
        QTimer::singleShot(0, &scope, [this, box] { clickBetweenTicks(box); });
    }

    void clickNow(QCheckBox* box) {
        QTimer::singleShot(kSettleMs, &scope, std::exchange(afterClick, nullptr));
        clickBox(box);
    }

    /// Clicks `box` at a moment when no Timer1 tick is running. At a period of 1 ms the ticks
    /// run back to back, and a retry timer started inside a tick can lose the race to the next
    /// tick again and again on a slow build; right after a tick's handler returns is such a
    /// moment, so the click waits for that too (the retry stays for when Timer1 stops ticking).
    void clickBetweenTicks(QCheckBox* box) {
        auto clicked = std::make_shared<bool>(false);
        if (!clickUnlessInsideTick(box, clicked)) {
            clickAfterNextTick(box, clicked);
            clickSoon(box, clicked);
        }
    }

    /// True when the click is done (now or before).
    bool clickUnlessInsideTick(QCheckBox* box, const std::shared_ptr<bool>& clicked) {
        if (*clicked)
            return true;
        if (window->insideTimer1Tick())
            return false;
        *clicked = true;
        clickNow(box);
        return true;
    }

    void clickAfterNextTick(QCheckBox* box, std::shared_ptr<bool> clicked) {
        QObject::connect(
            window->Timer1, &ui::FormTimer::Timer, &scope,
            [this, box, clicked] {
                if (!clickUnlessInsideTick(box, clicked))
                    clickAfterNextTick(box, clicked);
            },
            Qt::SingleShotConnection);
    }

    void clickSoon(QCheckBox* box, std::shared_ptr<bool> clicked) {
        QTimer::singleShot(1, &scope, [this, box, clicked] {
            if (!clickUnlessInsideTick(box, clicked))
                clickSoon(box, clicked);
        });
    }

    /// The state table's row for `mode`.
    void expectControls(Mode mode) {
        const bool ticked = mode != Mode::Idle;
        EXPECT_EQ(window->Check1->isChecked(), ticked);
        EXPECT_EQ(window->Check2->isChecked(), mode == Mode::Fast);
        EXPECT_EQ(window->Check2->isEnabled(), mode == Mode::Automatic || mode == Mode::Fast);
        EXPECT_EQ(window->Timer1->isTicking(), mode != Mode::Fast);
        EXPECT_EQ(window->Timer2->isTicking(), mode == Mode::Fast);
        EXPECT_EQ(window->fastLoopRunning(), mode == Mode::Fast || mode == Mode::AfterFast);
        EXPECT_EQ(window->List[0]->count(), mode == Mode::Fast ? 1 : 0) << "the fast work list";
        for (QWidget* w :
             std::initializer_list<QWidget*>{window->List4, window->Command[0], window->Command[1]})
            EXPECT_EQ(w->isEnabled(), mode != Mode::Fast) << w->objectName().toStdString();
        if (mode == Mode::Fast || fastWasSwitchedOff) {
            EXPECT_EQ(window->Text7->isEnabled(), mode != Mode::Fast);
        }
    }

    /// Watches the game for kHoldMs: held at (nearly) every tick while a mode writes, never past
    /// the first tick while idle.
    void watchHitPoints(const char* label, Mode mode, std::function<void()> then) {
        const std::uint32_t ticks0 = read32(standin::kTickCountOffset);
        const std::uint32_t held0 = read32(standin::kHeldTicksOffset);
        QTimer::singleShot(kHoldMs, &scope, [=, this] {
            SCOPED_TRACE(label);
            const std::uint32_t ticks = read32(standin::kTickCountOffset) - ticks0;
            const std::uint32_t held = read32(standin::kHeldTicksOffset) - held0;
            EXPECT_GE(ticks, 3u) << "the game did not tick";
            if (mode == Mode::Idle) {
                EXPECT_LE(held, 1u) << "still written while idle";
                EXPECT_NE(read16(standin::kHitPointsOffset), kCheat);
            } else {
                // A lost mode holds no tick at all; a loaded machine (or a sanitizer build) may
                // let a few ticks pass between writes.
                EXPECT_GE(held * 4, ticks * 3)
                    << "hit points held at " << held << " of " << ticks << " game ticks";
            }
            then();
        });
    }

    /// Runs the chain of transitions through real clicks; returns when the last one was checked.
    void runChain(Delivery delivery, const std::vector<Transition>& chain) {
        QEventLoop loop;
        bool timedOut = false;
        std::size_t index = 0;
        std::function<void()> step;
        step = [&] {
            if (index == chain.size()) {
                loop.quit();
                return;
            }
            const Transition& t = chain[index];
            deliver(delivery, window->*t.box, [&, t] {
                SCOPED_TRACE(t.label);
                fastWasSwitchedOff = fastWasSwitchedOff || current == Mode::Fast;
                current = t.to;
                expectControls(t.to);
                watchHitPoints(t.label, t.to, [&] {
                    ++index;
                    step();
                });
            });
        };
        QTimer::singleShot(0, &scope, step);
        QTimer::singleShot(60000, &scope, [&] {
            timedOut = true; // a click never came through: closing ends any loop
            onYield = nullptr;
            window->close();
            loop.quit();
        });
        loop.exec();
        EXPECT_FALSE(timedOut) << "stopped at transition " << index;
        EXPECT_EQ(index, chain.size());
    }

    fm_Search2* window = nullptr;
    std::function<void()> afterClick; // what follows the click being delivered
    Mode current = Mode::Idle;
    bool fastWasSwitchedOff = false; // Text7 is enabled from then on
    QObject scope;                   // cancels pending single shots when the test ends
};

TEST_F(UpdateModesE2E, RealClicksWalkEveryTransitionAndTheCodeHolds) {
    const std::vector<Transition> chain = {
        {"Idle -> Automatic", &fm_Search2::Check1, Mode::Automatic},
        {"Automatic -> Fast", &fm_Search2::Check2, Mode::Fast},
        {"Fast -> Automatic after fast", &fm_Search2::Check2, Mode::AfterFast},
        {"Automatic after fast -> Idle", &fm_Search2::Check1, Mode::Idle},
        {"Idle -> Automatic, after fast", &fm_Search2::Check1, Mode::Automatic},
        {"Automatic -> Fast, again", &fm_Search2::Check2, Mode::Fast},
        {"Fast -> Idle", &fm_Search2::Check1, Mode::Idle},
        {"Idle -> Automatic, third time", &fm_Search2::Check1, Mode::Automatic},
        {"Automatic -> Idle", &fm_Search2::Check1, Mode::Idle},
        {"Idle -> Automatic, last", &fm_Search2::Check1, Mode::Automatic},
    };
    for (Delivery delivery : {Delivery::BetweenTicks, Delivery::InsideTick}) {
        SCOPED_TRACE(delivery == Delivery::InsideTick ? "clicks inside a tick"
                                                      : "clicks between ticks");
        current = Mode::Idle;
        fastWasSwitchedOff = false;
        prepare();
        if (HasFatalFailure())
            return;
        runChain(delivery, chain);
    }
}

} // namespace
} // namespace tobimaru::e2e
