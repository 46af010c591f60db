// Starting a program on its own, and telling why a process could not be opened, on Linux.

#include "platform/linux/linux_process_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tobimaru::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::OpenFailureCause;

// Gives the whole file as text, or an empty string when it cannot be opened.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Fields 4 (parent) and 6 (session) of /proc/PID/stat.
std::pair<long, long> parentAndSession(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    // The name in field 2 stands in parentheses and may itself hold spaces or a ')'. Searching for
    // the last ')' skips it whole: in "7 (a) b) S 1 7 7" the rest starts at the S, two characters
    // past that ')', so the next reads are state, parent, group and session.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    long parent = 0, group = 0, session = 0;
    rest >> state >> parent >> group >> session;
    return {parent, session};
}

/// Ends a process this test started (it is not this process's child: it is not reaped here).
void end(platform::ProcessId pid) {
    // kill() with 0 would signal the caller's whole process group, this test included, so the pid
    // of a failed start must not get that far.
    if (pid != 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::path(::testing::TempDir()) / "start-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // Taking an error code keeps remove_all() from reporting a failed removal by throwing,
        // which in a destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Polls up to 500 times, 10 ms apart, about 5 seconds in all, so a missing file fails the test
// rather than hanging it. The last check also counts a file that turned up during the final sleep.
bool waitFor(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(10ms);
    return fs::exists(file);
}

TEST(LinuxStart, TheProgramRunsOnItsOwnWithItsArgumentsAndFolder) {
    TempDir dir;
    // `sh -c` takes the first word after the script as $0 and the rest as "$@". This path is
    // therefore the script's rename target and does not show up among the noted arguments.
    const fs::path out = dir.path() / "out";
    platform::LinuxProcessApi api;
    // The script notes its arguments, folder and input, then becomes a sleep under the same id.
    const platform::StartResult started = api.startDetached(
        {"/bin/sh",
         {"-c",
          "printf '%s\\n' \"$@\" > args; pwd > folder; readlink /proc/self/fd/0 > input; "
          "mv args \"$0\"; exec sleep 30",
          out.string(), "two words", "a \"quoted\" one", ""},
         dir.path().string()});
    ASSERT_NE(started.pid, 0u) << started.error;
    EXPECT_TRUE(started.error.empty());
    // Waiting for this one file covers all three: the script writes args, folder and input first
    // and renames args to this name last, so none of them is read half written.
    ASSERT_TRUE(waitFor(out));
    // Each argument takes one line, so the final empty one shows up as the blank line at the end.
    // Spaces and quotes arriving unchanged show that the words were not split on the way.
    EXPECT_EQ(readText(out), "two words\na \"quoted\" one\n\n");
    EXPECT_EQ(readText(dir.path() / "folder"), fs::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(readText(dir.path() / "input"), "/dev/null\n");

    const auto [parent, session] = parentAndSession(static_cast<pid_t>(started.pid));
    EXPECT_NE(parent, ::getpid()) << "not this process's child: it outlives it";
    EXPECT_NE(session, ::getsid(0)) << "a session of its own: the terminal's hang-up misses it";
    EXPECT_EQ(::kill(static_cast<pid_t>(started.pid), 0), 0) << "still running";

    const platform::Handle handle =
        api.openProcess(platform::kProcessAllAccess, false, started.pid);
    EXPECT_NE(handle, 0) << "this process may open the program it started";
    api.closeHandle(handle);
    end(started.pid);
}

// A failed start must give pid 0 and a text that opens with the failing call, then the system's
// reason. An empty program name has no such call to blame and gets a text of its own.
TEST(LinuxStart, AFailedStepIsReportedWithItsReason) {
    platform::LinuxProcessApi api;
    struct Case {
        const char* label;
        platform::StartRequest request;
        const char* error;
    } const cases[] = {
        {"no such program", {"/nonexistent/emulator", {}, {}}, "exec: No such file or directory"},
        {"not on the search path", {"no-such-emulator-here", {}, {}}, "exec: No such file"},
        {"no such folder", {"/bin/true", {}, "/nonexistent/folder"}, "chdir: No such file"},
        {"no program", {"", {}, {}}, "no program given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::StartResult result = api.startDetached(c.request);
        EXPECT_EQ(result.pid, 0u);
        // rfind() from position 0 can only match at the very start, so this is a prefix test:
        // "exec: No such file" accepts "exec: No such file or directory".
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    }
}

/// Starts `sleep 30` the way a desktop starts a program: two forks away, no exception for tracers.
pid_t startPlainly() {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t first = ::fork();
    if (first == 0) {
        ::setsid();
        // The process in the middle exits right after sending the pid through the pipe, so the
        // sleep loses its parent and is no longer a descendant of the caller.
        const pid_t second = ::fork();
        if (second == 0)
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        (void)!::write(fds[1], &second, sizeof second);
        ::_exit(0);
    }
    // Stays -1 if no pid arrives. kill() with -1 would reach every process the user may signal,
    // hence the check before the caller's kill.
    pid_t program = -1;
    ::close(fds[1]);
    (void)!::read(fds[0], &program, sizeof program);
    ::close(fds[0]);
    ::waitpid(first, nullptr, 0);
    std::this_thread::sleep_for(100ms); // past its exec
    return program;
}

// Where the kernel lets a process open only its descendants' memory, a program started through
// startDetached can still be opened by a process of its user that did not start it, and one
// started plainly cannot. Run as an ordinary user: root's CAP_SYS_PTRACE would open both. Where
// the kernel has no such restriction, the first half still runs.
TEST(LinuxStart, ItsUsersOtherProcessesMayOpenItUnderPtraceScopeOne) {
    const std::string scopeText = readText("/proc/sys/kernel/yama/ptrace_scope");
    const int scope = scopeText.empty() ? -1 : std::atoi(scopeText.c_str());
    if (scope >= 2)
        GTEST_SKIP() << "ptrace_scope is " << scope << " here: no process of an ordinary user "
                     << "may open another's memory, started from here or not";

    // Giving up root cannot be undone, so a child does it and the test program keeps its rights.
    // The findings travel back as the exit status, since a failed expectation in the child would
    // not be counted in the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Order matters when root is dropped: groups, then group id, then user id, because after
    // setuid() the right to change the others is gone. Exit code 64 lies outside the four result
    // bits, whose sum is at most 15.
    if (child == 0) {
        // Results as exit bits: 1 started, 2 opened, 4 the plain one refused, 8 its cause told.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(64);
        int bits = 0;
        platform::LinuxProcessApi api;
        const platform::StartResult started = api.startDetached({"/bin/sleep", {"30"}, "/"});
        if (started.pid != 0)
            bits |= 1;
        if (const platform::Handle handle =
                api.openProcess(platform::kProcessAllAccess, false, started.pid)) {
            bits |= 2;
            api.closeHandle(handle);
        }
        const pid_t plain = startPlainly();
        // Bit 4 needs a real pid as well as the refusal, so a plain start that failed is not
        // mistaken for one.
        if (plain > 0 && api.openProcess(platform::kProcessAllAccess, false,
                                         static_cast<platform::ProcessId>(plain)) == 0)
            bits |= 4;
        const platform::OpenFailure failure =
            api.diagnoseOpenFailure(static_cast<platform::ProcessId>(plain));
        if (failure.cause == OpenFailureCause::PtraceScope && failure.ptraceScope == 1)
            bits |= 8;
        end(started.pid);
        if (plain > 0)
            ::kill(plain, SIGKILL);
        ::_exit(bits);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 64) << "cannot become an ordinary user";
    const int bits = WEXITSTATUS(status);
    // The first two bits are required whatever the scope. With scope 0 the plain program can be
    // opened too, so bits 4 and 8 stay clear and the status is 3.
    EXPECT_EQ(bits & 3, 3) << "1 started, 2 opened by a process of its user that is not its parent";
    if (scope != 1)
        GTEST_SKIP() << (scope < 0 ? "this kernel has no Yama (no "
                                     "/proc/sys/kernel/yama/ptrace_scope)"
                                   : "ptrace_scope is 0 here")
                     << ": any process of the user may open any other, so the restriction "
                        "lifted for the started program cannot be seen";
    EXPECT_EQ(bits, 1 | 2 | 4 | 8) << "4: one started plainly refused, 8: ptrace_scope 1 told";
}

TEST(LinuxOpenFailure, TheFactsPointToTheCause) {
    using Facts = platform::OpenFailureFacts;
    // The common starting point is a live process without any ptrace restriction. Each case
    // changes just the facts it is about, on a copy, so the answer can be put down to them.
    Facts running;
    running.running = true;
    running.ownerUid = 1000;
    // The two tracer cases hinge on this number: a tracer of 4242 is somebody else, a tracer of
    // 500 is the asking process itself and explains nothing.
    running.self = 500;
    running.ptraceScope = 0;
    const auto with = [&](auto change) {
        Facts facts = running;
        change(facts);
        return facts;
    };
    struct Case {
        const char* label;
        Facts facts;
        OpenFailureCause cause;
    } const cases[] = {
        {"gone", with([](Facts& f) { f.running = false; }), OpenFailureCause::Ended},
        {"gone beats the rest", with([](Facts& f) {
             f.running = false;
             f.ownerDiffers = true;
             f.ptraceScope = 3;
         }),
         OpenFailureCause::Ended},
        {"another user's", with([](Facts& f) { f.ownerDiffers = true; }),
         OpenFailureCause::OtherUser},
        {"another user's, but we may trace anyone", with([](Facts& f) {
             // The right to trace anyone rules out ownership as the reason. It does the same for
             // scope 2 below, but not for scope 3, which binds even a holder of the capability.
             f.ownerDiffers = true;
             f.mayTraceAnyone = true;
         }),
         OpenFailureCause::Unknown},
        {"scope 1", with([](Facts& f) { f.ptraceScope = 1; }), OpenFailureCause::PtraceScope},
        {"scope 2", with([](Facts& f) { f.ptraceScope = 2; }), OpenFailureCause::PtraceScope},
        {"scope 2 with the capability", with([](Facts& f) {
             f.ptraceScope = 2;
             f.mayTraceAnyone = true;
         }),
         OpenFailureCause::Unknown},
        {"scope 3 even with the capability", with([](Facts& f) {
             f.ptraceScope = 3;
             f.mayTraceAnyone = true;
         }),
         OpenFailureCause::PtraceScope},
        {"traced", with([](Facts& f) { f.tracer = 4242; }), OpenFailureCause::Traced},
        {"traced by us", with([](Facts& f) { f.tracer = 500; }), OpenFailureCause::Unknown},
        {"no Yama, nothing else", with([](Facts& f) { f.ptraceScope = -1; }),
         OpenFailureCause::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::explainOpenFailure(c.facts).cause, c.cause);
    }

    const platform::OpenFailure other =
        platform::explainOpenFailure(with([](Facts& f) { f.ownerDiffers = true; }));
    EXPECT_EQ(other.owner, "1000") << "the number when the name is unknown";
    const platform::OpenFailure traced =
        platform::explainOpenFailure(with([](Facts& f) { f.tracer = 4242; }));
    EXPECT_EQ(traced.tracer, 4242u);
    const platform::OpenFailure unknown =
        platform::explainOpenFailure(with([](Facts& f) { f.openError = EACCES; }));
    EXPECT_EQ(unknown.systemError, "Permission denied");
}

// Points the API at a made-up /proc tree, so a zombie, a tracer and a setuid program can be
// described without creating them.
TEST(LinuxOpenFailure, TheFactsAreReadFromTheProcTree) {
    TempDir root;
    const auto status = [&](platform::ProcessId pid, const std::string& text) {
        fs::create_directories(root.path() / std::to_string(pid));
        std::ofstream(root.path() / std::to_string(pid) / "status") << text;
    };
    const unsigned own = ::geteuid();
    const unsigned other = own + 1;
    // The Uid line holds the real, effective, saved and filesystem ids. The first three are the
    // caller's, and the 0 in fourth place must not count as a difference.
    status(100, "Name:\tx\nState:\tS (sleeping)\nTracerPid:\t77\nUid:\t" + std::to_string(own) +
                    "\t" + std::to_string(own) + "\t" + std::to_string(own) + "\t0\n");
    status(101, "Name:\tx\nState:\tZ (zombie)\nTracerPid:\t0\n");
    // Only the effective id differs, as in a running setuid program: that is enough for
    // ownerDiffers, while ownerUid still gives the real id.
    status(102, "Name:\tx\nState:\tR (running)\nTracerPid:\t0\nUid:\t" + std::to_string(own) +
                    "\t" + std::to_string(other) + "\t" + std::to_string(own) + "\t0\n");
    fs::create_directories(root.path() / "sys/kernel/yama");
    std::ofstream(root.path() / "sys/kernel/yama/ptrace_scope") << "2\n";

    platform::LinuxProcessApi api(root.path().string());
    const platform::OpenFailureFacts traced = api.openFailureFacts(100);
    EXPECT_TRUE(traced.running);
    EXPECT_FALSE(traced.ownerDiffers);
    EXPECT_EQ(traced.tracer, 77u);
    EXPECT_EQ(traced.ptraceScope, 2);
    EXPECT_EQ(traced.self, static_cast<platform::ProcessId>(::getpid()));
    EXPECT_FALSE(api.openFailureFacts(101).running) << "a zombie has no memory left";
    EXPECT_FALSE(api.openFailureFacts(103).running) << "no such process";
    const platform::OpenFailureFacts setuid = api.openFailureFacts(102);
    EXPECT_TRUE(setuid.ownerDiffers) << "its effective user is another";
    EXPECT_EQ(setuid.ownerUid, own);

    // The same object answered 2 a moment ago, so the scope must be read afresh for each question
    // and not kept.
    fs::remove(root.path() / "sys/kernel/yama/ptrace_scope");
    EXPECT_EQ(api.openFailureFacts(100).ptraceScope, -1) << "a kernel without Yama";
    EXPECT_EQ(api.diagnoseOpenFailure(103).cause, OpenFailureCause::Ended);
}

} // namespace
} // namespace tobimaru::test
