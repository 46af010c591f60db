// The contract suite against the Windows backend, with the Windows stand-in emulator as the
// target (run under Wine by CTest on Linux).

#include "platform/windows/windows_process_api.h"
#include "standin_target.h"

namespace tobimaru::test {
namespace {

std::unique_ptr<ContractTarget> makeWindowsTarget() {
    // Windows numbers processes in steps of 4 and never hands out this one.
    return std::make_unique<StandInTarget>(std::make_unique<platform::WindowsProcessApi>(),
                                           0xFFFFFFFCu);
}

INSTANTIATE_TEST_SUITE_P(Windows, ProcessApiContract, ::testing::Values(&makeWindowsTarget),
                         [](const auto&) { return std::string("standin"); });

} // namespace
} // namespace tobimaru::test
