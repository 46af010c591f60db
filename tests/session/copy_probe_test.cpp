/*
 * Checks the functions that targetCopyProbe binds to one open process: a wait, a read and a test
 * for writable memory. The wait is driven by a counting pacer that can end the work at a chosen
 * checkpoint, and the end comes back through the ended flag that the caller passes in. Reads and
 * the writable test run against regions with different protection and fill bytes.
 */
#include "fake/fake_process_api.h"
#include "session/copy_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;
namespace protect = platform::protect;

constexpr platform::ProcessId kPid = 0x4D2;

/// Ends the work at a chosen checkpoint (0: never) and counts them.
class EndingPacer : public WorkPacer {
public:
    explicit EndingPacer(int endAt) : endAt_(endAt) {}
    // Counted before the comparison, so the first checkpoint is 1 and an endAt of 0 is not met.
    bool checkpoint() override { return ++calls != endAt_; }
    int calls = 0;

private:
    int endAt_;
};

TEST(TargetCopyProbe, TheWaitLetsTheWindowRunInStepsAndReportsItsEnd) {
    struct Case {
        const char* label;
        int endAt;
        bool endedBefore;
        bool ended;
        int calls; // exact count, or 0: several
    } cases[] = {
        {"runs to its end in several steps", 0, false, false, 0},
        {"ended at the first step", 1, false, true, 1},
        {"ended at the second step", 2, false, true, 2},
        {"the work had ended already", 0, true, true, 0},
    };
    FakeProcessApi api;
    api.addProcess(kPid, "EMULATOR.EXE");
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EndingPacer pacer(c.endAt);
        // Goes in as the state before the wait and comes out as the state after it.
        bool ended = c.endedBefore;
        targetCopyProbe(api, handle, pacer, ended).wait();
        EXPECT_EQ(ended, c.ended);
        if (c.endedBefore)
            EXPECT_EQ(pacer.calls, 0) << "no step once the work has ended";
        else if (c.calls != 0)
            EXPECT_EQ(pacer.calls, c.calls) << "the wait returns at the checkpoint that ends it";
        else
            EXPECT_GE(pacer.calls, 2) << "a checkpoint after each of several steps";
    }
    api.closeHandle(handle);
}

TEST(TargetCopyProbe, ReadsAndTellsWritableMemoryOfItsTarget) {
    FakeProcessApi api;
    api.addProcess(kPid, "EMULATOR.EXE");
    api.addRegion(kPid, 0x20000000, 0x1000, protect::ReadWrite, platform::RegionState::Commit,
                  0x11);
    // Starts where the first region ends, so one read can cross from writable to read-only memory.
    api.addRegion(kPid, 0x20001000, 0x1000, protect::ReadOnly, platform::RegionState::Commit, 0x22);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    EndingPacer pacer(0);
    bool ended = false;
    const LiveCopyProbe probe = targetCopyProbe(api, handle, pacer, ended);
    EXPECT_TRUE(probe.writable(0x20000800));
    EXPECT_FALSE(probe.writable(0x20001000));
    EXPECT_FALSE(probe.writable(0x30000000)) << "nothing mapped";
    // From 0x20000800 these bytes end exactly at 0x20002000, the end of the second region: 0x800
    // bytes of 0x11, then 0x1000 of 0x22. Started at 0x20001800, the same read has only 0x800
    // bytes left.
    std::vector<std::uint8_t> bytes(0x1800);
    EXPECT_EQ(probe.read(0x20000800, bytes), 0x1800u);
    EXPECT_EQ(bytes.front(), 0x11);
    EXPECT_EQ(bytes.back(), 0x22);
    EXPECT_EQ(probe.read(0x20001800, bytes), 0x800u) << "up to the first unreadable byte";
    api.closeHandle(handle);
}

} // namespace
} // namespace tobimaru
