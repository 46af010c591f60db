#pragma once
// The behaviour every ProcessApi backend owes the program, written once. Each backend supplies
// a ContractTarget (a factory for it): a target process with blocks of a fixed shape, and the
// failures the backend can be made to produce.

#include "platform/process_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tobimaru::test {

struct Block {
    platform::RemoteAddress address = 0;
    std::uint32_t size = 0;
    std::uint64_t end() const { return std::uint64_t{address} + size; }
};

class ContractTarget {
public:
    virtual ~ContractTarget() = default;

    virtual platform::ProcessApi& api() = 0;
    virtual platform::ProcessId pid() const = 0;
    /// The image name the snapshot shows for the target.
    virtual std::string imageName() const = 0;

    // The target's memory holds, in this order and without space between them:
    /// a read-write block with the bytes readWriteByte(0 .. size-1),
    virtual Block readWriteBlock() const = 0;
    virtual std::uint8_t readWriteByte(std::uint32_t offset) const = 0;
    /// a block without access,
    virtual Block noAccessBlock() const = 0;
    /// and a read-only block with the bytes readOnlyByte(0 .. size-1).
    virtual Block readOnlyBlock() const = 0;
    virtual std::uint8_t readOnlyByte(std::uint32_t offset) const = 0;
    /// A free range with mappings on both sides.
    virtual Block gap() const = 0;

    /// Ends the target process.
    virtual void endTarget() = 0;
    /// An id that no process has.
    virtual platform::ProcessId absentPid() const = 0;

    /// Whether the region query describes the space up to 0xFFFFFFFF; a 32-bit Windows program
    /// describes it up to its highest application address only.
    virtual bool describesTheWholeSpace() const { return true; }

    // Failures the backend can be made to produce; each returns false when it cannot.
    virtual bool makeSnapshotFail() { return false; }
    virtual bool makeSnapshotCloseFail() { return false; }
    virtual bool makeWritesReportZero() { return false; }
};

/// Thrown by a factory whose target cannot run on this machine: the test is skipped with the
/// reason.
struct TargetUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using TargetFactory = std::unique_ptr<ContractTarget> (*)();

class ProcessApiContract : public ::testing::TestWithParam<TargetFactory> {
protected:
    void SetUp() override;
    void TearDown() override;

    /// An open handle to the target.
    platform::Handle open();

    std::unique_ptr<ContractTarget> target;
    platform::ProcessApi* api = nullptr;
    platform::Handle handle = 0;
};

} // namespace tobimaru::test
