#include "standin.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tobimaru::test {

namespace {

constexpr const char* kParentVariable = "TOBIMARU_STANDIN_PARENT";

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("stand-in: " + what);
}

std::runtime_error systemFailure(const std::string& what) {
    return failure(what + ": " + std::strerror(errno));
}

/// The environment for the child: ours, plus the variable by which the stand-in checks that
/// its parent is still the one that started it.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    const std::string prefix = std::string(kParentVariable) + '=';
    for (char** item = environ; *item; ++item)
        if (std::strncmp(*item, prefix.c_str(), prefix.size()) != 0)
            env.emplace_back(*item);
    env.push_back(prefix + std::to_string(::getpid()));
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

const char* StandIn::imageName(Image image) {
    return image == Image::Bleem ? "BLEEM!.EXE" : "TNKXFS.DAT";
}

std::string StandIn::executable(Image image) {
    return std::string(TOBIMARU_STANDIN_DIR) + '/' + imageName(image);
}

StandIn::StandIn(Image image, std::vector<std::string> options, std::chrono::milliseconds timeout) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw systemFailure("cannot create a pipe");
    output_ = pipeFds[0];

    std::vector<std::string> args{executable(image), "--headless"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawnError =
        ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(output_);
        errno = spawnError;
        throw systemFailure("cannot start " + args[0]);
    }
    child_ = child;

    // Read until the READY line; the stand-in prints nothing before it.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            stop();
            throw failure(args[0] + " was not ready within " + std::to_string(timeout.count()) +
                          " ms");
        }
        char buffer[256];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int status = stop();
            throw failure(args[0] + " ended before it was ready (exit status " +
                          std::to_string(status) + ")");
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    unsigned pid = 0, ram = 0;
    if (std::sscanf(line.c_str(), "READY pid=%u ram=0x%x", &pid, &ram) != 2) {
        stop();
        throw failure("unexpected first line from " + args[0] + ": " + line);
    }
    pid_ = pid;
    ram_ = ram;
}

StandIn::~StandIn() {
    stop();
}

int StandIn::stop() {
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int waitStatus = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((done = ::waitpid(child_, &waitStatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            ::kill(child_, SIGKILL);
            done = ::waitpid(child_, &waitStatus, 0);
        }
        status_ = done == child_ ? exitStatus(waitStatus) : -1;
        child_ = -1;
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    return status_;
}

} // namespace tobimaru::test
