#pragma once
// Runs the stand-in emulator (tools/psx-standin) for a test: starts it headless, waits for its
// READY line, and ends it when the test is done. See standin_layout.h for what it holds.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tobimaru::test {

class ChildProcess;

class StandIn {
public:
    enum class Image { Tnkxfs, Bleem };
    /// Native: the stand-in built for the OS the tests run on. Wine (Linux only): the Windows
    /// stand-in, run by Wine's 64-bit loader, as a Linux user runs an emulator for Windows.
    enum class Host { Native, Wine };

    /// Starts the stand-in under `image` with `--headless` and `options` (for example
    /// "--kernel=alt", "--copies=2") and waits at most `timeout` for its READY line. Throws
    /// std::runtime_error when it cannot be started or is not ready in time. `otherExecutable`,
    /// when given, is a copy of the stand-in under another file name to run instead.
    explicit StandIn(Image image = Image::Tnkxfs, std::vector<std::string> options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20),
                     Host host = Host::Native, std::string otherExecutable = {});
    /// Stops it (see stop()).
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    /// Its process id as the tests' OS numbers processes: from the READY line, or for a stand-in
    /// under Wine the Linux process that Wine runs it in.
    std::uint32_t pid() const { return pid_; }
    /// The process address of its console RAM, from the READY line: the live view, the one the
    /// game writes through. Below 4 GiB unless the stand-in was started with --high.
    std::uint64_t ram() const { return ram_; }
    /// With --views: the process addresses of all views of the console RAM, the live one first;
    /// otherwise empty.
    const std::vector<std::uint64_t>& views() const { return views_; }
    /// With --frozen-copy: the process address of the copy of the RAM as at start; otherwise 0.
    std::uint64_t frozen() const { return frozen_; }
    /// With --shm: the shared-memory name, the process id in place of %p; otherwise empty.
    const std::string& shm() const { return shm_; }
    /// False once stop() has run.
    bool running() const;

    /// Ends its input, sends SIGTERM (on Linux) and waits until the process has exited and been
    /// reaped (forced after 10 s). Returns its exit status (128 + signal when a signal ended
    /// it); a second call returns the same.
    int stop();

    /// "TNKXFS.DAT" or "BLEEM!.EXE".
    static const char* imageName(Image image);
    /// Full path of the stand-in built under that image name.
    static std::string executable(Image image, Host host = Host::Native);
    /// The Wine loader that runs the Windows stand-in: $WINELOADER, else /usr/lib/wine/wine64
    /// (never /usr/bin/wine, which picks the 32-bit loader when that is installed).
    static std::string wineLoader();
    /// Whether the Windows stand-in can be run under Wine here; when not, `reason` says why.
    static bool wineReady(std::string& reason);

private:
    /// Reads the READY line into pid and the address fields; false when it is not one.
    bool parseReady(std::string_view line, std::uint32_t& pid);

    std::unique_ptr<ChildProcess> child_;
    std::uint32_t pid_ = 0;
    std::uint64_t ram_ = 0;
    std::vector<std::uint64_t> views_;
    std::uint64_t frozen_ = 0;
    std::string shm_;
    int status_ = -1;
};

} // namespace tobimaru::test
