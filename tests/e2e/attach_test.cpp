// Attaching to a running emulator the way the program does: find it in a process snapshot by
// its image name, open it, and work on its console RAM through the native backend.

#include "platform/process_api.h"
#include "process/process_snapshot.h"
#include "standin.h"
#include "standin_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tobimaru::test {
namespace {

/// The pid of the first snapshot entry whose image name is `name`, or 0.
platform::ProcessId findByImageName(platform::ProcessApi& api, const std::string& name,
                                    platform::ProcessId wanted) {
    platform::ProcessId found = 0;
    const SnapshotWalk walk = walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
        if (entry.processId == wanted && name == entry.exeFile.data())
            found = entry.processId;
        return found == 0;
    });
    EXPECT_TRUE(walk.taken);
    EXPECT_TRUE(walk.closed);
    return found;
}

std::uint32_t word(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
}

TEST(Attach, ReadsAndWritesTheStandInsConsoleRamUntilItEnds) {
    StandIn standIn(StandIn::Image::Tnkxfs);
    auto api = platform::createNativeProcessApi();
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(findByImageName(*api, "TNKXFS.DAT", standIn.pid()), standIn.pid());

    const platform::Handle handle =
        api->openProcess(platform::kProcessAllAccess, false, standIn.pid());
    ASSERT_NE(handle, 0);

    // The table of tables as the console BIOS leaves it.
    std::array<std::uint8_t, 24> table{};
    const platform::RemoteAddress tableAddress = standIn.ram() + standin::kTableOffset;
    ASSERT_EQ(api->readMemory(handle, tableAddress, table.data(), table.size()), table.size());
    const std::uint32_t expected[] = {0xA000E004, 0x20, 0xA000E1EC, 4, 0xA000E1F4, 0x300};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(word(&table[4 * i]), expected[i]) << "word " << i;

    const platform::RemoteAddress scratch = standIn.ram() + standin::kScratchOffset;
    for (std::uint8_t value : {std::uint8_t{0xA5}, std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(value));
        ASSERT_EQ(api->writeMemory(handle, scratch, &value, 1), 1u);
        std::uint8_t back = ~value;
        ASSERT_EQ(api->readMemory(handle, scratch, &back, 1), 1u);
        EXPECT_EQ(back, value);
    }

    EXPECT_EQ(standIn.stop(), 0) << "the stand-in ends cleanly on SIGTERM";
    std::uint8_t byte = 0x11;
    EXPECT_EQ(api->readMemory(handle, tableAddress, table.data(), table.size()), 0u);
    EXPECT_EQ(api->writeMemory(handle, scratch, &byte, 1), 0u);
    platform::RegionInfo region;
    EXPECT_FALSE(api->queryRegion(handle, scratch, region));
    EXPECT_TRUE(api->closeHandle(handle));
}

TEST(Attach, BleemStandInShowsUnderItsImageName) {
    StandIn standIn(StandIn::Image::Bleem);
    auto api = platform::createNativeProcessApi();
    EXPECT_EQ(findByImageName(*api, "BLEEM!.EXE", standIn.pid()), standIn.pid());
}

} // namespace
} // namespace tobimaru::test
