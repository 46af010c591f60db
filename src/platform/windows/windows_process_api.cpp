#include "platform/windows/windows_process_api.h"

#include "platform/readable_extent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

namespace platform {

namespace {

/// The code page of the image names the program shows and compares (Shift-JIS as Windows has it).
constexpr UINT kImageNameCodePage = 932;

HANDLE toHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

const void* remote(std::uint64_t address) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
}

/// The wide image name as code page 932 bytes (the system's ANSI code page when 932 is missing),
/// cut to fit the 260-byte field with its NUL.
void storeImageName(const wchar_t* name, ProcessEntry& entry) {
    entry.exeFile.fill('\0');
    std::string bytes;
    for (UINT codePage : {kImageNameCodePage, static_cast<UINT>(CP_ACP)}) {
        const int size = ::WideCharToMultiByte(codePage, 0, name, -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0)
            continue;
        bytes.assign(static_cast<std::size_t>(size), '\0');
        if (::WideCharToMultiByte(codePage, 0, name, -1, bytes.data(), size, nullptr, nullptr) > 0)
            break;
        bytes.clear();
    }
    const std::size_t length = std::min(std::strlen(bytes.c_str()), entry.exeFile.size() - 1);
    std::memcpy(entry.exeFile.data(), bytes.data(), length);
}

bool fillEntry(bool found, const PROCESSENTRY32W& process, ProcessEntry& entry) {
    if (!found)
        return false;
    entry.processId = process.th32ProcessID;
    storeImageName(process.szExeFile, entry);
    return true;
}

/// Moves `count` bytes with ReadProcessMemory or WriteProcessMemory. When the call fails as a
/// whole (Windows may refuse a transfer that meets a page it cannot copy), the bytes are moved
/// page by page up to the first page that fails.
template <typename Move>
std::size_t rawTransfer(std::uint64_t address, std::size_t count, Move move) {
    SIZE_T moved = 0;
    if (move(address, count, &moved))
        return count;
    constexpr std::uint64_t kPage = 4096;
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = address + done;
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kPage - at % kPage));
        moved = 0;
        if (!move(at, step, &moved))
            return done + std::min<std::size_t>(moved, step);
        done += step;
    }
    return done;
}

} // namespace

SnapshotHandle WindowsProcessApi::createProcessSnapshot() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr)
        return kInvalidSnapshot;
    return reinterpret_cast<SnapshotHandle>(snapshot);
}

bool WindowsProcessApi::processFirst(SnapshotHandle snapshot, ProcessEntry& entry) {
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    return fillEntry(::Process32FirstW(toHandle(snapshot), &process) != FALSE, process, entry);
}

bool WindowsProcessApi::processNext(SnapshotHandle snapshot, ProcessEntry& entry) {
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    return fillEntry(::Process32NextW(toHandle(snapshot), &process) != FALSE, process, entry);
}

bool WindowsProcessApi::closeSnapshot(SnapshotHandle snapshot) {
    return snapshot != kInvalidSnapshot && ::CloseHandle(toHandle(snapshot)) != FALSE;
}

Handle WindowsProcessApi::openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) {
    if (pid == 0)
        return 0;
    const HANDLE process = ::OpenProcess(access, inheritHandle ? TRUE : FALSE, pid);
    if (process == nullptr)
        return 0;
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
        ::CloseHandle(process);
        return 0;
    }
    return reinterpret_cast<Handle>(process);
}

bool WindowsProcessApi::closeHandle(Handle handle) {
    return handle != 0 && ::CloseHandle(toHandle(handle)) != FALSE;
}

std::size_t WindowsProcessApi::readMemory(Handle handle, RemoteAddress address, void* buffer,
                                          std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    return transferReadable(
        address, count,
        [&](std::uint64_t at, RegionInfo& region) {
            return queryRegion(handle, static_cast<RemoteAddress>(at), region);
        },
        [&](std::uint64_t at, std::size_t n) {
            return rawTransfer(at, n, [&](std::uint64_t from, std::size_t size, SIZE_T* moved) {
                return ::ReadProcessMemory(toHandle(handle), remote(from), out + (from - address),
                                           size, moved) != FALSE;
            });
        });
}

std::size_t WindowsProcessApi::writeMemory(Handle handle, RemoteAddress address, const void* data,
                                           std::size_t count) {
    const auto* in = static_cast<const char*>(data);
    return transferReadable(
        address, count,
        [&](std::uint64_t at, RegionInfo& region) {
            return queryRegion(handle, static_cast<RemoteAddress>(at), region);
        },
        [&](std::uint64_t at, std::size_t n) {
            return rawTransfer(at, n, [&](std::uint64_t to, std::size_t size, SIZE_T* moved) {
                return ::WriteProcessMemory(toHandle(handle), const_cast<void*>(remote(to)),
                                            in + (to - address), size, moved) != FALSE;
            });
        });
}

bool WindowsProcessApi::queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) {
    // A 32-bit build cannot name an address above its own pointers' range.
    if (handle == 0 || address > std::numeric_limits<std::uintptr_t>::max())
        return false;
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQueryEx(toHandle(handle), remote(address), &info, sizeof info) != sizeof info)
        return false;
    const auto base =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info.BaseAddress));
    const std::uint64_t end = std::min<std::uint64_t>(base + info.RegionSize, kAddressSpaceEnd);
    if (base > address || end <= address)
        return false;
    region.baseAddress = base;
    region.allocationBase =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info.AllocationBase));
    region.allocationProtect = info.AllocationProtect;
    region.regionSize = end - base;
    region.state = static_cast<RegionState>(info.State);
    region.protect = info.Protect;
    region.type = info.Type;
    return true;
}

std::uint64_t WindowsProcessApi::userSpaceEnd(Handle handle) {
    if (handle == 0)
        return 0;
    if constexpr (sizeof(void*) == 4) {
        return kAddressSpaceEnd32;
    } else {
        // A 32-bit process on 64-bit Windows runs under WOW64 and has 4 GiB at most.
        BOOL wow64 = FALSE;
        if (::IsWow64Process(toHandle(handle), &wow64) && wow64)
            return kAddressSpaceEnd32;
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        return static_cast<std::uint64_t>(
                   reinterpret_cast<std::uintptr_t>(system.lpMaximumApplicationAddress)) +
               1;
    }
}

std::uint64_t WindowsProcessApi::instanceId(Handle handle) {
    // The creation time: a process started later under the same id was created later. An
    // ended process has an exit code other than STILL_ACTIVE.
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD exitCode = 0;
    if (handle == 0 || !::GetExitCodeProcess(toHandle(handle), &exitCode) ||
        exitCode != STILL_ACTIVE ||
        !::GetProcessTimes(toHandle(handle), &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool WindowsProcessApi::findSharedMemory(Handle handle, const std::string& prefix,
                                         std::uint64_t preferredNumber, SharedMemoryView& view) {
    // Only the preferred name is looked up. Windows gives every process one id as seen from
    // everywhere, so an emulator names its object with the id seen here; and the names of the
    // objects a process maps cannot be listed through the documented interface.
    const std::string name = prefix + std::to_string(preferredNumber);
    if (handle == 0 || prefix.empty() || name.find('\\') != std::string::npos)
        return false;
    // Named file mappings carry no name in the processes that map them: the object is mapped
    // here too, whole, and the target's view is the mapped region of the same size whose first
    // bytes are the same. Nor do they carry the offset a view starts at, but a view of the
    // object's whole size can only start at its offset 0: a view of another part of it (the
    // BIOS, tables after the RAM) is smaller and never taken. A view of the RAM alone, smaller
    // than the object, is not found either; the start-up's scan finds that RAM.
    const std::wstring wideName(name.begin(), name.end());
    const HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, wideName.c_str());
    if (mapping == nullptr)
        return false;
    const void* ownView = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ::CloseHandle(mapping);
    if (ownView == nullptr)
        return false;
    MEMORY_BASIC_INFORMATION own{};
    ::VirtualQuery(ownView, &own, sizeof own);
    const std::size_t compared = std::min<std::size_t>(own.RegionSize, 65536);
    std::string theirs(compared, '\0');
    bool found = false;
    RegionInfo& region = view.region;
    const std::uint64_t end = userSpaceEnd(handle);
    RegionInfo candidate;
    for (std::uint64_t at = 0; at < end && queryRegion(handle, at, candidate);
         at = candidate.baseAddress + candidate.regionSize) {
        if (candidate.type != memtype::Mapped || candidate.regionSize != own.RegionSize ||
            candidate.state != RegionState::Commit || !isReadable(candidate))
            continue;
        SIZE_T read = 0;
        if (!::ReadProcessMemory(toHandle(handle), remote(candidate.baseAddress), theirs.data(),
                                 compared, &read) ||
            read != compared || std::memcmp(theirs.data(), ownView, compared) != 0)
            continue;
        const bool writable = candidate.protect == protect::ReadWrite ||
                              candidate.protect == protect::ExecuteReadWrite;
        if (!found || writable)
            region = candidate;
        found = true;
        if (writable)
            break;
    }
    ::UnmapViewOfFile(ownView);
    if (found)
        view.name = name;
    return found;
}

SystemInfo WindowsProcessApi::systemInfo() {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    auto address = [](const void* pointer) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    };
    SystemInfo info;
    info.pageSize = system.dwPageSize;
    info.minimumApplicationAddress = address(system.lpMinimumApplicationAddress);
    info.maximumApplicationAddress = address(system.lpMaximumApplicationAddress);
    info.activeProcessorMask = system.dwActiveProcessorMask;
    info.numberOfProcessors = system.dwNumberOfProcessors;
    info.processorType = system.dwProcessorType;
    info.allocationGranularity = system.dwAllocationGranularity;
    info.processorLevel = system.wProcessorLevel;
    info.processorRevision = system.wProcessorRevision;
    return info;
}

namespace {

std::string systemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::to_string(error);
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

/// One argument of a command line, quoted the way the C runtime splits it again: backslashes
/// are literal except before a quote, where they are doubled, and the quote escaped.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

OpenFailure WindowsProcessApi::diagnoseOpenFailure(ProcessId pid) {
    OpenFailure failure;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        const DWORD error = ::GetLastError();
        failure.systemError = systemMessage(error);
        if (error == ERROR_INVALID_PARAMETER)
            failure.cause = OpenFailureCause::Ended;
        else if (error == ERROR_ACCESS_DENIED)
            failure.cause = OpenFailureCause::OtherUser;
        return failure;
    }
    DWORD exitCode = 0;
    BOOL debugged = FALSE;
    if (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
        failure.cause = OpenFailureCause::Ended;
    } else if (const HANDLE full = ::OpenProcess(
                   PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, pid)) {
        ::CloseHandle(full);
    } else {
        const DWORD error = ::GetLastError();
        failure.systemError = systemMessage(error);
        // Visible but not to be touched: another user's, or running elevated.
        if (error == ERROR_ACCESS_DENIED)
            failure.cause = OpenFailureCause::OtherUser;
        else if (::CheckRemoteDebuggerPresent(process, &debugged) && debugged)
            failure.cause = OpenFailureCause::Traced;
    }
    ::CloseHandle(process);
    return failure;
}

StartResult WindowsProcessApi::startDetached(const StartRequest& request) {
    StartResult result;
    if (request.program.empty()) {
        result.error = "no program given";
        return result;
    }
    std::wstring commandLine;
    appendArgument(commandLine, wide(request.program));
    for (const std::string& arg : request.arguments)
        appendArgument(commandLine, wide(arg));
    const std::wstring folder = wide(request.workingDirectory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        result.error = systemMessage(::GetLastError());
        return result;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    result.pid = started.dwProcessId;
    return result;
}

std::unique_ptr<ProcessApi> createNativeProcessApi() {
    return std::make_unique<WindowsProcessApi>();
}

} // namespace platform
