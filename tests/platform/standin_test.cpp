// The stand-in emulator, seen from outside through the Linux backend: the kernel table lies
// exactly where each option puts it and nowhere else, the game runs, and the stand-in ends with
// its parent.

#include "platform/linux/linux_process_api.h"
#include "standin.h"
#include "standin_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tobimaru::test {
namespace {

using platform::RemoteAddress;

struct ScanResult {
    std::set<std::uint64_t> first;  // addresses of the first signature
    std::set<std::uint64_t> second; // addresses of the second
    std::uint64_t readableBytes = 0;
};

/// Reads every readable byte of the target's space region by region, in 64 KiB chunks that overlap
/// by the longest signature, and notes where the signatures occur.
ScanResult scanWholeSpace(platform::ProcessApi& api, platform::Handle handle) {
    constexpr std::size_t kChunk = 0x10000;
    constexpr std::size_t kOverlap = sizeof standin::kFirstSignature - 1;
    ScanResult result;
    std::vector<std::uint8_t> buffer(kChunk);
    auto find = [&](const std::uint8_t* pattern, std::size_t length, std::uint64_t base,
                    std::size_t count, std::set<std::uint64_t>& out) {
        for (auto at = buffer.begin();
             (at = std::search(at, buffer.begin() + count, pattern, pattern + length)) !=
             buffer.begin() + count;
             ++at)
            out.insert(base + (at - buffer.begin()));
    };
    std::uint64_t address = 0;
    const std::uint64_t spaceEnd = api.userSpaceEnd(handle);
    while (address < spaceEnd) {
        platform::RegionInfo region;
        if (!api.queryRegion(handle, static_cast<RemoteAddress>(address), region)) {
            ADD_FAILURE() << "region query failed at " << address;
            break;
        }
        const std::uint64_t end = region.baseAddress + region.regionSize;
        if (platform::isReadable(region)) {
            for (std::uint64_t at = address; at < end;) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
                const std::size_t got =
                    api.readMemory(handle, static_cast<RemoteAddress>(at), buffer.data(), want);
                EXPECT_EQ(got, want) << "short read in a readable region at " << at;
                find(standin::kFirstSignature, sizeof standin::kFirstSignature, at, got,
                     result.first);
                find(standin::kSecondSignature, sizeof standin::kSecondSignature, at, got,
                     result.second);
                if (got < want || at + got >= end) {
                    result.readableBytes += at + got - address;
                    break;
                }
                at += got - kOverlap;
            }
        }
        if (end <= address)
            break;
        address = end;
    }
    return result;
}

TEST(StandIn, KernelTableLiesWhereTheOptionsPutItAndNowhereElse) {
    struct Case {
        std::vector<std::string> options;
        bool first;  // the table holds the first signature
        bool second; // the table holds the second signature
        int copies;
        std::uint64_t extraBytes;
        const char* label;
    };
    const Case cases[] = {
        {{}, false, true, 1, 0, "BIOS layout by default"},
        {{"--kernel=alt"}, true, false, 1, 0, "other layout"},
        {{"--kernel=none", "--extra-mib=8"}, false, false, 1, 8u << 20, "no table, extra memory"},
        {{"--kernel=bios", "--copies=2"}, false, true, 2, 0, "two console RAMs"},
    };
    std::uint64_t baseReadable = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandIn standIn(StandIn::Image::Tnkxfs, c.options);
        platform::LinuxProcessApi api;
        const platform::Handle handle =
            api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
        ASSERT_NE(handle, 0);
        const ScanResult found = scanWholeSpace(api, handle);

        std::set<std::uint64_t> tables{std::uint64_t{standIn.ram()} + standin::kTableOffset};
        if (c.copies == 2) {
            ASSERT_EQ(found.second.size(), 2u);
            const std::uint64_t other = *found.second.rbegin();
            EXPECT_GT(other, *found.second.begin());
            EXPECT_LT(other, 0x80000000ULL);
            tables.insert(other);
        }
        EXPECT_EQ(found.first, c.first ? tables : std::set<std::uint64_t>{});
        EXPECT_EQ(found.second, c.second ? tables : std::set<std::uint64_t>{});
        if (c.options.empty()) {
            baseReadable = found.readableBytes;
        } else if (c.extraBytes > 0) {
            EXPECT_GE(found.readableBytes, baseReadable + c.extraBytes);
        }
        api.closeHandle(handle);
    }
}

TEST(StandIn, GameValuesStartKnownAndChangeOnTheTick) {
    StandIn standIn(StandIn::Image::Tnkxfs, {"--tick-ms=5"});
    platform::LinuxProcessApi api;
    const platform::Handle handle =
        api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
    ASSERT_NE(handle, 0);

    std::array<std::uint8_t, sizeof standin::kPlayerName + 1> name{};
    ASSERT_EQ(
        api.readMemory(handle, standIn.ram() + standin::kNameOffset, name.data(), name.size()),
        name.size());
    EXPECT_TRUE(
        std::equal(std::begin(standin::kPlayerName), std::end(standin::kPlayerName), name.begin()));
    EXPECT_EQ(name.back(), 0);

    // Hold the hit points at a value the game would never reach by itself, then watch it count
    // down from there: the game carries on from what was written.
    const RemoteAddress hp = standIn.ram() + standin::kHitPointsOffset;
    const std::uint16_t planted = 30000;
    ASSERT_EQ(api.writeMemory(handle, hp, &planted, sizeof planted), sizeof planted);
    std::uint16_t value = planted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (value >= planted && std::chrono::steady_clock::now() < deadline)
        ASSERT_EQ(api.readMemory(handle, hp, &value, sizeof value), sizeof value);
    EXPECT_LT(value, planted);
    EXPECT_GT(value, planted - 1000);
    api.closeHandle(handle);
}

TEST(StandIn, EndsWithItsParent) {
    int pidPipe[2], goPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    ASSERT_EQ(::pipe(goPipe), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // The stand-in's parent: start it, report its pid, and on the word end without
        // stopping it.
        ::close(pidPipe[0]);
        ::close(goPipe[1]);
        try {
            auto* standIn = new StandIn();
            const std::uint32_t pid = standIn->pid();
            [[maybe_unused]] ssize_t n = ::write(pidPipe[1], &pid, sizeof pid);
            char go;
            n = ::read(goPipe[0], &go, 1);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(goPipe[0]);
    std::uint32_t standInPid = 0;
    const ssize_t got = ::read(pidPipe[0], &standInPid, sizeof standInPid);
    ::close(pidPipe[0]);
    // Watch the stand-in from before its parent ends, so its pid cannot have been reused.
    const int pidFd =
        got == sizeof standInPid ? static_cast<int>(::syscall(SYS_pidfd_open, standInPid, 0)) : -1;
    const int watchError = errno;
    ::close(goPipe[1]);
    ::waitpid(parent, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof standInPid)) << "the stand-in did not start";
    if (pidFd < 0 && watchError == ENOSYS)
        GTEST_SKIP() << "pidfd_open is not available to watch the stand-in";
    ASSERT_GE(pidFd, 0) << std::strerror(watchError);
    pollfd ended{pidFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the stand-in outlived its parent";
    ::close(pidFd);
}

} // namespace
} // namespace tobimaru::test
