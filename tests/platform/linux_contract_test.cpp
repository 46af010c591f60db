// The contract suite against the Linux backend, with the stand-in emulator as the target.

#include "platform/linux/linux_process_api.h"
#include "process_api_contract.h"
#include "standin.h"
#include "standin_layout.h"

#include <fstream>

namespace tobimaru::test {
namespace {

class LinuxTarget : public ContractTarget {
public:
    platform::ProcessApi& api() override { return api_; }
    platform::ProcessId pid() const override { return standIn_.pid(); }
    std::string imageName() const override { return "TNKXFS.DAT"; }
    Block readWriteBlock() const override {
        return {below(standin::kDataBlockBelowRam), standin::kDataBlockSize};
    }
    std::uint8_t readWriteByte(std::uint32_t offset) const override {
        return standin::dataBlockByte(offset);
    }
    Block noAccessBlock() const override {
        return {below(standin::kNoAccessBlockBelowRam), standin::kNoAccessBlockSize};
    }
    Block readOnlyBlock() const override {
        return {below(standin::kReadOnlyBlockBelowRam), standin::kReadOnlyBlockSize};
    }
    std::uint8_t readOnlyByte(std::uint32_t offset) const override {
        return standin::readOnlyBlockByte(offset);
    }
    Block gap() const override {
        const Block readOnly = readOnlyBlock();
        return {static_cast<platform::RemoteAddress>(readOnly.end()),
                static_cast<std::uint32_t>(standIn_.ram() - readOnly.end())};
    }
    void endTarget() override { standIn_.stop(); }
    /// Process ids stay below pid_max.
    platform::ProcessId absentPid() const override {
        std::ifstream file("/proc/sys/kernel/pid_max");
        platform::ProcessId pidMax = 0x7FFFFFFF;
        file >> pidMax;
        return pidMax;
    }

private:
    platform::RemoteAddress below(std::uint32_t distance) const {
        return standIn_.ram() - distance;
    }

    StandIn standIn_;
    platform::LinuxProcessApi api_;
};

std::unique_ptr<ContractTarget> makeLinuxTarget() {
    return std::make_unique<LinuxTarget>();
}

INSTANTIATE_TEST_SUITE_P(Linux, ProcessApiContract, ::testing::Values(&makeLinuxTarget),
                         [](const auto&) { return std::string("standin"); });

} // namespace
} // namespace tobimaru::test
