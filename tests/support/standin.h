#pragma once
// Runs the stand-in emulator (tools/psx-standin) for a test: starts it headless, waits for its
// READY line, and ends it when the test is done. See standin_layout.h for what it holds.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tobimaru::test {

class StandIn {
public:
    enum class Image { Tnkxfs, Bleem };

    /// Starts the stand-in under `image` with `--headless` and `options` (for example
    /// "--kernel=alt", "--copies=2") and waits at most `timeout` for its READY line. Throws
    /// std::runtime_error when it cannot be started or is not ready in time.
    explicit StandIn(Image image = Image::Tnkxfs, std::vector<std::string> options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Stops it (see stop()).
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    /// Its process id, from the READY line.
    std::uint32_t pid() const { return pid_; }
    /// The process address of its console RAM, from the READY line.
    std::uint32_t ram() const { return ram_; }
    /// False once stop() has run.
    bool running() const { return child_ > 0; }

    /// Sends SIGTERM and waits until the process has exited and been reaped (SIGKILL after
    /// 10 s). Returns its exit status (128 + signal when a signal ended it); a second call
    /// returns the same.
    int stop();

    /// "TNKXFS.DAT" or "BLEEM!.EXE".
    static const char* imageName(Image image);
    /// Full path of the stand-in built under that image name.
    static std::string executable(Image image);

private:
    int child_ = -1;
    int output_ = -1; // read end of the stand-in's standard output
    std::uint32_t pid_ = 0;
    std::uint32_t ram_ = 0;
    int status_ = -1;
};

} // namespace tobimaru::test
