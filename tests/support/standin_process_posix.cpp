/*
 * Starts a child with posix_spawn, its standard input and output joined to two pipes, and ends it
 * again by stages. The constructor keeps the near ends in State, readLine polls the output end
 * against a deadline, and stop closes the input, signals, waits and reaps. A positive State::child
 * means a process that has not been reaped yet; running and stop both go by it, so a second stop
 * only returns the stored status.
 */
#include "standin_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tobimaru::test {

namespace {

std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error("stand-in: " + what + ": " + std::strerror(errno));
}

// The array points into texts, which must outlive it and stay unchanged; the closing null marks
// the end for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

/// Our environment with `extra` added; an extra variable replaces ours of the same name.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** item = environ; *item; ++item) {
        const std::string_view entry = *item;
        bool replaced = false;
        // The comparison includes the '=', so adding WINEPREFIX replaces "WINEPREFIX=..." but
        // leaves a longer name such as WINEPREFIX2 alone.
        for (const std::string& add : extra)
            replaced = replaced || entry.starts_with(add.substr(0, add.find('=') + 1));
        if (!replaced)
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A process ended by SIGTERM (15) gives 143, as in a shell.
int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Resetting to -1 makes a repeated call harmless; closing the old number again could hit a
// descriptor opened since.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct ChildProcess::State {
    pid_t child = -1;
    int output = -1; // read end of the child's standard output
    int input = -1;  // write end of the child's standard input
    int status = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment)
    : state_(std::make_unique<State>()) {
    int outPipe[2];
    int inPipe[2];
    // Close-on-exec keeps our ends out of the child: if it held the write end of its own input, it
    // would not see that input end. The dup2 copies below do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw systemFailure("cannot create a pipe");
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw systemFailure("cannot create a pipe");
    }
    state_->output = outPipe[0];
    state_->input = inPipe[1];

    std::vector<std::string> argTexts = args;
    std::vector<std::string> env = environment(extraEnvironment);
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    pid_t child = -1;
    const int spawnError =
        ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    // Our copies of the child's ends are closed next; with its write end still open here, readLine
    // would not see the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    if (spawnError != 0) {
        // A constructor that throws gets no destructor call, so both ends are closed by hand.
        closeFd(state_->output);
        closeFd(state_->input);
        // posix_spawn returns its error instead of setting errno, which systemFailure reads.
        errno = spawnError;
        throw systemFailure("cannot start " + args[0]);
    }
    state_->child = child;
}

ChildProcess::~ChildProcess() {
    stop();
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{state_->output, POLLIN, 0};
        // poll takes a negative time as no limit, so an expired deadline must not reach it.
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(state_->output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line;
}

std::uint32_t ChildProcess::pid() const {
    return static_cast<std::uint32_t>(state_->child);
}

std::uint32_t ChildProcess::ownPid() {
    return static_cast<std::uint32_t>(::getpid());
}

bool ChildProcess::running() const {
    return state_->child > 0;
}

int ChildProcess::stop() {
    // The test matters: kill with -1 would signal every process we may signal.
    if (state_->child > 0) {
        closeFd(state_->input);
        ::kill(state_->child, SIGTERM);
        int waitStatus = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((done = ::waitpid(state_->child, &waitStatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            ::kill(state_->child, SIGKILL);
            done = ::waitpid(state_->child, &waitStatus, 0);
        }
        state_->status = done == state_->child ? exitStatus(waitStatus) : -1;
        state_->child = -1;
    }
    closeFd(state_->input);
    closeFd(state_->output);
    return state_->status;
}

} // namespace tobimaru::test
