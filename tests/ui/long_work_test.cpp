/*
 * Checks when long work yields to the event loop, and what stopping it or closing its window does.
 * A Rig joins an event pump to one LongWork; stepsDone() runs counted steps on it, and each
 * checkpoint that yields comes back into the test through the atYield hook. With that hook a test
 * acts in the middle of a run, as a user would: it watches the yield count and calls stop(),
 * requestClose() or endThen() at a chosen step.
 */
#include "ui/long_work.h"

#include <gtest/gtest.h>

#include <thread>

namespace tobimaru::ui {
namespace {

using namespace std::chrono_literals;

/// A window's long work over a pump whose yields run what the test scripts.
struct Rig {
    // Members are built in the order they are declared, so pump has to stand before work, which is
    // constructed on it, and the count and the hook before the pump that uses them.
    explicit Rig(ClosePolicy policy, std::chrono::milliseconds interval = 0ms)
        : pump([this] {
              // Counted before the hook runs, so a count of 3 inside the hook means that the third
              // yield is in progress.
              ++yields;
              if (atYield)
                  atYield();
          }),
          work(pump, policy, interval) {}
    int yields = 0;
    std::function<void()> atYield;
    EventPump pump;
    LongWork work;
};

/// Work of `steps` steps with a checkpoint after each; returns the steps done.
int stepsDone(LongWork& work, int steps) {
    return work.run([steps](WorkPacer& pacer) {
        int done = 0;
        while (done < steps) {
            ++done;
            // The step is counted before the checkpoint that may end the work: a stop during the
            // third yield gives 3, not 2.
            if (!pacer.checkpoint())
                break;
        }
        return done;
    });
}

TEST(LongWork, YieldsByTimeNotByStep) {
    Rig everyStep(ClosePolicy::Stop, 0ms);
    EXPECT_EQ(stepsDone(everyStep.work, 10), 10);
    EXPECT_EQ(everyStep.yields, 10) << "an interval of 0 yields at every checkpoint";

    Rig paced(ClosePolicy::Stop, 5ms);
    paced.work.run([](WorkPacer& pacer) {
        for (int i = 0; i < 1000; ++i)
            pacer.checkpoint();
    });
    EXPECT_LT(paced.yields, 1000) << "quick steps share a yield";
    paced.work.run([](WorkPacer& pacer) {
        std::this_thread::sleep_for(6ms);
        pacer.checkpoint();
    });
    EXPECT_GE(paced.yields, 1) << "a step that took longer than the interval yields";
}

TEST(LongWork, StopEndsTheRunningWorkAndTheNextRunStartsAfresh) {
    Rig rig(ClosePolicy::Refuse);
    rig.atYield = [&] {
        if (rig.yields == 3)
            rig.work.stop(); // the Stop button, pressed during the third yield
    };
    EXPECT_EQ(stepsDone(rig.work, 10), 3);
    EXPECT_FALSE(rig.work.running());
    rig.atYield = nullptr;
    EXPECT_EQ(stepsDone(rig.work, 10), 10) << "a stop ends one run, not the window's work";
}

TEST(LongWork, EachClosePolicy) {
    struct Case {
        ClosePolicy policy;
        bool closesWhileRunning;
        int stepsDoneWhenClosedAtStep3;
        int closedLaterCalls;
    } cases[] = {
        {ClosePolicy::Refuse, false, 10, 0},
        {ClosePolicy::Defer, false, 10, 1},
        {ClosePolicy::Stop, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        Rig rig(c.policy);
        EXPECT_TRUE(rig.work.requestClose()) << "nothing runs: any window closes";
        // Under the Stop policy the request just made leaves the window closed, and the run below
        // would end at its first checkpoint.
        rig.work.reopen();
        int closedLater = 0;
        bool closedNow = false;
        rig.atYield = [&] {
            if (rig.yields == 3)
                closedNow = rig.work.requestClose([&] { ++closedLater; });
        };
        // Asked at step 3, Refuse and Defer still finish all 10 steps, and Defer then runs the
        // callback once. Stop agrees at once and ends after 3 steps, so its callback stays unused.
        EXPECT_EQ(stepsDone(rig.work, 10), c.stepsDoneWhenClosedAtStep3);
        EXPECT_EQ(closedNow, c.closesWhileRunning);
        EXPECT_EQ(closedLater, c.closedLaterCalls);
    }
}

TEST(LongWork, AClosedStopWindowRunsNoMoreWorkUntilReopened) {
    Rig rig(ClosePolicy::Stop);
    ASSERT_TRUE(rig.work.requestClose());
    EXPECT_TRUE(rig.work.closed());
    EXPECT_EQ(stepsDone(rig.work, 5), 1) << "the first checkpoint ends it";
    EXPECT_FALSE(rig.work.yieldNow());
    EXPECT_EQ(rig.yields, 0) << "closed work does not yield";
    rig.work.reopen();
    EXPECT_EQ(stepsDone(rig.work, 5), 5);
}

TEST(LongWork, NestedRunsShareTheStopAndTheDeferredCloseWaitsForTheOutermost) {
    Rig rig(ClosePolicy::Defer);
    int closedLater = 0;
    int innerSteps = 0;
    rig.work.run([&](WorkPacer& outer) {
        outer.checkpoint();
        // A timer tick runs inside the outer work's yield and yields in turn.
        innerSteps = stepsDone(rig.work, 2);
        EXPECT_FALSE(rig.work.requestClose([&] { ++closedLater; }));
        EXPECT_EQ(closedLater, 0) << "the inner run ended, the outer one goes on";
        outer.checkpoint();
    });
    EXPECT_EQ(innerSteps, 2);
    EXPECT_EQ(closedLater, 1);
}

TEST(LongWork, EndThenStopsAnyPolicyAndActsOnceTheWorkHasEnded) {
    Rig rig(ClosePolicy::Refuse);
    int after = 0;
    rig.work.endThen([&] { ++after; });
    EXPECT_EQ(after, 1) << "nothing ran: at once";
    rig.atYield = [&] {
        if (rig.yields == 2) {
            rig.work.endThen([&] { ++after; });
            EXPECT_EQ(after, 1) << "not while the work sits in its yield";
        }
    };
    // endThen() ends even work whose policy refuses a close: the second checkpoint returns false,
    // hence 2 steps, and the callback waits until the work has ended.
    EXPECT_EQ(stepsDone(rig.work, 10), 2);
    EXPECT_EQ(after, 2);
}

TEST(EventPump, CountsTheYieldsInProgress) {
    int seenDepth = -1;
    EventPump pump([&] {});
    // Runs inside yield(), the one place where the depth can be seen above 0.
    pump.setProcessEvents([&] { seenDepth = pump.depth(); });
    EXPECT_EQ(pump.depth(), 0);
    pump.yield();
    EXPECT_EQ(seenDepth, 1);
    EXPECT_EQ(pump.depth(), 0);
}

} // namespace
} // namespace tobimaru::ui
