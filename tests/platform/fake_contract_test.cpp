// The contract suite against the in-memory fake, whose regions can be shaped to the byte: here
// the readable block after the unreadable one starts only 10 bytes further on.

#include "platform/fake/fake_process_api.h"
#include "process_api_contract.h"

namespace tobimaru::test {
namespace {

using platform::FakeProcessApi;

class FakeTarget : public ContractTarget {
public:
    FakeTarget() {
        fake_.addProcess(kPid, "TNKXFS.DAT");
        fake_.addProcess(kPid + 1, "other.exe");
        addPatterned(kReadWrite, platform::protect::ReadWrite, &FakeTarget::readWriteByte);
        fake_.addRegion(kPid, kNoAccess.address, kNoAccess.size, platform::protect::NoAccess);
        addPatterned(kReadOnly, platform::protect::ReadOnly, &FakeTarget::readOnlyByte);
        fake_.addRegion(kPid, kGap.end(), 0x1000, platform::protect::ReadWrite);
    }

    platform::ProcessApi& api() override { return fake_; }
    platform::ProcessId pid() const override { return kPid; }
    std::string imageName() const override { return "TNKXFS.DAT"; }
    Block readWriteBlock() const override { return kReadWrite; }
    std::uint8_t readWriteByte(std::uint32_t offset) const override {
        return static_cast<std::uint8_t>(offset * 7 + 1);
    }
    Block noAccessBlock() const override { return kNoAccess; }
    Block readOnlyBlock() const override { return kReadOnly; }
    std::uint8_t readOnlyByte(std::uint32_t offset) const override {
        return static_cast<std::uint8_t>(offset * 11 + 3);
    }
    Block gap() const override { return kGap; }
    void endTarget() override { fake_.exitProcess(kPid); }
    platform::ProcessId absentPid() const override { return 4242; }
    bool makeSnapshotFail() override { return fake_.failSnapshot = true; }
    bool makeSnapshotCloseFail() override { return fake_.failCloseSnapshot = true; }
    bool makeWritesReportZero() override { return fake_.writesReportZero = true; }

private:
    static constexpr platform::ProcessId kPid = 0x8000012C;
    static constexpr Block kReadWrite{0x00400000, 0x1000};
    static constexpr Block kNoAccess{0x00401000, 10};
    static constexpr Block kReadOnly{0x0040100A, 0x1000};
    static constexpr Block kGap{0x0040200A, 0x3FF6};

    void addPatterned(Block block, std::uint32_t protection,
                      std::uint8_t (FakeTarget::*byteAt)(std::uint32_t) const) {
        auto& region = fake_.addRegion(kPid, block.address, block.size, protection);
        for (std::uint32_t i = 0; i < block.size; ++i)
            region.bytes[i] = (this->*byteAt)(i);
    }

    FakeProcessApi fake_;
};

std::unique_ptr<ContractTarget> makeFakeTarget() {
    return std::make_unique<FakeTarget>();
}

INSTANTIATE_TEST_SUITE_P(Fake, ProcessApiContract, ::testing::Values(&makeFakeTarget),
                         [](const auto&) { return std::string("fake"); });

} // namespace
} // namespace tobimaru::test
