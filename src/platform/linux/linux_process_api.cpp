#include "platform/linux/linux_process_api.h"

#include "platform/readable_extent.h"
#include "platform/shared_view_choice.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

namespace platform {

namespace {

/// Largest transfer asked of one pread / pwrite; the kernel caps a single call just below 2 GiB.
constexpr std::size_t kMaxTransfer = 1U << 30;
/// How long cached maps are trusted when a read or write stops short of what was asked. Reading
/// the maps again costs far more than a 64 KiB read, and a chunked scan meets every gap twice
/// (the chunk that runs into it, the read at its start), so one refresh serves both.
constexpr std::chrono::milliseconds kMapsTrust{10};

using Clock = std::chrono::steady_clock;

/// One mapping of the target, clipped to the 32-bit space.
struct Mapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t protect = protect::NoAccess;
    std::uint32_t type = memtype::Private;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

/// Calls a read-like system call again for as long as a signal interrupts it.
template <typename Call> ssize_t retryInterrupted(Call call) {
    ssize_t n;
    do
        n = call();
    while (n < 0 && errno == EINTR);
    return n;
}

/// Reads an open file from its current position to its end, handing each piece read to
/// `onPiece` (a std::string_view) until that returns false. False when a read fails.
template <typename OnPiece> bool readPieces(int fd, OnPiece onPiece) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = retryInterrupted([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0)
            return false;
        if (n == 0 || !onPiece(std::string_view(buffer, static_cast<std::size_t>(n))))
            return true;
    }
}

/// Reads a whole file; false when it cannot be opened or read.
bool readFile(int dirFd, const char* path, std::string& out) {
    FileDescriptor fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    out.clear();
    return readPieces(fd.get(), [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
}

std::string_view baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view stripDeleted(std::string_view path) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
        path.remove_suffix(kDeleted.size());
    return path;
}

bool isWineLoader(std::string_view name) {
    return name == "wine" || name == "wine64" || name == "wine-preloader" ||
           name == "wine64-preloader";
}

/// One parsed line of /proc/PID/maps.
struct MapsLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string_view perms;
    std::uint64_t offset = 0; // where in the mapped file or object the mapping starts
    std::uint64_t inode = 0;
    std::string_view path; // may hold spaces; empty for anonymous mappings
};

bool parseHex(std::string_view& text, std::uint64_t& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
}

std::string_view nextField(std::string_view& text) {
    auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(begin);
    auto end = std::min(text.find(' '), text.size());
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

/// Parses "start-end perms offset dev inode   path".
bool parseMapsLine(std::string_view line, MapsLine& out) {
    if (!parseHex(line, out.start) || line.empty() || line.front() != '-')
        return false;
    line.remove_prefix(1);
    if (!parseHex(line, out.end))
        return false;
    out.perms = nextField(line);
    std::string_view offset = nextField(line);
    nextField(line); // device
    std::string_view inode = nextField(line);
    if (out.perms.size() < 4 || inode.empty() || !parseHex(offset, out.offset) || !offset.empty())
        return false;
    std::from_chars(inode.data(), inode.data() + inode.size(), out.inode);
    auto pathStart = line.find_first_not_of(' ');
    out.path = pathStart == std::string_view::npos ? std::string_view{} : line.substr(pathStart);
    return true;
}

/// Calls `onLine` for each line of the maps text until it returns false.
template <typename OnLine> void forEachLine(std::string_view text, OnLine onLine) {
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (!onLine(line) || newline == std::string_view::npos)
            return;
        text.remove_prefix(newline + 1);
    }
}

std::uint32_t protectionOf(std::string_view perms) {
    const bool read = perms[0] == 'r';
    const bool write = perms[1] == 'w';
    const bool exec = perms[2] == 'x';
    // x86 pages cannot be write-only: a writable page reads too.
    if (exec)
        return write ? protect::ExecuteReadWrite : read ? protect::ExecuteRead : protect::Execute;
    if (write)
        return protect::ReadWrite;
    return read ? protect::ReadOnly : protect::NoAccess;
}

/// Reads the maps through the process directory. Lines are sorted by address, so reading stops
/// at the first line at or above kAddressSpaceEnd (the kernel's vsyscall page of a 64-bit
/// process). False when the maps cannot be read or show no address space at all (the process
/// ended, or is a kernel thread).
bool readMaps(int dirFd, std::vector<Mapping>& out) {
    FileDescriptor fd(::openat(dirFd, "maps", O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct Parsed {
        Mapping mapping;
        std::string path; // file-backed private mappings only
    };
    std::vector<Parsed> parsed;
    std::set<std::string, std::less<>> executableFiles;
    bool anyLine = false;
    bool above = false;
    std::string pending;
    const bool readAll = readPieces(fd.get(), [&](std::string_view piece) {
        pending.append(piece);
        auto lastNewline = pending.rfind('\n');
        if (lastNewline == std::string::npos)
            return true;
        forEachLine(std::string_view(pending).substr(0, lastNewline), [&](std::string_view line) {
            MapsLine fields;
            if (!parseMapsLine(line, fields))
                return true;
            anyLine = true;
            if (fields.start >= kAddressSpaceEnd) {
                above = true;
                return false;
            }
            Parsed entry;
            entry.mapping.start = fields.start;
            entry.mapping.end = std::min(fields.end, kAddressSpaceEnd);
            entry.mapping.protect = protectionOf(fields.perms);
            // The kernel's variable pages show as readable but cannot be read through the
            // memory file: to a reader they are no-access.
            if (fields.path.starts_with("[vvar"))
                entry.mapping.protect = protect::NoAccess;
            const bool fileBacked = fields.inode != 0 && fields.path.starts_with('/');
            if (fields.perms[3] == 's') {
                entry.mapping.type = memtype::Mapped;
            } else if (fileBacked) {
                entry.path = stripDeleted(fields.path);
                if (fields.perms[2] == 'x')
                    executableFiles.insert(entry.path);
            }
            parsed.push_back(std::move(entry));
            return true;
        });
        pending.erase(0, lastNewline + 1);
        return !above;
    });
    if (!readAll || !anyLine)
        return false;
    out.clear();
    out.reserve(parsed.size());
    for (Parsed& entry : parsed) {
        // A file that is also mapped executable is a program or library image; other files
        // are data mapped into memory.
        if (!entry.path.empty())
            entry.mapping.type =
                executableFiles.contains(entry.path) ? memtype::Image : memtype::Mapped;
        out.push_back(entry.mapping);
    }
    return true;
}

/// The region of the maps that holds `at`: a mapping is one committed region, a gap one free
/// region up to the next mapping (or to kAddressSpaceEnd).
bool describe(const std::vector<Mapping>& maps, std::uint64_t at, RegionInfo& region) {
    if (at >= kAddressSpaceEnd)
        return false;
    auto above = std::upper_bound(maps.begin(), maps.end(), at,
                                  [](std::uint64_t a, const Mapping& m) { return a < m.start; });
    if (above != maps.begin() && at < std::prev(above)->end) {
        const Mapping& m = *std::prev(above);
        region = RegionInfo{m.start,   m.start, m.protect, m.end - m.start, RegionState::Commit,
                            m.protect, m.type};
        return true;
    }
    const std::uint64_t low = above == maps.begin() ? 0 : std::prev(above)->end;
    const std::uint64_t high = above == maps.end() ? kAddressSpaceEnd : above->start;
    region = RegionInfo{low, 0, 0, high - low, RegionState::Free, protect::NoAccess, 0};
    return true;
}

std::string readComm(const std::string& dir) {
    std::string comm;
    if (!readFile(AT_FDCWD, (dir + "/comm").c_str(), comm))
        return {};
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
        comm.pop_back();
    return comm;
}

/// Wine names its processes after the Windows image, cut to the 15 characters `comm` holds. The
/// image file itself is mapped into the process: the first mapped file whose name starts with
/// the cut name gives the full one (same case preferred, else any case).
std::string fullWineName(const std::string& dir, const std::string& comm) {
    std::string maps;
    if (!readFile(AT_FDCWD, (dir + "/maps").c_str(), maps))
        return comm;
    std::string anyCase;
    std::string exact;
    forEachLine(maps, [&](std::string_view line) {
        MapsLine fields;
        if (!parseMapsLine(line, fields) || !fields.path.starts_with('/'))
            return true;
        std::string_view name = baseName(stripDeleted(fields.path));
        if (name.size() < comm.size())
            return true;
        if (name.starts_with(comm)) {
            exact = name;
            return false;
        }
        if (anyCase.empty() && ::strncasecmp(name.data(), comm.data(), comm.size()) == 0)
            anyCase = name;
        return true;
    });
    if (!exact.empty())
        return exact;
    return anyCase.empty() ? comm : anyCase;
}

} // namespace

struct LinuxProcessApi::Process {
    ProcessId pid = 0;
    /// The /proc/PID directory, opened as a path: lookups through it fail once this process
    /// instance is gone, even when a new process has taken its id.
    FileDescriptor dir;
    FileDescriptor mem;
    std::vector<Mapping> maps;
    Clock::time_point mapsReadAt;
    bool mapsStale = true;

    bool refreshMaps() {
        if (!readMaps(dir.get(), maps)) {
            mapsStale = true;
            return false;
        }
        mapsReadAt = Clock::now();
        mapsStale = false;
        return true;
    }

    /// The end of the run of accessible bytes (mapped, not no-access) that starts at `from`, at
    /// most `to`, as the cached maps describe it; `from` itself when that byte cannot be reached.
    /// Adjacent mappings continue the run, so a read spans them in one call.
    std::uint64_t accessibleEnd(std::uint64_t from, std::uint64_t to) const {
        return readableEnd(from, to, [this](std::uint64_t at, RegionInfo& region) {
            return describe(maps, at, region);
        });
    }

    /// As above, but re-reads the maps when the run stops short and the cached maps may be out
    /// of date (too old, or a transfer came up short since they were read).
    std::uint64_t currentAccessibleEnd(std::uint64_t from, std::uint64_t to) {
        std::uint64_t end = accessibleEnd(from, to);
        if (end < to && (mapsStale || Clock::now() - mapsReadAt > kMapsTrust) && refreshMaps())
            end = accessibleEnd(from, to);
        return end;
    }
};

LinuxProcessApi::LinuxProcessApi(std::string procRoot)
    : procRoot_(std::move(procRoot)), toAnsi_(::iconv_open("CP932", "UTF-8")) {}

LinuxProcessApi::~LinuxProcessApi() {
    if (toAnsi_ != reinterpret_cast<void*>(-1))
        ::iconv_close(static_cast<iconv_t>(toAnsi_));
}

SnapshotHandle LinuxProcessApi::createProcessSnapshot() {
    DIR* dir = ::opendir(procRoot_.c_str());
    if (!dir)
        return kInvalidSnapshot;
    Snapshot snapshot;
    while (const dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        ProcessId pid = 0;
        auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec == std::errc() && ptr == name.data() + name.size() && pid != 0)
            snapshot.pids.push_back(pid);
    }
    ::closedir(dir);
    SnapshotHandle id = nextId_++;
    snapshots_.emplace(id, std::move(snapshot));
    return id;
}

bool LinuxProcessApi::processFirst(SnapshotHandle snapshot, ProcessEntry& entry) {
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end())
        return false;
    it->second.next = 0;
    return fillEntry(it->second, entry);
}

bool LinuxProcessApi::processNext(SnapshotHandle snapshot, ProcessEntry& entry) {
    auto it = snapshots_.find(snapshot);
    return it != snapshots_.end() && fillEntry(it->second, entry);
}

bool LinuxProcessApi::closeSnapshot(SnapshotHandle snapshot) {
    return snapshots_.erase(snapshot) > 0;
}

bool LinuxProcessApi::fillEntry(Snapshot& snapshot, ProcessEntry& entry) {
    while (snapshot.next < snapshot.pids.size()) {
        ProcessId pid = snapshot.pids[snapshot.next++];
        std::string name;
        if (!imageName(pid, name))
            continue;
        std::string ansi = toAnsi(name);
        entry.processId = pid;
        entry.exeFile.fill('\0');
        std::memcpy(entry.exeFile.data(), ansi.data(),
                    std::min(ansi.size(), entry.exeFile.size() - 1));
        return true;
    }
    return false;
}

bool LinuxProcessApi::imageName(ProcessId pid, std::string& name) const {
    const std::string dir = procRoot_ + '/' + std::to_string(pid);
    char target[PATH_MAX];
    ssize_t length = ::readlink((dir + "/exe").c_str(), target, sizeof target);
    if (length < 0) {
        // Without permission to follow the link the process still has a name; without a link
        // at all (ENOENT) it has no address space (kernel thread, zombie) or has gone.
        if (errno != EACCES && errno != EPERM)
            return false;
        name = readComm(dir);
        return !name.empty();
    }
    name = baseName(stripDeleted(std::string_view(target, static_cast<std::size_t>(length))));
    if (!isWineLoader(name))
        return true;
    std::string comm = readComm(dir);
    if (comm.empty())
        return true;
    constexpr std::size_t kCommLength = 15;
    name = comm.size() == kCommLength ? fullWineName(dir, comm) : comm;
    return true;
}

std::string LinuxProcessApi::toAnsi(const std::string& name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii || toAnsi_ == reinterpret_cast<void*>(-1))
        return name;
    auto cd = static_cast<iconv_t>(toAnsi_);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // CP932 never needs more bytes than UTF-8 for the same text.
    std::string out(name.size(), '\0');
    char* in = const_cast<char*>(name.data());
    std::size_t inLeft = name.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return name; // not UTF-8, or no CP932 form: the raw bytes are the best name there is
    out.resize(out.size() - outLeft);
    return out;
}

Handle LinuxProcessApi::openProcess(std::uint32_t, bool, ProcessId pid) {
    if (pid == 0)
        return 0;
    auto process = std::make_unique<Process>();
    process->pid = pid;
    const std::string dir = procRoot_ + '/' + std::to_string(pid);
    process->dir.reset(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!process->dir.valid())
        return 0;
    process->mem.reset(::openat(process->dir.get(), "mem", O_RDWR | O_CLOEXEC));
    if (!process->mem.valid() || !process->refreshMaps())
        return 0;
    Handle handle = nextId_++;
    handles_.emplace(handle, std::move(process));
    return handle;
}

bool LinuxProcessApi::closeHandle(Handle handle) {
    return handles_.erase(handle) > 0;
}

LinuxProcessApi::Process* LinuxProcessApi::fromHandle(Handle handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

namespace {
/// Moves bytes between this process and the target's memory file from `from` to `end` with
/// `move` (pread or pwrite), and returns how many were moved before the first short transfer.
/// An unaligned start is moved on its own up to the next page boundary: the kernel copies
/// /proc/PID/mem a page at a time from the start address, so an unaligned transfer looks up two
/// target pages for every page it copies (a 64 KiB scan chunk that starts off a page boundary
/// read about 20% slower in one piece).
template <typename Buffer, typename Move>
std::size_t transfer(int fd, std::uint64_t from, std::uint64_t end, Buffer* buffer, Move move) {
    static const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t wanted = end - from;
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t ask = std::min(wanted - done, kMaxTransfer);
        if (const std::uint64_t intoPage = (from + done) % pageSize; intoPage != 0)
            ask = std::min<std::size_t>(ask, pageSize - intoPage);
        const ssize_t n = retryInterrupted(
            [&] { return move(fd, buffer + done, ask, static_cast<off_t>(from + done)); });
        // A short count still moved its bytes: they count, and the run ends after them.
        if (n > 0)
            done += static_cast<std::size_t>(n);
        if (n < static_cast<ssize_t>(ask))
            break;
    }
    return done;
}
} // namespace

template <typename Buffer, typename Move>
std::size_t LinuxProcessApi::transferWith(Handle handle, RemoteAddress address, Buffer* buffer,
                                          std::size_t count, Move move) {
    Process* process = fromHandle(handle);
    if (!process || count == 0)
        return 0;
    const std::uint64_t from = address;
    const std::uint64_t end =
        process->currentAccessibleEnd(from, std::min(from + count, kAddressSpaceEnd));
    const std::size_t done = transfer(process->mem.get(), from, end, buffer, move);
    if (done < end - from)
        process->mapsStale = true; // the target changed its mappings, or has ended
    return done;
}

std::size_t LinuxProcessApi::readMemory(Handle handle, RemoteAddress address, void* buffer,
                                        std::size_t count) {
    return transferWith(handle, address, static_cast<char*>(buffer), count, ::pread);
}

std::size_t LinuxProcessApi::writeMemory(Handle handle, RemoteAddress address, const void* data,
                                         std::size_t count) {
    return transferWith(handle, address, static_cast<const char*>(data), count, ::pwrite);
}

bool LinuxProcessApi::queryRegion(Handle handle, RemoteAddress address, RegionInfo& region) {
    Process* process = fromHandle(handle);
    return process && process->refreshMaps() && describe(process->maps, address, region);
}

bool LinuxProcessApi::queryRegions(Handle handle, RemoteAddress from, RemoteAddress to,
                                   std::vector<RegionInfo>& out) {
    out.clear();
    Process* process = fromHandle(handle);
    if (!process || !process->refreshMaps())
        return false;
    for (std::uint64_t at = from; at < to;) {
        RegionInfo region;
        if (!describe(process->maps, at, region))
            break;
        out.push_back(region);
        at = region.baseAddress + region.regionSize;
    }
    return !out.empty();
}

std::uint64_t LinuxProcessApi::userSpaceEnd(Handle handle) {
    Process* process = fromHandle(handle);
    if (!process)
        return 0;
    // Every 64-bit process has its stack and the kernel's pages for it near the top of a user
    // space far above 4 GiB; a 32-bit process has nothing there.
    if (process->maps.empty() || process->maps.back().end <= kAddressSpaceEnd32)
        return kAddressSpaceEnd32;
    constexpr std::uint64_t kFourLevelEnd = std::uint64_t{1} << 47;
    return process->maps.back().end <= kFourLevelEnd ? kFourLevelEnd : kAddressSpaceEnd;
}

std::uint64_t LinuxProcessApi::instanceId(Handle handle) {
    Process* process = fromHandle(handle);
    std::string stat;
    // Read through the handle's /proc directory: that fails once this instance has gone, even
    // when a new process has taken its id.
    if (!process || !readFile(process->dir.get(), "stat", stat))
        return 0;
    // The start time in clock ticks after boot is field 22. The command name (field 2) may hold
    // spaces and parentheses, so fields are counted from after its last closing parenthesis,
    // where field 3 begins.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::string_view rest = std::string_view(stat).substr(nameEnd + 1);
    // Field 3 is the state: a zombie (Z) or dead (X) process has ended and lost its memory, it
    // only waits for its parent to collect it.
    const std::size_t state = rest.find_first_not_of(' ');
    if (state == std::string_view::npos || rest[state] == 'Z' || rest[state] == 'X')
        return 0;
    constexpr int kStartTimeField = 22;
    for (int field = 3; !rest.empty(); ++field) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::string_view value = rest.substr(0, rest.find(' '));
        if (field == kStartTimeField) {
            std::uint64_t ticks = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), ticks);
            return error == std::errc() ? ticks + 1 : 0; // never 0 for a running process
        }
        rest.remove_prefix(value.size());
    }
    return 0;
}

bool LinuxProcessApi::findSharedMemory(Handle handle, const std::string& prefix,
                                       std::uint64_t preferredNumber, SharedMemoryView& view) {
    Process* process = fromHandle(handle);
    if (!process || prefix.empty() || prefix.find('/') != std::string::npos)
        return false;
    std::string maps;
    if (!readFile(process->dir.get(), "maps", maps))
        return false;
    // POSIX shared memory objects are files of /dev/shm; a process that has unlinked one still
    // maps it (then the kernel adds " (deleted)").
    constexpr std::string_view kShmDirectory = "/dev/shm/";
    SharedViewChoice choice(prefix, preferredNumber);
    forEachLine(maps, [&](std::string_view line) {
        MapsLine fields;
        if (!parseMapsLine(line, fields) || fields.perms[3] != 's')
            return true;
        const std::string_view path = stripDeleted(fields.path);
        if (!path.starts_with(kShmDirectory))
            return true;
        const std::uint32_t protection = protectionOf(fields.perms);
        const RegionInfo region{
            fields.start,        fields.start, protection,     fields.end - fields.start,
            RegionState::Commit, protection,   memtype::Mapped};
        return !choice.offer(path.substr(kShmDirectory.size()), fields.offset, region);
    });
    if (choice.found())
        view = choice.view();
    return choice.found();
}

SystemInfo LinuxProcessApi::systemInfo() {
    SystemInfo info;
    info.pageSize = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));
    info.minimumApplicationAddress = 0x00010000;
    info.maximumApplicationAddress = 0x7FFEFFFF;
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    info.numberOfProcessors = static_cast<std::uint32_t>(processors);
    info.activeProcessorMask = processors >= 64 ? ~0ULL : (1ULL << processors) - 1;
    info.processorType = 586; // PROCESSOR_INTEL_PENTIUM, as 32-bit Windows reports an x86
    info.allocationGranularity = 65536;
    info.processorLevel = 6;
    info.processorRevision = 0;
    return info;
}

OpenFailure explainOpenFailure(const OpenFailureFacts& facts) {
    OpenFailure failure;
    failure.ptraceScope = facts.ptraceScope;
    if (facts.openError != 0)
        failure.systemError = std::strerror(facts.openError);
    if (!facts.running) {
        failure.cause = OpenFailureCause::Ended;
    } else if (facts.ownerDiffers && !facts.mayTraceAnyone) {
        failure.cause = OpenFailureCause::OtherUser;
        failure.owner = facts.ownerName.empty() ? std::to_string(facts.ownerUid) : facts.ownerName;
    } else if (facts.ptraceScope == 3 || (facts.ptraceScope >= 1 && !facts.mayTraceAnyone)) {
        // Scope 1 lets a process open only its descendants and those that allowed it, scope 2
        // only holders of CAP_SYS_PTRACE, scope 3 nobody.
        failure.cause = OpenFailureCause::PtraceScope;
    } else if (facts.tracer != 0 && facts.tracer != facts.self) {
        failure.cause = OpenFailureCause::Traced;
        failure.tracer = facts.tracer;
    }
    return failure;
}

namespace {

/// The value of a "Key:\tvalue..." line of a proc status file; empty when there is none.
std::string_view statusField(std::string_view status, std::string_view key) {
    for (std::size_t at = 0; at < status.size();) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        std::string_view line = status.substr(at, end - at);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == ':') {
            line.remove_prefix(key.size() + 1);
            while (!line.empty() && (line.front() == '\t' || line.front() == ' '))
                line.remove_prefix(1);
            return line;
        }
        at = end + 1;
    }
    return {};
}

/// The whitespace-separated decimal numbers at the start of `text`.
std::vector<std::uint64_t> numbers(std::string_view text, int base = 10) {
    std::vector<std::uint64_t> values;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
        std::uint64_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value, base);
        if (error != std::errc())
            break;
        values.push_back(value);
        at = next;
    }
    return values;
}

} // namespace

OpenFailure LinuxProcessApi::diagnoseOpenFailure(ProcessId pid) {
    return explainOpenFailure(openFailureFacts(pid));
}

OpenFailureFacts LinuxProcessApi::openFailureFacts(ProcessId pid) {
    OpenFailureFacts facts;
    facts.self = static_cast<ProcessId>(::getpid());
    const std::string dir = procRoot_ + '/' + std::to_string(pid);
    std::string status;
    if (pid != 0 && readFile(AT_FDCWD, (dir + "/status").c_str(), status)) {
        const std::string_view state = statusField(status, "State");
        facts.running = !state.empty() && state.front() != 'Z' && state.front() != 'X';
        const std::vector<std::uint64_t> uids = numbers(statusField(status, "Uid"));
        const std::uint32_t own = ::geteuid();
        if (!uids.empty()) {
            facts.ownerUid = static_cast<std::uint32_t>(uids.front());
            for (std::size_t i = 0; i < uids.size() && i < 3; ++i)
                facts.ownerDiffers = facts.ownerDiffers || uids[i] != own;
        }
        if (const auto tracer = numbers(statusField(status, "TracerPid")); !tracer.empty())
            facts.tracer = static_cast<ProcessId>(tracer.front());
        passwd entry{};
        passwd* found = nullptr;
        char buffer[1024];
        if (facts.ownerDiffers &&
            ::getpwuid_r(facts.ownerUid, &entry, buffer, sizeof buffer, &found) == 0 && found)
            facts.ownerName = found->pw_name;
        FileDescriptor mem(::open((dir + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
        if (!mem.valid())
            facts.openError = errno;
    }
    std::string scope;
    if (readFile(AT_FDCWD, (procRoot_ + "/sys/kernel/yama/ptrace_scope").c_str(), scope))
        if (const auto value = numbers(scope); !value.empty() && value.front() <= 3)
            facts.ptraceScope = static_cast<int>(value.front());
    // CAP_SYS_PTRACE is bit 19 of the effective capabilities.
    std::string self;
    if (readFile(AT_FDCWD, "/proc/self/status", self))
        if (const auto caps = numbers(statusField(self, "CapEff"), 16); !caps.empty())
            facts.mayTraceAnyone = (caps.front() >> 19) & 1;
    return facts;
}

std::unique_ptr<ProcessApi> createNativeProcessApi() {
    return std::make_unique<LinuxProcessApi>();
}

} // namespace platform
