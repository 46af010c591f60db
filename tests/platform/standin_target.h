#pragma once
// The contract suite's target for a real backend: the stand-in emulator, whose blocks around the
// console RAM have the shapes the suite asks for (see standin_layout.h).

#include "process_api_contract.h"
#include "standin.h"
#include "standin_layout.h"

#include <memory>
#include <string>

namespace tobimaru::test {

class StandInTarget : public ContractTarget {
public:
    StandInTarget(std::unique_ptr<platform::ProcessApi> api, platform::ProcessId absentPid,
                  StandIn::Host host = StandIn::Host::Native)
        : standIn_(StandIn::Image::Tnkxfs, {}, std::chrono::seconds(60), host),
          api_(std::move(api)), absentPid_(absentPid) {}

    platform::ProcessApi& api() override { return *api_; }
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
    // Runs from the end of the read-only block up to the RAM: a block ending at 0x1FFFF000 below a
    // RAM at 0x20000000 leaves 0x1000 bytes. That block must end below the RAM, or the unsigned
    // difference wraps.
    Block gap() const override {
        const Block readOnly = readOnlyBlock();
        return {static_cast<platform::RemoteAddress>(readOnly.end()),
                static_cast<std::uint32_t>(standIn_.ram() - readOnly.end())};
    }
    void endTarget() override { standIn_.stop(); }
    platform::ProcessId absentPid() const override { return absentPid_; }

private:
    // The result is a RemoteAddress, so this relies on the constructor passing no options that
    // would move the RAM above 4 GiB.
    platform::RemoteAddress below(std::uint32_t distance) const {
        return standIn_.ram() - distance;
    }

    StandIn standIn_;
    std::unique_ptr<platform::ProcessApi> api_;
    platform::ProcessId absentPid_;
};

} // namespace tobimaru::test
