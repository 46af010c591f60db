#pragma once
// The operating system's process and memory services, as the rest of the program needs them.
// Shaped after the Windows services the program was designed around (ToolHelp snapshot,
// OpenProcess, Read/WriteProcessMemory, VirtualQueryEx, GetSystemInfo); each OS supplies one
// backend. No Qt here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::uint32_t;
/// Opaque handle of an opened process; 0 means none.
using Handle = std::intptr_t;
/// Opaque handle of a process snapshot; -1 is the invalid value.
using SnapshotHandle = std::intptr_t;
inline constexpr SnapshotHandle kInvalidSnapshot = -1;

/// An address in the target process: 32-bit targets use the low 4 GiB of it.
using RemoteAddress = std::uint64_t;

/// The two limits of any target's address space, one apart: the highest address a program
/// works with, and the end of the space (2^56, above the user space of every 64-bit system,
/// five-level paging included), where the last region ends. Each target's own end is lower
/// (userSpaceEnd).
inline constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 56;
inline constexpr RemoteAddress kHighestAddress = kAddressSpaceEnd - 1;
/// The end of a 32-bit target's address space.
inline constexpr std::uint64_t kAddressSpaceEnd32 = std::uint64_t{1} << 32;

/// Access mask with every process-specific right.
inline constexpr std::uint32_t kProcessAllAccess = 0x0FFF;

/// One entry of a process snapshot. The image field holds the executable's path (or name) as
/// ANSI (CP932) bytes, NUL-terminated; bytes after the NUL are unspecified.
struct ProcessEntry {
    std::uint32_t size = 296;
    ProcessId processId = 0;
    std::array<char, 260> exeFile{};
};

enum class RegionState : std::uint32_t { Commit = 0x1000, Reserve = 0x2000, Free = 0x10000 };

/// Page protection values, as the Windows PAGE_* constants.
namespace protect {
inline constexpr std::uint32_t NoAccess = 0x01;
inline constexpr std::uint32_t ReadOnly = 0x02;
inline constexpr std::uint32_t ReadWrite = 0x04;
inline constexpr std::uint32_t WriteCopy = 0x08;
inline constexpr std::uint32_t Execute = 0x10;
inline constexpr std::uint32_t ExecuteRead = 0x20;
inline constexpr std::uint32_t ExecuteReadWrite = 0x40;
inline constexpr std::uint32_t ExecuteWriteCopy = 0x80;
inline constexpr std::uint32_t Guard = 0x100;
} // namespace protect

/// Region types, as the Windows MEM_* constants.
namespace memtype {
inline constexpr std::uint32_t Private = 0x20000;
inline constexpr std::uint32_t Mapped = 0x40000;
inline constexpr std::uint32_t Image = 0x1000000;
} // namespace memtype

/// The region that holds an address.
struct RegionInfo {
    std::uint64_t baseAddress = 0;
    std::uint64_t allocationBase = 0;
    std::uint32_t allocationProtect = 0;
    std::uint64_t regionSize = 0;
    RegionState state = RegionState::Free;
    std::uint32_t protect = 0;
    std::uint32_t type = 0;
};

/// A target's view of a named shared memory object, and the object's name.
struct SharedMemoryView {
    RegionInfo region;
    std::string name;
};

/// True when the bytes of a region can be read: committed, and neither no-access nor guard.
bool isReadable(const RegionInfo& region);
/// True when the bytes of a region can be read and written: readable, and its protection allows
/// writes (copy-on-write included).
bool isWritable(const RegionInfo& region);

struct SystemInfo {
    std::uint32_t pageSize = 0;
    std::uint64_t minimumApplicationAddress = 0;
    std::uint64_t maximumApplicationAddress = 0;
    std::uint64_t activeProcessorMask = 0;
    std::uint32_t numberOfProcessors = 0;
    std::uint32_t processorType = 0;
    std::uint32_t allocationGranularity = 0;
    std::uint16_t processorLevel = 0;
    std::uint16_t processorRevision = 0;
};

/// Why a process could not be opened, as far as the system can tell.
enum class OpenFailureCause {
    Unknown,     ///< none of the others: systemError holds the system's own words
    Ended,       ///< the process is no longer running
    OtherUser,   ///< it runs as another user (or, on Windows, with rights this one lacks)
    PtraceScope, ///< the kernel's ptrace restriction (Linux Yama) forbids it
    Traced,      ///< another process (a debugger) traces it
};

struct OpenFailure {
    OpenFailureCause cause = OpenFailureCause::Unknown;
    /// The kernel's ptrace restriction (Yama's ptrace_scope, 0-3); -1 where it has none.
    int ptraceScope = -1;
    /// Traced: the process that traces it.
    ProcessId tracer = 0;
    /// OtherUser: the owner's user name (its number when the name is unknown); may be empty.
    std::string owner;
    /// The system's message for the failed open, when there was one.
    std::string systemError;
};

/// A program to start: its path (or a name looked up on the search path), its arguments and the
/// folder it starts in (empty: this process's).
struct StartRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingDirectory;
};

/// What came of a start: the started process, or 0 and the reason.
struct StartResult {
    ProcessId pid = 0;
    std::string error;
};

class ProcessApi {
public:
    virtual ~ProcessApi() = default;

    /// A snapshot of the running processes; kInvalidSnapshot on failure.
    virtual SnapshotHandle createProcessSnapshot() = 0;
    /// Fills the first / next entry; false when there is none (or on failure).
    virtual bool processFirst(SnapshotHandle snapshot, ProcessEntry& entry) = 0;
    virtual bool processNext(SnapshotHandle snapshot, ProcessEntry& entry) = 0;
    /// Releases a snapshot; false when that fails.
    virtual bool closeSnapshot(SnapshotHandle snapshot) = 0;

    /// Opens a process for memory access; 0 on failure. The handle names that process instance:
    /// once it has exited, every read and write through the handle fails.
    virtual Handle openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) = 0;
    virtual bool closeHandle(Handle handle) = 0;

    /// Copies up to `count` bytes from the target, from `address` up to the first unreadable
    /// byte, and returns how many were copied (0 when the first byte cannot be read or the
    /// handle is invalid).
    virtual std::size_t readMemory(Handle handle, RemoteAddress address, void* buffer,
                                   std::size_t count) = 0;
    /// Writes up to `count` bytes and returns how many were written. Read-only pages are
    /// written too, as a debugger would.
    virtual std::size_t writeMemory(Handle handle, RemoteAddress address, const void* data,
                                    std::size_t count) = 0;
    /// Describes the region that holds `address`; false when it cannot be described (invalid
    /// handle, address above what the system describes).
    virtual bool queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) = 0;
    /// Describes the regions from the one holding `from` up to the one holding `to - 1`, in
    /// address order, gaps included, as queryRegion would one after the other, into `out`
    /// (cleared first). The walk stops early where a query fails. False when the first one
    /// fails. Backends may describe them all at once (Linux reads its maps once for it).
    virtual bool queryRegions(Handle handle, RemoteAddress from, RemoteAddress to,
                              std::vector<RegionInfo>& out);

    /// The end of the opened process's user address space: kAddressSpaceEnd32 for a 32-bit
    /// process, the system's user-space end for a 64-bit one; 0 for an invalid handle. Nothing
    /// at or above it can be read, written or is worth walking.
    virtual std::uint64_t userSpaceEnd(Handle handle) = 0;
    /// The opened process's view of a named shared memory object (a POSIX shm_open name on
    /// Linux, a named file mapping on Windows) whose name is `prefix` followed by decimal digits.
    /// Emulators name the object after their process id, and one in a sandbox (a PID namespace)
    /// uses the id it sees inside, not the one seen from here: so the object named `prefix` +
    /// the digits of `preferredNumber` is taken when mapped, else another numbered one. Only a
    /// view that maps the object from its offset 0 counts (the rest of the object is not the
    /// RAM); the first writable one, else the first. False when there is none (or the prefix is
    /// unusable). Backends that cannot list the names a process maps look up the preferred name
    /// only.
    virtual bool findSharedMemory(Handle handle, const std::string& prefix,
                                  std::uint64_t preferredNumber, SharedMemoryView& view) = 0;

    /// A number that tells the opened process apart from every other process that had or will
    /// have its id (its start time as the system counts it): two handles to one process give the
    /// same number, a process started later under a reused id another. 0 for an invalid handle
    /// or when it cannot be told (the process has gone).
    virtual std::uint64_t instanceId(Handle handle) = 0;

    virtual SystemInfo systemInfo() = 0;

    /// Why openProcess(pid) failed, found out after the fact from what the system shows of the
    /// process and of its own rules. Never opens anything for writing.
    virtual OpenFailure diagnoseOpenFailure(ProcessId pid) = 0;

    /// Starts a program on its own: it keeps running when this process ends, and (on Linux) any
    /// process of the same user may open its memory, also where the kernel lets a process open
    /// only its descendants' (Yama's ptrace_scope 1): other users' processes still may not.
    /// Returns once the program is running, or failed to start, with the system's reason.
    virtual StartResult startDetached(const StartRequest& request) = 0;
};

/// The backend of the OS the program was built for.
std::unique_ptr<ProcessApi> createNativeProcessApi();

} // namespace platform
