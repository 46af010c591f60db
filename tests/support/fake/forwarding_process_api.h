/*
 * Passes arguments and results through unchanged between a caller and a second backend, which is
 * either borrowed or owned depending on the constructor. All calls go through one pointer, so both
 * cases behave alike after construction. An override in a derived class sees the calls made on
 * this object, not those the inner backend makes on itself.
 */
#pragma once
// A backend that hands every call on to another one. Spies in tests derive from it and override
// only the calls they watch or change.

#include "platform/process_api.h"

#include <memory>
#include <utility>

namespace platform {

class ForwardingProcessApi : public ProcessApi {
public:
    /// Forwards to `inner`, which must outlive this object.
    explicit ForwardingProcessApi(ProcessApi& inner) : inner_(&inner) {}
    /// Forwards to `inner`, which this object owns.
    explicit ForwardingProcessApi(std::unique_ptr<ProcessApi> inner)
        : owned_(std::move(inner)), inner_(owned_.get()) {}

    // Calls made through this reference bypass the overrides of a derived class.
    ProcessApi& inner() { return *inner_; }

    SnapshotHandle createProcessSnapshot() override { return inner_->createProcessSnapshot(); }
    bool processFirst(SnapshotHandle snapshot, ProcessEntry& entry) override {
        return inner_->processFirst(snapshot, entry);
    }
    bool processNext(SnapshotHandle snapshot, ProcessEntry& entry) override {
        return inner_->processNext(snapshot, entry);
    }
    bool closeSnapshot(SnapshotHandle snapshot) override { return inner_->closeSnapshot(snapshot); }
    Handle openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) override {
        return inner_->openProcess(access, inheritHandle, pid);
    }
    bool closeHandle(Handle handle) override { return inner_->closeHandle(handle); }
    std::size_t readMemory(Handle handle, RemoteAddress address, void* buffer,
                           std::size_t count) override {
        return inner_->readMemory(handle, address, buffer, count);
    }
    std::size_t writeMemory(Handle handle, RemoteAddress address, const void* data,
                            std::size_t count) override {
        return inner_->writeMemory(handle, address, data, count);
    }
    bool queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) override {
        return inner_->queryRegion(handle, address, region);
    }
    // Forwarded as one call, so any single-region queries the inner backend makes to answer it do
    // not pass through this object's queryRegion. A spy that must see both has to override both.
    bool queryRegions(Handle handle, RemoteAddress from, RemoteAddress to,
                      std::vector<RegionInfo>& out) override {
        return inner_->queryRegions(handle, from, to, out);
    }
    std::uint64_t userSpaceEnd(Handle handle) override { return inner_->userSpaceEnd(handle); }
    bool findSharedMemory(Handle handle, const std::string& prefix, std::uint64_t preferredNumber,
                          SharedMemoryView& view) override {
        return inner_->findSharedMemory(handle, prefix, preferredNumber, view);
    }
    std::uint64_t instanceId(Handle handle) override { return inner_->instanceId(handle); }
    SystemInfo systemInfo() override { return inner_->systemInfo(); }
    OpenFailure diagnoseOpenFailure(ProcessId pid) override {
        return inner_->diagnoseOpenFailure(pid);
    }
    StartResult startDetached(const StartRequest& request) override {
        return inner_->startDetached(request);
    }

private:
    // Must stay declared before inner_: members are initialized in declaration order, and the
    // owning constructor reads owned_.get() to set inner_. It is null when the backend is
    // borrowed.
    std::unique_ptr<ProcessApi> owned_;
    // Dereferenced by every call without a check, so the owning constructor must not be given a
    // null pointer.
    ProcessApi* inner_;
};

} // namespace platform
