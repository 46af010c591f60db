/*
 * Holds implementations of the process API to one contract by running the same tests against
 * whichever backend the test parameter builds. SetUp makes a target process and borrows its API,
 * open() stores a handle to it in the fixture, and TearDown closes that handle unless it is 0. The
 * memory tests lean on the target's layout: a read-write, a no-access and a read-only block that
 * follow one another without holes, plus a free gap. Backends that cannot provide a target, or
 * cannot force a certain failure, skip the tests concerned.
 */
#include "process_api_contract.h"

#include "process/process_snapshot.h"

#include <array>
#include <cstring>
#include <vector>

namespace tobimaru::test {

using platform::Handle;
using platform::ProcessEntry;
using platform::RegionInfo;
using platform::RegionState;

namespace {

/// Whether a fresh snapshot lists `pid`, and under which image name.
bool findInSnapshot(platform::ProcessApi& api, platform::ProcessId pid, std::string& name) {
    bool found = false;
    // Returning true goes on to the next entry, false ends the walk at the match. `name` is
    // written only then, so callers look at it only after a true result.
    const SnapshotWalk walk = walkProcessSnapshot(api, [&](const ProcessEntry& entry) {
        if (entry.processId != pid)
            return true;
        found = true;
        name = entry.exeFile.data(); // up to the NUL
        return false;
    });
    EXPECT_TRUE(walk.taken);
    EXPECT_TRUE(walk.closed);
    return found;
}

} // namespace

// A target that cannot be made here skips the test instead of failing it. The skip returns before
// `api` is set, so `api` may be used only after a SetUp that got through.
void ProcessApiContract::SetUp() {
    try {
        target = GetParam()();
    } catch (const TargetUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    api = &target->api();
}

// Runs after a skipped SetUp too, when `api` is not set; the check for 0 is what keeps it from
// being used.
void ProcessApiContract::TearDown() {
    if (handle != 0)
        api->closeHandle(handle);
}

// Call this once per test: a second call would overwrite the stored handle, and TearDown closes
// just the one it finds there.
Handle ProcessApiContract::open() {
    handle = api->openProcess(platform::kProcessAllAccess, false, target->pid());
    EXPECT_NE(handle, 0);
    return handle;
}

TEST_P(ProcessApiContract, SnapshotListsTheTargetUnderItsImageName) {
    std::string name;
    ASSERT_TRUE(findInSnapshot(*api, target->pid(), name));
    EXPECT_EQ(name, target->imageName());
}

TEST_P(ProcessApiContract, ReadsKnownBytesOfReadableBlocks) {
    open();
    struct Case {
        Block block;
        std::uint8_t (ContractTarget::*byteAt)(std::uint32_t) const;
        const char* label;
    };
    const Case cases[] = {{target->readWriteBlock(), &ContractTarget::readWriteByte, "read-write"},
                          {target->readOnlyBlock(), &ContractTarget::readOnlyByte, "read-only"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> bytes(c.block.size);
        ASSERT_EQ(api->readMemory(handle, c.block.address, bytes.data(), bytes.size()),
                  bytes.size());
        for (std::uint32_t i = 0; i < c.block.size; ++i)
            ASSERT_EQ(bytes[i], ((*target).*c.byteAt)(i)) << "offset " << i;
    }
}

TEST_P(ProcessApiContract, ReadStopsBeforeTheFirstUnreadableByte) {
    open();
    const Block readable = target->readWriteBlock();
    ASSERT_EQ(readable.end(), target->noAccessBlock().address);
    std::vector<std::uint8_t> bytes(4096, 0xEE);
    // Of the 4096 bytes asked for, 100 lie before the no-access block. The read must deliver those
    // and say 100, neither failing as a whole nor claiming more.
    const std::uint32_t start = static_cast<std::uint32_t>(readable.end() - 100);
    ASSERT_EQ(api->readMemory(handle, start, bytes.data(), bytes.size()), 100u);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], target->readWriteByte(readable.size - 100 + i)) << "byte " << i;
}

TEST_P(ProcessApiContract, ReadOfAnUnreadableFirstByteGivesZero) {
    open();
    const Block noAccess = target->noAccessBlock();
    const Block gap = target->gap();
    struct Case {
        platform::RemoteAddress address;
        const char* label;
    };
    // From the last byte of the no-access block, 63 of the 64 bytes asked for would lie in the
    // read-only block behind it. The answer is still 0: a read does not skip ahead to readable
    // bytes.
    const Case cases[] = {
        {noAccess.address, "start of the no-access block"},
        {static_cast<platform::RemoteAddress>(noAccess.end() - 1), "its last byte"},
        {gap.address, "start of a gap"},
        {static_cast<platform::RemoteAddress>(gap.end() - 1), "last byte of the gap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::array<std::uint8_t, 64> bytes{};
        EXPECT_EQ(api->readMemory(handle, c.address, bytes.data(), bytes.size()), 0u);
    }
}

// Shows the way on after such a read: ask for the region at the failing address and continue at
// its end, base plus size.
TEST_P(ProcessApiContract, ReadableBytesFollowingAnUnreadableStartAreReachedThroughTheRegion) {
    open();
    const Block noAccess = target->noAccessBlock();
    std::array<std::uint8_t, 64> bytes{};
    ASSERT_EQ(api->readMemory(handle, noAccess.address, bytes.data(), bytes.size()), 0u);
    RegionInfo region;
    ASSERT_TRUE(api->queryRegion(handle, noAccess.address, region));
    const std::uint64_t next = region.baseAddress + region.regionSize;
    ASSERT_EQ(next, target->readOnlyBlock().address);
    ASSERT_EQ(api->readMemory(handle, static_cast<platform::RemoteAddress>(next), bytes.data(),
                              bytes.size()),
              bytes.size());
    for (std::uint32_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], target->readOnlyByte(i)) << "byte " << i;
}

TEST_P(ProcessApiContract, WrittenBytesReadBack) {
    open();
    struct Case {
        Block block;
        const char* label;
    };
    const Case cases[] = {{target->readWriteBlock(), "read-write block"},
                          {target->readOnlyBlock(), "read-only block, written as a debugger does"}};
    const std::array<std::uint8_t, 5> data{0xDE, 0xAD, 0x00, 0xBE, 0xEF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::RemoteAddress at = c.block.address + 0x123;
        ASSERT_EQ(api->writeMemory(handle, at, data.data(), data.size()), data.size());
        std::array<std::uint8_t, 5> back{};
        ASSERT_EQ(api->readMemory(handle, at, back.data(), back.size()), back.size());
        EXPECT_EQ(back, data);
    }
}

// Three of the eight bytes fit before the end of the read-write block, so 3 is the answer. Unlike
// a read-only block, which the previous test writes to, a no-access block or a gap takes nothing.
TEST_P(ProcessApiContract, WriteStopsBeforeBytesWithoutAccess) {
    open();
    const std::array<std::uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
    const Block readable = target->readWriteBlock();
    EXPECT_EQ(api->writeMemory(handle, static_cast<platform::RemoteAddress>(readable.end() - 3),
                               data.data(), data.size()),
              3u);
    EXPECT_EQ(api->writeMemory(handle, target->noAccessBlock().address, data.data(), data.size()),
              0u);
    EXPECT_EQ(api->writeMemory(handle, target->gap().address, data.data(), data.size()), 0u);
}

TEST_P(ProcessApiContract, RegionQueryDescribesEachKindOfRegion) {
    open();
    struct Case {
        Block block;
        RegionState state;
        std::uint32_t protect;
        bool readable;
        const char* label;
    };
    // The gap reports no access just as the no-access block does; only the state, Free against
    // Commit, tells them apart.
    const Case cases[] = {
        {target->readWriteBlock(), RegionState::Commit, platform::protect::ReadWrite, true,
         "read-write block"},
        {target->noAccessBlock(), RegionState::Commit, platform::protect::NoAccess, false,
         "no-access block"},
        {target->readOnlyBlock(), RegionState::Commit, platform::protect::ReadOnly, true,
         "read-only block"},
        {target->gap(), RegionState::Free, platform::protect::NoAccess, false, "gap"},
    };
    for (const Case& c : cases) {
        // Ask at the first, a middle and the last byte: each gives a region that ends where the
        // block ends. Asked inside a block, Windows starts the region at the page that holds
        // the address rather than at the block's start; the program only needs the end.
        const std::uint64_t start = c.block.address;
        for (std::uint64_t at : {start, start + c.block.size / 2, c.block.end() - 1}) {
            SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(at));
            RegionInfo region;
            ASSERT_TRUE(api->queryRegion(handle, static_cast<platform::RemoteAddress>(at), region));
            if (at == start) {
                EXPECT_EQ(region.baseAddress, c.block.address);
            }
            EXPECT_GE(region.baseAddress, c.block.address);
            EXPECT_LE(region.baseAddress, at);
            EXPECT_EQ(region.baseAddress + region.regionSize, c.block.end());
            EXPECT_EQ(region.state, c.state);
            EXPECT_EQ(region.protect, c.protect);
            EXPECT_EQ(platform::isReadable(region), c.readable);
        }
    }
}

TEST_P(ProcessApiContract, RegionAtTheTopEndsAtTheEndOfTheUserSpace) {
    open();
    EXPECT_EQ(api->userSpaceEnd(0), 0u);
    const std::uint64_t end = api->userSpaceEnd(handle);
    ASSERT_GE(end, platform::kAddressSpaceEnd32);
    RegionInfo region;
    if (target->describesTheWholeSpace()) {
        // The end is exclusive: the last address inside is end - 1, and the region holding it must
        // reach the end and may not be readable.
        ASSERT_TRUE(api->queryRegion(handle, end - 1, region));
        EXPECT_FALSE(platform::isReadable(region));
        EXPECT_GE(region.baseAddress + region.regionSize, end);
    } else {
        // A 32-bit Windows program describes its space up to the highest application address,
        // and nothing above it.
        const std::uint64_t highest = api->systemInfo().maximumApplicationAddress;
        // This limit is inclusive, so the region that holds it must end above it.
        ASSERT_TRUE(api->queryRegion(handle, highest, region));
        EXPECT_GT(region.baseAddress + region.regionSize, highest);
        EXPECT_FALSE(api->queryRegion(handle, platform::kHighestAddress, region));
    }
    std::array<std::uint8_t, 32> bytes{};
    // The read starts 16 bytes before the end and would run 16 past it; as nothing is readable up
    // there, it gives 0 and not 16.
    EXPECT_EQ(api->readMemory(handle, end - 16, bytes.data(), bytes.size()), 0u);
}

TEST_P(ProcessApiContract, HandleFailsOnceTheTargetHasEnded) {
    open();
    const Block readable = target->readWriteBlock();
    std::array<std::uint8_t, 16> bytes{};
    // Shows that the handle works before the target ends, so the zeros further down can be put
    // down to its end.
    ASSERT_EQ(api->readMemory(handle, readable.address, bytes.data(), bytes.size()), bytes.size());
    const platform::ProcessId pid = target->pid();
    const std::uint64_t instance = api->instanceId(handle);
    EXPECT_NE(instance, 0u);
    const platform::Handle second = api->openProcess(platform::kProcessAllAccess, false, pid);
    ASSERT_NE(second, 0);
    EXPECT_EQ(api->instanceId(second), instance) << "two handles to one process agree";
    // This is not the fixture's handle, so TearDown would not close it.
    api->closeHandle(second);

    // From here on both ways to the process must fail: the handle already open, and a new search
    // or open by pid.
    target->endTarget();

    EXPECT_EQ(api->instanceId(handle), 0u) << "an ended process is no instance";

    EXPECT_EQ(api->readMemory(handle, readable.address, bytes.data(), bytes.size()), 0u);
    EXPECT_EQ(api->writeMemory(handle, readable.address, bytes.data(), bytes.size()), 0u);
    RegionInfo region;
    EXPECT_FALSE(api->queryRegion(handle, readable.address, region));
    std::string name;
    EXPECT_FALSE(findInSnapshot(*api, pid, name));
    EXPECT_EQ(api->openProcess(platform::kProcessAllAccess, false, pid), 0);
}

TEST_P(ProcessApiContract, ClosedHandleNoLongerWorks) {
    open();
    ASSERT_TRUE(api->closeHandle(handle));
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(api->readMemory(handle, target->readWriteBlock().address, bytes.data(), bytes.size()),
              0u);
    EXPECT_FALSE(api->closeHandle(handle));
    // Already closed, so TearDown must not try again.
    handle = 0;
}

TEST_P(ProcessApiContract, OpeningAnAbsentProcessGivesZero) {
    EXPECT_EQ(api->openProcess(platform::kProcessAllAccess, false, target->absentPid()), 0);
    EXPECT_EQ(api->openProcess(platform::kProcessAllAccess, false, 0), 0);
}

TEST_P(ProcessApiContract, SystemInfoDescribesTheApplicationRange) {
    const platform::SystemInfo info = api->systemInfo();
    // Checked first because 0 would pass the power-of-two test below. That test clears the lowest
    // set bit: for 4096, 0x1000 & 0x0FFF gives 0, while 0x1800 & 0x17FF would leave 0x1000.
    EXPECT_NE(info.pageSize, 0u);
    EXPECT_EQ(info.pageSize & (info.pageSize - 1), 0u) << "page size is a power of two";
    EXPECT_EQ(info.minimumApplicationAddress, 0x00010000u);
    EXPECT_GT(info.maximumApplicationAddress, info.minimumApplicationAddress);
    EXPECT_GE(info.numberOfProcessors, 1u);
}

// The target's switch answers false when its backend has no way to force the failure; that skips
// the test, as in the two that follow.
TEST_P(ProcessApiContract, FailingSnapshotGivesTheInvalidHandle) {
    if (!target->makeSnapshotFail())
        GTEST_SKIP() << "this backend cannot be made to fail a snapshot";
    EXPECT_EQ(api->createProcessSnapshot(), platform::kInvalidSnapshot);
}

TEST_P(ProcessApiContract, FailingSnapshotCloseIsReported) {
    if (!target->makeSnapshotCloseFail())
        GTEST_SKIP() << "this backend cannot be made to fail closing a snapshot";
    // Creating the snapshot must still work, so that the close is the only step that fails.
    const platform::SnapshotHandle snapshot = api->createProcessSnapshot();
    ASSERT_NE(snapshot, platform::kInvalidSnapshot);
    EXPECT_FALSE(api->closeSnapshot(snapshot));
}

TEST_P(ProcessApiContract, WriteReportingZeroBytesIsPassedOn) {
    if (!target->makeWritesReportZero())
        GTEST_SKIP() << "this backend cannot be made to report writes of 0 bytes";
    open();
    const std::uint8_t byte = 0x5A;
    // The address is writable, as earlier tests show, so the 0 comes from the forced result, and
    // the API must not turn it into a success.
    EXPECT_EQ(api->writeMemory(handle, target->readWriteBlock().address, &byte, 1), 0u);
}

} // namespace tobimaru::test
