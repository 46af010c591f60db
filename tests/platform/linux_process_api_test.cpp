// Linux-only behaviour of the backend: how image names are found in /proc (Wine processes,
// deleted images, names that are not ASCII) and which processes are left out.

#include "platform/linux/linux_process_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tobimaru::test {
namespace {

namespace fs = std::filesystem;

std::map<platform::ProcessId, std::string> listSnapshot(platform::ProcessApi& api) {
    std::map<platform::ProcessId, std::string> names;
    const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
    EXPECT_NE(snapshot, platform::kInvalidSnapshot);
    platform::ProcessEntry entry;
    for (bool more = api.processFirst(snapshot, entry); more;
         more = api.processNext(snapshot, entry))
        names[entry.processId] = entry.exeFile.data();
    EXPECT_TRUE(api.closeSnapshot(snapshot));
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
