// The Windows backend on what the contract suite does not cover: image names in code page 932
// whatever the system's ANSI code page is (under Wine here it is not 932), and an emulator's RAM
// exported as a named file mapping.

#include "platform/windows/windows_process_api.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tobimaru::test {
namespace {

TEST(WindowsImageNames, JapaneseNamesComeOutInCodePage932) {
    // "とびまる.EXE": UTF-16 for the file, Shift-JIS bytes for the snapshot.
    const std::wstring wideName = L"\u3068\u3073\u307E\u308B.EXE";
    const std::string expected = "\x82\xC6\x82\xD1\x82\xDC\x82\xE9.EXE";
    if (::GetACP() == 932)
        GTEST_SKIP() << "the ANSI code page is 932 here: the conversion would not show";

    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tobimaru-names-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy = dir / wideName;
    std::filesystem::copy_file(StandIn::executable(StandIn::Image::Tnkxfs), copy,
                               std::filesystem::copy_options::overwrite_existing);
    const std::u8string utf8 = copy.u8string();
    {
        StandIn standIn(StandIn::Image::Tnkxfs, {}, std::chrono::seconds(60), StandIn::Host::Native,
                        std::string(utf8.begin(), utf8.end()));
        platform::WindowsProcessApi api;
        const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
        ASSERT_NE(snapshot, platform::kInvalidSnapshot);
        platform::ProcessEntry entry;
        std::string shown;
        for (bool more = api.processFirst(snapshot, entry); more;
             more = api.processNext(snapshot, entry))
            if (entry.processId == standIn.pid())
                shown = entry.exeFile.data();
        EXPECT_TRUE(api.closeSnapshot(snapshot));
        EXPECT_EQ(shown, expected);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The stand-in's RAM in a named file mapping is found in its process by the mapping's name: the
// region is the RAM the READY line names, and another name finds nothing.
TEST(WindowsSharedMemory, TheNamedMappingsViewIsFound) {
    StandIn standIn(StandIn::Image::Tnkxfs, {"--shm=tobimaru-wram-%p"}, std::chrono::seconds(60));
    platform::WindowsProcessApi api;
    const platform::Handle handle =
        api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
    ASSERT_NE(handle, 0);
    platform::SharedMemoryView view;
    ASSERT_TRUE(api.findSharedMemory(handle, "tobimaru-wram-", standIn.pid(), view));
    EXPECT_EQ(view.name, standIn.shm());
    EXPECT_EQ(view.region.baseAddress, standIn.ram());
    EXPECT_GE(view.region.regionSize, 0x200000u);
    EXPECT_FALSE(api.findSharedMemory(handle, "tobimaru-wram-not-", standIn.pid(), view));
    EXPECT_FALSE(api.findSharedMemory(handle, "tobimaru-wram-", standIn.pid() + 1, view));
    EXPECT_TRUE(api.closeHandle(handle));
}

// A program started on its own gets its arguments whole (blanks in them too), can
// be opened, and once it has ended, the failed open says so.
TEST(WindowsStart, TheProgramGetsItsArgumentsAndCanBeOpened) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tobimaru start test";
    fs::create_directories(folder);
    const fs::path ready = folder / "ready file";
    fs::remove(ready);
    platform::WindowsProcessApi api;
    const platform::StartResult started =
        api.startDetached({StandIn::executable(StandIn::Image::Tnkxfs),
                           {"--headless", "--ready-file=" + ready.string()},
                           {}});
    ASSERT_NE(started.pid, 0u) << started.error;
    for (int i = 0; i < 200 && !fs::exists(ready); ++i)
        ::Sleep(50);
    ASSERT_TRUE(fs::exists(ready)) << "the program did not get its arguments whole";

    const platform::Handle handle =
        api.openProcess(platform::kProcessAllAccess, false, started.pid);
    ASSERT_NE(handle, 0);
    EXPECT_NE(api.instanceId(handle), 0u);
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, started.pid);
    ASSERT_NE(process, nullptr);
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, 10000);
    ::CloseHandle(process);
    EXPECT_TRUE(api.closeHandle(handle));
    EXPECT_EQ(api.openProcess(platform::kProcessAllAccess, false, started.pid), 0);
    EXPECT_EQ(api.diagnoseOpenFailure(started.pid).cause, platform::OpenFailureCause::Ended);
    fs::remove_all(folder);

    const platform::StartResult failed = api.startDetached({"C:\\no\\such\\emulator.exe", {}, {}});
    EXPECT_EQ(failed.pid, 0u);
    EXPECT_FALSE(failed.error.empty());
}

} // namespace
} // namespace tobimaru::test
