// The contract suite against the Linux backend, with the Windows stand-in running under Wine as
// the target: the path of a Linux user whose emulator is a Windows program. Skipped, with the
// reason, where Wine or the Windows stand-in is missing.

#include "platform/linux/linux_process_api.h"
#include "standin_target.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tobimaru::test {
namespace {

platform::ProcessId pidMax() {
    std::ifstream file("/proc/sys/kernel/pid_max");
    platform::ProcessId pidMax = 0x7FFFFFFF;
    file >> pidMax;
    return pidMax;
}

/// The Windows stand-in under Wine. Wine keeps the address space a Windows program sees as free
/// reserved without access, so the gap between the read-only block and the console RAM is a
/// no-access mapping to Linux; the free range of the suite is the first one between two
/// mappings of the process's 32-bit space.
class WineTarget : public StandInTarget {
public:
    WineTarget(platform::ProcessId absentPid)
        : StandInTarget(std::make_unique<platform::LinuxProcessApi>(), absentPid,
                        StandIn::Host::Wine) {}

    Block gap() const override {
        std::ifstream maps("/proc/" + std::to_string(pid()) + "/maps");
        std::string line;
        unsigned long long previousEnd = 0;
        while (std::getline(maps, line)) {
            unsigned long long start = 0, end = 0;
            if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2 ||
                start >= platform::kAddressSpaceEnd)
                break;
            if (previousEnd != 0 && start > previousEnd)
                return {static_cast<platform::RemoteAddress>(previousEnd),
                        static_cast<std::uint32_t>(start - previousEnd)};
            previousEnd = end;
        }
        ADD_FAILURE() << "no free range between two mappings below 4 GiB";
        return {};
    }
};

std::unique_ptr<ContractTarget> makeWineTarget() {
    if (std::string reason; !StandIn::wineReady(reason))
        throw TargetUnavailable(reason);
    return std::make_unique<WineTarget>(pidMax());
}

} // namespace

TEST(LinuxToWineNames, NameThatWineCutsShowsWhole) {
    std::string reason;
    if (!StandIn::wineReady(reason))
        GTEST_SKIP() << reason;
    // A copy of the Windows stand-in under a name longer than the 15 characters of `comm`.
    const std::string longName = "TNKXFS-STANDIN-COPY.DAT";
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("tobimaru-wine-" + std::to_string(::getpid())) / longName;
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(StandIn::executable(StandIn::Image::Tnkxfs, StandIn::Host::Wine),
                               copy, std::filesystem::copy_options::overwrite_existing);
    {
        StandIn standIn(StandIn::Image::Tnkxfs, {}, std::chrono::seconds(60), StandIn::Host::Wine,
                        copy.string());
        std::ifstream comm("/proc/" + std::to_string(standIn.pid()) + "/comm");
        std::string cut;
        std::getline(comm, cut);
        EXPECT_EQ(cut, longName.substr(0, 15)) << "Wine names the process after its image, cut";

        platform::LinuxProcessApi api;
        const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
        ASSERT_NE(snapshot, platform::kInvalidSnapshot);
        platform::ProcessEntry entry;
        std::string shown;
        for (bool more = api.processFirst(snapshot, entry); more;
             more = api.processNext(snapshot, entry))
            if (entry.processId == standIn.pid())
                shown = entry.exeFile.data();
        api.closeSnapshot(snapshot);
        EXPECT_EQ(shown, longName);
    }
    std::filesystem::remove_all(copy.parent_path());
}

// The suite's tests, run once more with the Wine-hosted target.
INSTANTIATE_TEST_SUITE_P(LinuxToWine, ProcessApiContract, ::testing::Values(&makeWineTarget),
                         [](const auto&) { return std::string("wine_standin"); });

} // namespace tobimaru::test
