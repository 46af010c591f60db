#include "ui/form_support.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace tobimaru::ui {
namespace {

TEST(ReentryGuard, RefusesARunOnlyInsideAnEarlierRunsOwnYield) {
    int yieldDepth = 0; // what the application's yield keeps
    ReentryGuard guard(yieldDepth);
    const ReentryGuard::Run outer = guard.tryRun();
    ASSERT_TRUE(outer);
    EXPECT_FALSE(guard.inOwnYield()) << "not yielding yet";

    ++yieldDepth; // the outer run yields
    EXPECT_TRUE(guard.inOwnYield());
    EXPECT_FALSE(guard.tryRun()) << "a tick inside the tick's own yield is dropped";

    ++yieldDepth; // a loop started in that yield yields in turn (the fast loop, a scan)
    {
        const ReentryGuard::Run inner = guard.tryRun();
        EXPECT_TRUE(inner) << "the loop must not starve the ticks";
        ++yieldDepth; // the inner run yields: again nothing piles up on it
        EXPECT_FALSE(guard.tryRun());
        --yieldDepth;
    }
    --yieldDepth;

    // A modal dialog opened in the outer run's yield runs an event loop: ticks run inside it.
    bool ranInDialog = false;
    QEventLoop dialog;
    QTimer::singleShot(0, &dialog, [&] {
        ranInDialog = static_cast<bool>(guard.tryRun());
        dialog.quit();
    });
    dialog.exec();
    EXPECT_TRUE(ranInDialog);
    --yieldDepth;
}

TEST(FormTimer, TicksInsideAnEventLoopThatItsOwnHandlerRuns) {
    // Guards against a tick suspended in a nested loop (a modal dialog opened from its yield)
    // stopping its own timer: Qt does not activate a timer again inside its own activation.
    FormTimer timer;
    timer.setInterval(1);
    int ticks = 0;
    int ticksInside = -1;
    QObject::connect(&timer, &FormTimer::Timer, [&] {
        if (++ticks > 1)
            return;
        QEventLoop nested;
        QTimer::singleShot(60, &nested, &QEventLoop::quit);
        nested.exec();
        ticksInside = ticks - 1;
        timer.setEnabled(false);
    });
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticksInside, 5);
}

TEST(FormTimer, AnIntervalOfZeroOrDisablingStopsTheTicks) {
    FormTimer timer;
    timer.setInterval(2);
    EXPECT_TRUE(timer.isTicking());
    timer.setInterval(0);
    EXPECT_FALSE(timer.isTicking());
    timer.setInterval(3);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.isTicking());
    int ticks = 0;
    QObject::connect(&timer, &FormTimer::Timer, [&] { ++ticks; });
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ticks, 0);
    timer.setEnabled(true);
    EXPECT_TRUE(timer.isTicking());
    EXPECT_EQ(timer.interval(), 3);
}

TEST(FormTimer, AStepDeliversATickOnlyWhileTheTimerRuns) {
    FormTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &FormTimer::Timer, [&] { ++ticks; });
    timer.tick();
    EXPECT_EQ(ticks, 0) << "no interval: stopped";
    timer.setInterval(60000);
    timer.tick();
    EXPECT_EQ(ticks, 1);
    timer.setEnabled(false);
    timer.tick();
    timer.setEnabled(true);
    timer.setInterval(0);
    timer.tick();
    EXPECT_EQ(ticks, 1);
}

} // namespace
} // namespace tobimaru::ui
