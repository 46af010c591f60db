#pragma once
// An in-memory process backend for tests: exact region shapes, chosen failures, and counters of
// the calls made, so tests can check both results and how they were reached.

#include "platform/process_api.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class FakeProcessApi : public ProcessApi {
public:
    struct Region {
        std::uint64_t base = 0;
        std::uint64_t size = 0;
        RegionState state = RegionState::Commit;
        std::uint32_t protect = protect::ReadWrite;
        std::vector<std::uint8_t> bytes; // committed regions only
        /// The name of the shared memory object this region is a view of; empty for private
        /// memory.
        std::string sharedName;
        /// Where in that object the view starts.
        std::uint64_t sharedOffset = 0;
    };
    struct Process {
        ProcessId pid = 0;
        std::string exeFile; // raw bytes of the 260-byte field, NUL padding added on copy
        bool alive = true;
        bool openable = true;
        /// What diagnoseOpenFailure tells of it while it runs (meant for unopenable ones).
        OpenFailure whyNotOpenable;
        std::vector<Region> regions; // kept sorted by base
        /// The end of its address space: a 32-bit process unless a test says otherwise.
        std::uint64_t userSpaceEnd = kAddressSpaceEnd32;
        /// Tells this process apart from an earlier one that had the same id: handles name it.
        std::uint64_t instance = 0;
        /// Counts the images the process has run (execProcess): a handle reaches the memory of
        /// the image it was opened in only.
        std::uint64_t image = 0;
    };
    struct Counters {
        int snapshots = 0, opens = 0, closes = 0, reads = 0, writes = 0, queries = 0;
    };

    /// Adds a process; its image field holds `exeFile` (may contain NULs and garbage after them).
    /// The id may be that of a process that has exited: the new process reuses it, and handles
    /// opened to the old one still fail. Calls that take a process id mean the running process
    /// of that id (or the one added last when none of them runs).
    void addProcess(ProcessId pid, std::string exeFile, bool openable = true);
    /// Adds a region to a process. Committed regions get `size` bytes filled with `fill`. Throws
    /// std::invalid_argument when it would overlap a region the process already has.
    Region& addRegion(ProcessId pid, std::uint64_t base, std::uint64_t size,
                      std::uint32_t protection = protect::ReadWrite,
                      RegionState state = RegionState::Commit, std::uint8_t fill = 0);
    /// The byte at `address` of a committed region; throws std::out_of_range elsewhere.
    std::uint8_t& byteAt(ProcessId pid, std::uint64_t address);
    /// Copies `data` into committed memory at `address`, whatever its protection, a run of
    /// committed bytes at a time. The bytes up to the first byte outside committed memory are
    /// copied; that byte throws std::out_of_range.
    void poke(ProcessId pid, std::uint64_t address, const std::vector<std::uint8_t>& data);
    /// The `count` bytes of committed memory at `address`; throws std::out_of_range when one of
    /// them lies outside committed memory.
    std::vector<std::uint8_t> peek(ProcessId pid, std::uint64_t address, std::size_t count);
    /// The process exits: it leaves the snapshot, and open handles to it fail from now on.
    void exitProcess(ProcessId pid);
    /// The process executes itself anew in place: same id, same instance (start time), no
    /// regions. Handles opened before still tell its instance but read and write nothing, as a
    /// Linux /proc/PID/mem opened before an exec does.
    void execProcess(ProcessId pid);
    /// Unmaps the region that starts at `base`: its addresses become a gap. Throws
    /// std::out_of_range when no region starts there.
    void removeRegion(ProcessId pid, std::uint64_t base);
    /// The process can no longer be opened, and diagnoseOpenFailure tells `why`.
    void refuseOpen(ProcessId pid, const OpenFailure& why);
    /// Makes a process a 64-bit one (its user space ends at 2^47) or a 32-bit one again.
    void setUserSpaceEnd(ProcessId pid, std::uint64_t end);

    // Chosen failures.
    bool failSnapshot = false;      // createProcessSnapshot returns the invalid value
    bool failCloseSnapshot = false; // closeSnapshot reports failure
    bool writesReportZero = false;  // every write reports 0 bytes written
    /// Region queries for addresses at or above this (or the process's user-space end, the
    /// lower of the two) fail, as above the highest address the system describes.
    std::uint64_t describableLimit = kAddressSpaceEnd;
    SystemInfo sysInfo{4096, 0x00010000, 0x7FFEFFFF, 1, 1, 586, 65536, 6, 0};

    Counters counters;
    /// What each startDetached call asked for, in order. A start adds a running, openable process
    /// named after the program's file name, under the next free id from 0x7000, unless
    /// `startFails` holds a reason: then nothing starts and the reason is returned.
    std::vector<StartRequest> starts;
    std::string startFails;

    /// What each openProcess call asked for, in order.
    struct OpenRequest {
        std::uint32_t access = 0;
        bool inheritHandle = false;
        ProcessId pid = 0;
    };
    std::vector<OpenRequest> openRequests;
    /// Open handles (not yet closed).
    int openHandleCount() const { return static_cast<int>(handles_.size()); }

    SnapshotHandle createProcessSnapshot() override;
    bool processFirst(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool processNext(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool closeSnapshot(SnapshotHandle snapshot) override;
    /// Ended for an id with no running process, else the process's whyNotOpenable.
    OpenFailure diagnoseOpenFailure(ProcessId pid) override;
    StartResult startDetached(const StartRequest& request) override;
    Handle openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) override;
    bool closeHandle(Handle handle) override;
    std::size_t readMemory(Handle handle, RemoteAddress address, void* buffer,
                           std::size_t count) override;
    std::size_t writeMemory(Handle handle, RemoteAddress address, const void* data,
                            std::size_t count) override;
    bool queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) override;
    std::uint64_t userSpaceEnd(Handle handle) override;
    bool findSharedMemory(Handle handle, const std::string& prefix, std::uint64_t preferredNumber,
                          SharedMemoryView& view) override;
    std::uint64_t instanceId(Handle handle) override;
    SystemInfo systemInfo() override { return sysInfo; }

private:
    Process* find(ProcessId pid);
    Process* fromHandle(Handle handle);
    bool fillEntry(SnapshotHandle snapshot, ProcessEntry& entry);
    const Region* regionAt(const Process& process, std::uint64_t address) const;
    /// The committed bytes from `address` to the end of its region; throws std::out_of_range
    /// when the address lies outside committed memory.
    std::pair<std::uint8_t*, std::size_t> committedRun(ProcessId pid, std::uint64_t address);

    std::vector<Process> processes_;
    std::map<SnapshotHandle, std::pair<std::vector<ProcessId>, std::size_t>> snapshots_;
    std::map<Handle, std::uint64_t> handles_;      // the process instance each handle names
    std::map<Handle, std::uint64_t> handleImages_; // the image each handle was opened in
    /// The process of a handle whatever image it runs now (for instanceId).
    Process* instanceOf(Handle handle);
    std::uint64_t nextInstance_ = 1;
    std::intptr_t nextId_ = 100;
};

} // namespace platform
