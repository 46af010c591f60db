// The contract suite against the Linux backend, with the stand-in emulator as the target.

#include "platform/linux/linux_process_api.h"
#include "standin_target.h"

#include <fstream>

namespace tobimaru::test {
namespace {

/// Process ids stay below pid_max.
platform::ProcessId pidMax() {
    std::ifstream file("/proc/sys/kernel/pid_max");
    platform::ProcessId pidMax = 0x7FFFFFFF;
    file >> pidMax;
    return pidMax;
}

std::unique_ptr<ContractTarget> makeLinuxTarget() {
    return std::make_unique<StandInTarget>(std::make_unique<platform::LinuxProcessApi>(), pidMax());
}

INSTANTIATE_TEST_SUITE_P(Linux, ProcessApiContract, ::testing::Values(&makeLinuxTarget),
                         [](const auto&) { return std::string("standin"); });

} // namespace
} // namespace tobimaru::test
