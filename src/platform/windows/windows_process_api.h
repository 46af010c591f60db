#pragma once
// The Windows backend: the ToolHelp process snapshot, OpenProcess, Read/WriteProcessMemory,
// VirtualQueryEx and GetSystemInfo. Reads and writes are clipped to the readable extent that
// VirtualQueryEx reports before any byte moves, since under Wine ReadProcessMemory returns zeros
// with success for free, reserved, no-access and guard pages. Only the 32-bit part of a target's
// address space (0 .. 0xFFFFFFFF) is visible, also when both programs are 64-bit.

#include "platform/process_api.h"

namespace platform {

class WindowsProcessApi : public ProcessApi {
public:
    /// A ToolHelp snapshot of the processes; image names are converted to code page 932 whatever
    /// the system's ANSI code page is.
    SnapshotHandle createProcessSnapshot() override;
    bool processFirst(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool processNext(SnapshotHandle snapshot, ProcessEntry& entry) override;
    bool closeSnapshot(SnapshotHandle snapshot) override;

    /// OpenProcess with the caller's access mask and inheritance flag. A process that has
    /// already ended is not opened, although Windows keeps its object while handles to it exist.
    Handle openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) override;
    bool closeHandle(Handle handle) override;
    std::size_t readMemory(Handle handle, RemoteAddress address, void* buffer,
                           std::size_t count) override;
    /// Writes reach read-only pages (WriteProcessMemory does so), but stop before a no-access,
    /// guard, reserved or free page.
    std::size_t writeMemory(Handle handle, RemoteAddress address, const void* data,
                            std::size_t count) override;
    /// VirtualQueryEx, with the region clipped to the end of the 32-bit space.
    bool queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) override;
    /// 2^32 for a 32-bit process (and always in a 32-bit build), else the system's highest user
    /// address + 1.
    std::uint64_t userSpaceEnd(Handle handle) override;
    std::uint64_t instanceId(Handle handle) override;
    /// Opens the named file mapping of the preferred name here and finds the target's view of it
    /// by size and content.
    bool findSharedMemory(Handle handle, const std::string& prefix, std::uint64_t preferredNumber,
                          SharedMemoryView& view) override;

    /// GetSystemInfo, with the highest application address clipped to the 32-bit space.
    SystemInfo systemInfo() override;

    /// Ended when the id names no running process; another user's (or an elevated process's)
    /// when even a query-only open is denied; traced when a debugger is attached to it.
    OpenFailure diagnoseOpenFailure(ProcessId pid) override;
    /// CreateProcess in a process group of its own, with no console shared and no handle
    /// inherited. Windows has no ptrace restriction to lift.
    StartResult startDetached(const StartRequest& request) override;
};

} // namespace platform
