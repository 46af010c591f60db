// The contract suite against the Windows backend, with the Windows stand-in emulator as the
// target (run under Wine by CTest on Linux).

#include "platform/windows/windows_process_api.h"
#include "standin_target.h"

namespace tobimaru::test {
namespace {

class WindowsTarget : public StandInTarget {
public:
    // Windows numbers processes in steps of 4 and never hands out this one.
    WindowsTarget() : StandInTarget(std::make_unique<platform::WindowsProcessApi>(), 0xFFFFFFFCu) {}

    /// A 64-bit program's region query reaches past 4 GiB; a 32-bit one's ends at the highest
    /// application address.
    bool describesTheWholeSpace() const override { return sizeof(void*) == 8; }
};

std::unique_ptr<ContractTarget> makeWindowsTarget() {
    return std::make_unique<WindowsTarget>();
}

INSTANTIATE_TEST_SUITE_P(Windows, ProcessApiContract, ::testing::Values(&makeWindowsTarget),
                         [](const auto&) { return std::string("standin"); });

} // namespace
} // namespace tobimaru::test
