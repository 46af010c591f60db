// Linux-only behaviour of the backend: how image names are found in /proc (Wine processes,
// deleted images, names that are not ASCII) and which processes are left out.

#include "platform/linux/linux_process_api.h"
#include "process/process_snapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tobimaru::test {
namespace {

namespace fs = std::filesystem;

std::map<platform::ProcessId, std::string> listSnapshot(platform::ProcessApi& api) {
    std::map<platform::ProcessId, std::string> names;
    const SnapshotWalk walk = walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
        names[entry.processId] = entry.exeFile.data();
        return true;
    });
    EXPECT_TRUE(walk.taken);
    EXPECT_TRUE(walk.closed);
    return names;
}

/// A directory tree laid out like /proc, removed at the end.
class FakeProcTree {
public:
    FakeProcTree() {
        std::string pattern = (fs::path(::testing::TempDir()) / "proc-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~FakeProcTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

    /// A process with an exe link to `exe` (none when empty), and `comm` and `maps` files.
    void add(platform::ProcessId pid, const std::string& exe, const std::string& comm,
             const std::vector<std::string>& mappedFiles = {}) {
        const fs::path dir = root_ / std::to_string(pid);
        fs::create_directories(dir);
        if (!exe.empty())
            fs::create_symlink(exe, dir / "exe");
        std::ofstream(dir / "comm") << comm << '\n';
        std::ofstream maps(dir / "maps");
        maps << "00010000-00020000 rw-p 00000000 00:00 0 \n";
        std::uint32_t start = 0x00400000;
        for (const std::string& file : mappedFiles) {
            char line[96];
            std::snprintf(line, sizeof line, "%08x-%08x r--p 00000000 fe:00 %u                  ",
                          start, start + 0x1000, start >> 12);
            maps << line << file << '\n';
            start += 0x10000;
        }
    }

    /// A process whose maps file holds `maps` and whose mem file holds `bytes` at `at` and ends
    /// right after them (a sparse file: nothing is stored below `at`).
    void addMemory(platform::ProcessId pid, const std::string& maps, std::uint64_t at,
                   const std::vector<std::uint8_t>& bytes) {
        const fs::path dir = root_ / std::to_string(pid);
        fs::create_directories(dir);
        std::ofstream(dir / "maps") << maps;
        std::ofstream mem(dir / "mem", std::ios::binary);
        mem.seekp(static_cast<std::streamoff>(at));
        mem.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(mem.good()) << "cannot write the fake mem file";
    }

private:
    fs::path root_;
};

TEST(LinuxImageNames, FollowTheExeLinkOrWinesProcessName) {
    struct Case {
        std::string exe;
        std::string comm;
        std::vector<std::string> mappedFiles;
        std::string expected; // CP932 bytes
        const char* label;
    };
    const std::string vgsPath =
        "/home/u/.wine/drive_c/Program Files/Connectix/VirtualGameStation.exe";
    const std::vector<Case> cases = {
        {"/opt/emu/TNKXFS.DAT", "TNKXFS.DAT", {}, "TNKXFS.DAT", "native program"},
        {"/opt/emu/BLEEM!.EXE (deleted)", "BLEEM!.EXE", {}, "BLEEM!.EXE", "deleted image file"},
        {"/usr/lib/wine/wine64", "BLEEM!.EXE", {}, "BLEEM!.EXE", "wine64 with a short name"},
        {"/usr/bin/wine", "TNKXFS.DAT", {}, "TNKXFS.DAT", "wine"},
        {"/usr/lib/wine/wine64-preloader",
         "VirtualGameStat",
         {"/usr/lib/wine/ntdll.so", vgsPath},
         "VirtualGameStation.exe",
         "cut name completed from the mapped image, path with spaces"},
        {"/usr/lib/wine/wine-preloader",
         "VirtualGameStat",
         {"/x/VIRTUALGAMESTATION.EXE (deleted)"},
         "VIRTUALGAMESTATION.EXE",
         "cut name completed in any case"},
        {"/usr/lib/wine/wine64",
         "VirtualGameStat",
         {"/x/VIRTUALGAMESTATION.DLL", vgsPath},
         "VirtualGameStation.exe",
         "same case preferred over an earlier mapping in another case"},
        {"/usr/lib/wine/wine64",
         "VirtualGameStat",
         {"/x/other.dll"},
         "VirtualGameStat",
         "cut name without its image mapped"},
        {"/opt/\xE3\x81\xA8\xE3\x81\xB3\xE3\x81\xBE\xE3\x82\x8B",
         "x",
         {},
         "\x82\xC6\x82\xD1\x82\xDC\x82\xE9",
         "UTF-8 name in CP932"},
        {"/opt/\xFF\xFE"
         "abc",
         "x",
         {},
         "\xFF\xFE"
         "abc",
         "not UTF-8: raw bytes"},
    };
    FakeProcTree tree;
    platform::ProcessId pid = 100;
    for (const Case& c : cases)
        tree.add(pid++, c.exe, c.comm, c.mappedFiles);
    platform::LinuxProcessApi api(tree.root().string());
    const auto names = listSnapshot(api);

    pid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto found = names.find(pid++);
        ASSERT_NE(found, names.end());
        EXPECT_EQ(found->second, c.expected);
    }
}

TEST(LinuxImageNames, ProcessesWithoutAnImageAreLeftOut) {
    FakeProcTree tree;
    tree.add(2, "", "kthreadd");
    tree.add(300, "/usr/bin/TNKXFS.DAT", "TNKXFS.DAT");
    fs::create_directories(tree.root() / "self");
    std::ofstream(tree.root() / "uptime") << "1.0 1.0\n";
    platform::LinuxProcessApi api(tree.root().string());

    const auto names = listSnapshot(api);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.count(300), 1u);
    EXPECT_EQ(api.openProcess(platform::kProcessAllAccess, false, 2), 0);
}

TEST(LinuxImageNames, MissingProcRootFailsTheSnapshot) {
    platform::LinuxProcessApi api((fs::path(::testing::TempDir()) / "no-such-proc").string());
    EXPECT_EQ(api.createProcessSnapshot(), platform::kInvalidSnapshot);
}

/// Bytes 0, 1, 2, ... wrapping at 251, so that a shifted copy shows.
std::vector<std::uint8_t> numbered(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

// Regression: a read that stopped short inside a mapping (a file mapped past its end, or maps
// changed since they were read) dropped the bytes it had moved and reported 0.
TEST(LinuxMemory, ReadThatStopsShortReturnsTheBytesItMoved) {
    // The maps call 0x1000..0x5000 readable; the memory file ends at 0x2800.
    constexpr std::uint64_t kStart = 0x1000;
    const std::vector<std::uint8_t> stored = numbered(0x1800);
    FakeProcTree tree;
    tree.addMemory(7, "00001000-00005000 rw-p 00000000 00:00 0 \n", kStart, stored);
    platform::LinuxProcessApi api(tree.root().string());
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 7);
    ASSERT_NE(handle, 0);

    const struct {
        platform::RemoteAddress address;
        std::size_t count;
        std::size_t expected;
        const char* label;
    } cases[] = {
        {0x1000, 0x4000, 0x1800, "page-aligned start, stops at the file's end"},
        {0x1010, 0x4000, 0x17F0, "unaligned start: the head is moved on its own first"},
        {0x1FFF, 0x2000, 0x801, "one byte before a page boundary"},
        {0x2000, 0x0100, 0x0100, "wholly inside the file"},
        {0x1000, 0x4000, 0x1800, "again, after a short read marked the maps stale"},
        {0x2800, 0x0010, 0, "nothing left to move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> buffer(c.count, 0xEE);
        ASSERT_EQ(api.readMemory(handle, c.address, buffer.data(), c.count), c.expected);
        const auto from = stored.begin() + static_cast<std::ptrdiff_t>(c.address - kStart);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, from));
    }
    EXPECT_TRUE(api.closeHandle(handle));
}

// A 64-bit process's space is whole: a mapping across 4 GiB is one region, a read runs over the
// 4 GiB line, and mappings far above it are described and read; the kernel's vsyscall page above
// the user space is not. Its user space ends at 2^47, a 32-bit process's at 2^32.
TEST(LinuxMemory, SixtyFourBitSpaceIsWalkedWhole) {
    const std::string maps = "00010000-00020000 rw-p 00000000 00:00 0 \n"
                             "fffff000-100001000 rw-p 00000000 00:00 0 \n"
                             "7f0000000000-7f0000001000 r--p 00000000 00:00 0 \n"
                             "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
    constexpr std::uint64_t kStart = 0xFFFFF000;
    const std::vector<std::uint8_t> stored = numbered(0x2000); // up to 0x100001000
    FakeProcTree tree;
    tree.addMemory(8, maps, kStart, stored);
    tree.addMemory(9, "00010000-00020000 rw-p 00000000 00:00 0 \n", 0x10000, numbered(0x10000));
    platform::LinuxProcessApi api(tree.root().string());
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 8);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(api.userSpaceEnd(handle), std::uint64_t{1} << 47);

    for (platform::RemoteAddress address :
         {std::uint64_t{0xFFFFF000}, std::uint64_t{0x100000FFF}}) {
        SCOPED_TRACE(address);
        platform::RegionInfo region;
        ASSERT_TRUE(api.queryRegion(handle, address, region));
        EXPECT_EQ(region.baseAddress, kStart);
        EXPECT_EQ(region.regionSize, 0x2000u);
        EXPECT_EQ(region.state, platform::RegionState::Commit);
        EXPECT_EQ(region.protect, platform::protect::ReadWrite);
    }
    platform::RegionInfo high;
    ASSERT_TRUE(api.queryRegion(handle, 0x7f0000000800, high));
    EXPECT_EQ(high.baseAddress, 0x7f0000000000u);
    EXPECT_EQ(high.protect, platform::protect::ReadOnly);
    platform::RegionInfo top;
    ASSERT_TRUE(api.queryRegion(handle, 0x7f0000001000, top));
    EXPECT_EQ(top.state, platform::RegionState::Free);
    EXPECT_EQ(top.baseAddress + top.regionSize, platform::kAddressSpaceEnd);

    std::vector<std::uint8_t> buffer(0x200, 0xEE);
    ASSERT_EQ(api.readMemory(handle, 0xFFFFFF00, buffer.data(), buffer.size()), 0x200u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), stored.begin() + 0xF00));
    EXPECT_TRUE(api.closeHandle(handle));

    const platform::Handle narrow = api.openProcess(platform::kProcessAllAccess, false, 9);
    ASSERT_NE(narrow, 0);
    EXPECT_EQ(api.userSpaceEnd(narrow), platform::kAddressSpaceEnd32);
    EXPECT_TRUE(api.closeHandle(narrow));
}

// The exported RAM of an emulator is found among the shared mappings by its object's name: a
// view that maps the object from its start (never one of a later part of it, though mapped
// lower), the writable view over a read-only one, an unlinked object too, the name with the
// preferred number before another number (a sandboxed emulator's), and never a private file
// mapping, a file outside /dev/shm or a name that is not the prefix and digits.
TEST(LinuxMemory, SharedMemoryIsFoundByNameAndOffset) {
    const std::string maps =
        "08000000-08200000 rw-s 00800000 00:1a 11 /dev/shm/pcsx-redux-wram-7\n"
        "10000000-10800000 r--s 00000000 00:1a 11 /dev/shm/pcsx-redux-wram-7\n"
        "20000000-20800000 rw-s 00000000 00:1a 11 /dev/shm/pcsx-redux-wram-7\n"
        "30000000-30200000 rw-s 00000000 00:1a 12 /dev/shm/duckstation_7 (deleted)\n"
        "40000000-40800000 rw-p 00000000 00:1a 13 /dev/shm/private_7\n"
        "50000000-50800000 rw-s 00000000 00:1a 14 /dev/shm/pcsx-redux-wram-77\n"
        "58000000-58200000 rw-s 00200000 00:1a 15 /dev/shm/shifted_3\n"
        "60000000-60800000 r--s 00000000 00:1a 16 /dev/shm/sandboxed_2\n"
        "68000000-68800000 rw-s 00000000 00:1a 17 /dev/shm/sandboxed_3\n"
        "70000000-70800000 rw-s 00000000 00:1a 18 /dev/shm/sandboxed_x4\n"
        "78000000-78800000 rw-s 00000000 00:1a 19 /tmp/sandboxed_5\n";
    FakeProcTree tree;
    tree.addMemory(7, maps, 0x10000000, numbered(0x10));
    platform::LinuxProcessApi api(tree.root().string());
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 7);
    ASSERT_NE(handle, 0);
    struct Found {
        std::uint64_t base, size;
        std::string name;
        std::uint32_t protect;
    };
    const struct {
        std::string prefix;
        std::uint64_t number;
        std::optional<Found> found;
        const char* label;
    } cases[] = {
        {"pcsx-redux-wram-", 7,
         Found{0x20000000, 0x800000, "pcsx-redux-wram-7", platform::protect::ReadWrite},
         "the writable view of offset 0, past a lower view of offset 8 MiB and a read-only one"},
        {"pcsx-redux-wram-", 77,
         Found{0x50000000, 0x800000, "pcsx-redux-wram-77", platform::protect::ReadWrite},
         "the preferred number over a lower object of another"},
        {"pcsx-redux-wram-", 8,
         Found{0x20000000, 0x800000, "pcsx-redux-wram-7", platform::protect::ReadWrite},
         "the preferred number absent: the first other number's writable view"},
        {"duckstation_", 7,
         Found{0x30000000, 0x200000, "duckstation_7", platform::protect::ReadWrite},
         "an unlinked object"},
        {"sandboxed_", 9, Found{0x68000000, 0x800000, "sandboxed_3", platform::protect::ReadWrite},
         "another number: a writable view over a read-only one of a third number"},
        {"sandboxed_", 2, Found{0x60000000, 0x800000, "sandboxed_2", platform::protect::ReadOnly},
         "the preferred number, read-only, over another number's writable view"},
        {"shifted_", 3, std::nullopt, "only a view of offset 2 MiB"},
        {"private_", 7, std::nullopt, "a private mapping"},
        {"pcsx-redux-wram", 7, std::nullopt, "a prefix followed by more than digits"},
        {"../shm/duckstation_", 7, std::nullopt, "a prefix with a slash"},
        {"", 7, std::nullopt, "an empty prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::SharedMemoryView view;
        ASSERT_EQ(api.findSharedMemory(handle, c.prefix, c.number, view), c.found.has_value());
        if (c.found) {
            EXPECT_EQ(view.region.baseAddress, c.found->base);
            EXPECT_EQ(view.region.regionSize, c.found->size);
            EXPECT_EQ(view.name, c.found->name);
            EXPECT_EQ(view.region.protect, c.found->protect);
        }
    }
    EXPECT_TRUE(api.closeHandle(handle));
}

/// A POSIX shared memory object of this test process, unlinked and unmapped at the end.
class OwnSharedObject {
public:
    OwnSharedObject(std::string name, std::size_t size) : name_("/" + std::move(name)) {
        fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OwnSharedObject() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::shm_unlink(name_.c_str());
        }
    }
    bool valid() const { return fd_ >= 0; }
    /// Maps `size` bytes of the object from `offset` at `at` (which must be reserved).
    void* mapAt(void* at, std::size_t size, std::size_t offset) const {
        void* view = ::mmap(at, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_,
                            static_cast<off_t>(offset));
        return view == MAP_FAILED ? nullptr : view;
    }

private:
    std::string name_;
    int fd_ = -1;
};

// A process in a sandbox names its object with the id it sees inside, and maps the part of the
// object after the RAM below the RAM's own view: the kernel's maps of a real process lead to the
// view of offset 0 under the other number, and to nothing once only the later part is mapped.
TEST(LinuxMemory, ASandboxedObjectIsFoundByItsViewOfOffsetZero) {
    constexpr std::size_t kMiB = 0x100000;
    const auto pid = static_cast<platform::ProcessId>(::getpid());
    const std::string prefix = "tobimaru-test-" + std::to_string(pid) + "-wram-";
    const std::string name = prefix + std::to_string(pid + 1u);
    OwnSharedObject object(name, 10 * kMiB);
    if (!object.valid())
        GTEST_SKIP() << "cannot create a POSIX shared memory object here";
    // One reservation, so that the later part's view lies below the RAM's.
    void* const reserved =
        ::mmap(nullptr, 10 * kMiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    auto* const low = static_cast<char*>(reserved);
    ASSERT_EQ(object.mapAt(low, 2 * kMiB, 8 * kMiB), low);
    ASSERT_EQ(object.mapAt(low + 2 * kMiB, 8 * kMiB, 0), low + 2 * kMiB);

    platform::LinuxProcessApi api;
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, pid);
    ASSERT_NE(handle, 0);
    platform::SharedMemoryView view;
    ASSERT_TRUE(api.findSharedMemory(handle, prefix, pid, view));
    EXPECT_EQ(view.name, name);
    EXPECT_EQ(view.region.baseAddress, reinterpret_cast<std::uintptr_t>(low + 2 * kMiB));
    EXPECT_EQ(view.region.regionSize, 8 * kMiB);

    ::munmap(low + 2 * kMiB, 8 * kMiB);
    EXPECT_FALSE(api.findSharedMemory(handle, prefix, pid, view))
        << "a view of offset 8 MiB alone is not the RAM";
    EXPECT_TRUE(api.closeHandle(handle));
    ::munmap(low, 2 * kMiB);
}

/// The first process of the real /proc that is a kernel thread, or 0 when none is visible.
platform::ProcessId findKernelThread() {
    constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    for (const auto& item : fs::directory_iterator("/proc")) {
        const std::string name = item.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(item.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        unsigned long flags = 0;
        for (int i = 0; i < 6; ++i) // state ppid pgrp session tty_nr tpgid
            fields >> skip;
        fields >> flags;
        if (flags & kKernelThreadFlag)
            return static_cast<platform::ProcessId>(std::stoul(name));
    }
    return 0;
}

// The instance is the start time in /proc/PID/stat, read past the command name (which may hold
// spaces and parentheses); a process that has ended but is not yet collected by its parent (a
// zombie) is no instance any more.
TEST(LinuxInstances, StartTimeOfALiveProcessOnly) {
    const struct {
        const char* stat;
        std::uint64_t instance;
        const char* label;
    } cases[] = {
        {"7 (TNKXFS.DAT) R 1 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 12345 999 88", 12346,
         "running"},
        {"7 (TNKXFS.DAT) S 1 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 12345 999 88", 12346,
         "sleeping"},
        {"7 (a) Z (b) S 1 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 77 999 88", 78,
         "a name holding \") Z (\""},
        {"7 (TNKXFS.DAT) Z 1 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 12345 999 88", 0,
         "zombie"},
        {"7 (TNKXFS.DAT) X 1 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 12345 999 88", 0, "dead"},
        {"7 (TNKXFS.DAT) R 1 7 7", 0, "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcTree tree;
        tree.addMemory(7, "00001000-00002000 rw-p 00000000 00:00 0 \n", 0x1000, {1, 2, 3});
        std::ofstream(tree.root() / "7" / "stat") << c.stat << '\n';
        platform::LinuxProcessApi api(tree.root().string());
        const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, 7);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(api.instanceId(handle), c.instance);
        EXPECT_TRUE(api.closeHandle(handle));
    }
}

// An emulator that restarts by executing itself anew keeps its id and start time: a handle
// opened before must not reach the new image, so code written through it goes nowhere.
TEST(LinuxInstances, AHandleOpenedBeforeAnExecReachesNothingAfterIt) {
    static const char marker[] = "before the exec";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        ::close(go[1]);
        if (::read(go[0], &byte, 1) == 1)
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(1);
    }
    ::close(go[0]);
    platform::LinuxProcessApi api;
    const auto pid = static_cast<platform::ProcessId>(child);
    const platform::Handle before = api.openProcess(platform::kProcessAllAccess, false, pid);
    ASSERT_NE(before, 0);
    char read[sizeof marker] = {};
    const auto address = reinterpret_cast<platform::RemoteAddress>(marker);
    EXPECT_EQ(api.readMemory(before, address, read, sizeof read), sizeof read);
    EXPECT_STREQ(read, marker) << "the child is a copy of this process until it executes";
    const std::uint64_t instance = api.instanceId(before);

    ASSERT_EQ(::write(go[1], "x", 1), 1);
    const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
    std::error_code error;
    for (int i = 0; i < 500 && fs::read_symlink(exe, error).filename() != "sleep"; ++i)
        ::usleep(10000);
    ASSERT_EQ(fs::read_symlink(exe, error).filename(), "sleep");

    EXPECT_EQ(api.readMemory(before, address, read, sizeof read), 0u);
    const char byte = 1;
    EXPECT_EQ(api.writeMemory(before, address, &byte, 1), 0u);
    EXPECT_EQ(api.instanceId(before), instance) << "the same process, started when it was";
    const platform::Handle after = api.openProcess(platform::kProcessAllAccess, false, pid);
    ASSERT_NE(after, 0);
    EXPECT_EQ(api.instanceId(after), instance);
    EXPECT_TRUE(api.closeHandle(after));
    EXPECT_TRUE(api.closeHandle(before));
    ::close(go[1]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(LinuxImageNames, KernelThreadsAreNotListed) {
    const platform::ProcessId kernelThread = findKernelThread();
    if (kernelThread == 0)
        GTEST_SKIP() << "no kernel thread is visible in this /proc";
    platform::LinuxProcessApi api;
    const auto names = listSnapshot(api);
    EXPECT_EQ(names.count(kernelThread), 0u);
    EXPECT_EQ(names.count(static_cast<platform::ProcessId>(::getpid())), 1u);
}

} // namespace
} // namespace tobimaru::test
