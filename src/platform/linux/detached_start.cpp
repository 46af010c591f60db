#include "platform/linux/linux_process_api.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

/// What the two forked steps tell the caller through the pipe, one record each.
struct StartRecord {
    enum Kind : std::int32_t { Started = 1, Failed = 2 };
    std::int32_t kind = 0;
    std::int32_t value = 0; // Started: the program's process id; Failed: errno
    std::int32_t step = 0;  // Failed: which step failed (see kSteps)
};

constexpr const char* kSteps[] = {"fork", "setsid", "chdir", "exec"};
enum Step : std::int32_t { StepFork, StepSetsid, StepChdir, StepExec };

/// Sends a record. Called between fork and exec, so only async-signal-safe calls.
void send(int fd, const StartRecord& record) {
    const char* bytes = reinterpret_cast<const char*>(&record);
    std::size_t done = 0;
    while (done < sizeof record) {
        const ssize_t n = ::write(fd, bytes + done, sizeof record - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void failStep(int fd, Step step) {
    send(fd, {StartRecord::Failed, errno, step});
    ::_exit(127);
}

/// The program's own step, in the second child: it runs the program with what a program started
/// from a desktop gets (no input, default signals), in a session of its own, as a process that
/// the user's own processes may open. Never returns.
[[noreturn]] void runProgram(int fd, char* const* argv, const char* workingDirectory) {
    // Yama's exception for this process: any process of the same user may trace it. The
    // exception belongs to this process and lasts through the exec. Without Yama the call fails
    // with EINVAL, and there is no restriction to lift.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    if (workingDirectory && ::chdir(workingDirectory) != 0)
        failStep(fd, StepChdir);
    if (const int null = ::open("/dev/null", O_RDONLY); null >= 0) {
        ::dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO)
            ::close(null);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        ::signal(signal, SIG_DFL);
    ::execvp(argv[0], argv);
    failStep(fd, StepExec);
}

} // namespace

StartResult LinuxProcessApi::startDetached(const StartRequest& request) {
    StartResult result;
    if (request.program.empty()) {
        result.error = "no program given";
        return result;
    }
    // Everything the children need is made before the fork: a child of a program with threads
    // may only make async-signal-safe calls.
    std::vector<std::string> args;
    args.reserve(request.arguments.size() + 1);
    args.push_back(request.program);
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const char* workingDirectory =
        request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t first = ::fork();
    if (first < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        result.error = std::string("fork: ") + std::strerror(error);
        return result;
    }
    if (first == 0) {
        // The first child leaves this process's session and ends at once, once it has started
        // the program: the program is nobody's child here and outlives this process.
        ::close(fds[0]);
        if (::setsid() < 0)
            failStep(fds[1], StepSetsid);
        const pid_t program = ::fork();
        if (program < 0)
            failStep(fds[1], StepFork);
        if (program == 0)
            runProgram(fds[1], argv.data(), workingDirectory);
        send(fds[1], {StartRecord::Started, program, 0});
        ::_exit(0);
    }
    ::close(fds[1]);
    // The pipe closes when both children have let go of it: the first at its end, the second at
    // its exec (close-on-exec) or its failure. So reading to the end waits for the exec.
    StartRecord record;
    std::size_t have = 0;
    for (;;) {
        const ssize_t n =
            ::read(fds[0], reinterpret_cast<char*>(&record) + have, sizeof record - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
        if (have < sizeof record)
            continue;
        have = 0;
        if (record.kind == StartRecord::Started)
            result.pid = static_cast<ProcessId>(record.value);
        else if (record.kind == StartRecord::Failed && result.error.empty()) {
            const std::int32_t step = record.step >= 0 && record.step <= StepExec ? record.step : 0;
            result.error = std::string(kSteps[step]) + ": " + std::strerror(record.value);
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.error.empty() || result.pid == 0) {
        if (result.error.empty())
            result.error = "the program was not started";
        result.pid = 0;
    }
    return result;
}

} // namespace platform
