#pragma once
// The Linux backend: processes come from /proc, memory goes through /proc/PID/mem, regions come
// from /proc/PID/maps. Only the 32-bit part of a target's address space (0 .. 0xFFFFFFFF) is
// visible, which is the whole space of a 32-bit Windows program running under Wine.
//
// Not thread-safe: one instance serves one thread (the program's user-interface thread).

#include "platform/process_api.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class LinuxProcessApi : public ProcessApi {
public:
    /// `procRoot` is where the proc file system is mounted; tests hand in a directory tree of
    /// their own that looks like it.
    explicit LinuxProcessApi(std::string procRoot = "/proc");
    ~LinuxProcessApi() override;

    LinuxProcessApi(const LinuxProcessApi&) = delete;
    LinuxProcessApi& operator=(const LinuxProcessApi&) = delete;

    /// Lists the numeric directories of the proc root. The image names are worked out entry by
    /// entry in processFirst / processNext, so a lookup that stops at its match stays cheap.
    SnapshotHandle createProcessSnapshot() override;
    /// Entries whose process has no address space (kernel threads, zombies) or that ended after
    /// the snapshot was taken are passed over.
    bool processFirst(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool processNext(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool closeSnapshot(SnapshotHandle snapshot) override;

    /// Opens /proc/PID/mem read-write; that open is the permission check. `access` and
    /// `inheritHandle` are not used: a handle always allows everything the OS grants and is never
    /// inherited. Fails for processes without an address space.
    Handle openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) override;
    bool closeHandle(Handle handle) override;
    /// Bytes count as readable when their mapping has the read bit, as Windows decides from the
    /// region's protection: bytes of a no-access mapping are never returned, although the kernel
    /// would hand them out through /proc/PID/mem. The handle keeps a copy of the maps and reads
    /// them again only when a transfer stops short of the request and the copy is more than a
    /// few milliseconds old (or a transfer came up short since), so a chunked scan costs one
    /// pread per chunk.
    std::size_t readMemory(Handle handle, RemoteAddress address, void* buffer,
                           std::size_t count) override;
    /// Writes reach read-only mappings, but stop before a no-access mapping or a gap.
    std::size_t writeMemory(Handle handle, RemoteAddress address, const void* data,
                            std::size_t count) override;
    /// Each mapping of /proc/PID/maps is one committed region (adjacent mappings are not
    /// merged); a gap is one free region up to the next mapping or to kAddressSpaceEnd. Always
    /// reads the maps afresh, so it fails as soon as the process has ended.
    bool queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) override;
    /// 2^32 for a process that maps nothing above 4 GiB, else 2^47 (or 2^56 with five-level
    /// paging), from the maps read last.
    std::uint64_t userSpaceEnd(Handle handle) override;
    std::uint64_t instanceId(Handle handle) override;
    /// One read of the maps for the whole walk.
    bool queryRegions(Handle handle, RemoteAddress from, RemoteAddress to,
                      std::vector<RegionInfo>& out) override;
    /// Looks for /dev/shm/PREFIX<digits> among the process's shared mappings; the offset field of
    /// a maps line tells where in the object a view starts.
    bool findSharedMemory(Handle handle, const std::string& prefix, std::uint64_t preferredNumber,
                          SharedMemoryView& view) override;

    SystemInfo systemInfo() override;

    /// From the process's status file (gone or a zombie: ended; its user ids; its tracer), the
    /// kernel's ptrace restriction (sys/kernel/yama/ptrace_scope under the proc root) and this
    /// process's own user and CAP_SYS_PTRACE.
    OpenFailure diagnoseOpenFailure(ProcessId pid) override;
    /// What diagnoseOpenFailure goes by.
    struct OpenFailureFacts openFailureFacts(ProcessId pid);
    /// Two forks: the first leaves this process's session and ends, so the program belongs to
    /// nobody here; the second allows tracing by any process of the user (PR_SET_PTRACER_ANY,
    /// Yama's per-process exception), takes /dev/null as its input and runs the program. Returns
    /// after the exec, with its reason when a step failed.
    StartResult startDetached(const StartRequest& request) override;

private:
    struct Snapshot {
        std::vector<ProcessId> pids;
        std::size_t next = 0;
    };
    struct Process;

    bool fillEntry(Snapshot& snapshot, ProcessEntry& entry);
    Process* fromHandle(Handle handle);
    /// A read or write through the handle's memory file, up to the first inaccessible byte.
    template <typename Buffer, typename Move>
    std::size_t transferWith(Handle handle, RemoteAddress address, Buffer* buffer,
                             std::size_t count, Move move);
    /// The image name of a process as the OS names it (UTF-8 or raw bytes); false when the
    /// process is to be left out of the snapshot.
    bool imageName(ProcessId pid, std::string& name) const;
    /// The name as CP932 bytes for the 260-byte field.
    std::string toAnsi(const std::string& name);

    std::string procRoot_;
    std::map<SnapshotHandle, Snapshot> snapshots_;
    std::map<Handle, std::unique_ptr<Process>> handles_;
    std::intptr_t nextId_ = 1;
    void* toAnsi_ = nullptr; // iconv descriptor UTF-8 -> CP932, or (iconv_t)-1
};

/// What the system shows of a process that could not be opened, and of this process.
struct OpenFailureFacts {
    bool running = false; ///< the process exists and is not a zombie
    std::uint32_t ownerUid = 0;
    bool ownerDiffers = false; ///< any of its real, effective or saved user ids is not ours
    std::string ownerName;
    bool mayTraceAnyone = false; ///< this process holds CAP_SYS_PTRACE
    ProcessId tracer = 0;        ///< the process tracing it, 0: none
    ProcessId self = 0;
    int ptraceScope = -1; ///< -1: the kernel has no Yama
    int openError = 0;    ///< errno of opening its memory, 0 when that is not known
};

/// The cause the facts point to, the likeliest first: ended, another user's, the ptrace
/// restriction, a tracer; else unknown with the system's message.
OpenFailure explainOpenFailure(const OpenFailureFacts& facts);

} // namespace platform
