#pragma once
// Starting and ending a child process for StandIn, one file per OS (standin_process_posix.cpp,
// standin_process_windows.cpp). The child gets a pipe as its standard output, read here, and one
// as its standard input, held open here: a Windows stand-in ends when its input ends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tobimaru::test {

class ChildProcess {
public:
    /// Starts `args` (program path first) with `extraEnvironment` ("NAME=value") added to ours.
    /// Throws std::runtime_error saying why it could not be started.
    ChildProcess(const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment);
    /// Stops it (see stop()).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Reads standard output up to the end of the first line and returns the text read; stops
    /// early (with what was read, no line end) at the end of output or when `timeout` passes.
    std::string readLine(std::chrono::milliseconds timeout);
    /// The OS's id of the started process.
    std::uint32_t pid() const;
    /// The id of this (the launching) process, as the stand-in sees its parent.
    static std::uint32_t ownPid();

    /// Ends its input, asks it to stop, and waits until it has exited (forcing it after 10 s).
    /// Returns its exit status (on Linux 128 + signal when a signal ended it); a second call
    /// returns the same.
    int stop();
    bool running() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tobimaru::test
