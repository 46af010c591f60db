#include "standin.h"

#include "standin_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tobimaru::test {

namespace {

constexpr const char* kParentVariable = "TOBIMARU_STANDIN_PARENT";

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("stand-in: " + what);
}

std::string windowsStandInDir() {
    return TOBIMARU_WINDOWS_STANDIN_DIR;
}

} // namespace

const char* StandIn::imageName(Image image) {
    return image == Image::Bleem ? "BLEEM!.EXE" : "TNKXFS.DAT";
}

std::string StandIn::executable(Image image, Host host) {
    const std::string dir = host == Host::Wine ? windowsStandInDir() : TOBIMARU_STANDIN_DIR;
    return dir + '/' + imageName(image);
}

std::string StandIn::wineLoader() {
    const char* loader = std::getenv("WINELOADER");
    return loader && *loader ? loader : "/usr/lib/wine/wine64";
}

bool StandIn::wineReady(std::string& reason) {
    if (const char* skip = std::getenv("TOBIMARU_WINE_SKIP"); skip && *skip) {
        reason = skip;
        return false;
    }
    const std::string standIn = executable(Image::Tnkxfs, Host::Wine);
    std::error_code error;
    if (windowsStandInDir().empty() || !std::filesystem::is_regular_file(standIn, error)) {
        reason = "the Windows stand-in is not built (" + standIn +
                 "); build the windows-x64 preset first";
        return false;
    }
    if (!std::filesystem::is_regular_file(wineLoader(), error)) {
        reason = "no Wine loader at " + wineLoader() + " (install wine64)";
        return false;
    }
    return true;
}

StandIn::StandIn(Image image, std::vector<std::string> options, std::chrono::milliseconds timeout,
                 Host host, std::string otherExecutable) {
    std::vector<std::string> args;
    std::vector<std::string> env{std::string(kParentVariable) + '=' +
                                 std::to_string(ChildProcess::ownPid())};
    if (host == Host::Wine) {
        args.push_back(wineLoader());
        env.push_back("WINELOADER=" + wineLoader());
        // The tests' own Wine prefix, under the build folder, unless the caller chose one.
        const char* prefix = std::getenv("WINEPREFIX");
        if ((!prefix || !*prefix) && *TOBIMARU_WINEPREFIX)
            env.push_back(std::string("WINEPREFIX=") + TOBIMARU_WINEPREFIX);
        if (!std::getenv("WINEDEBUG"))
            env.push_back("WINEDEBUG=-all");
    }
    args.push_back(otherExecutable.empty() ? executable(image, host) : otherExecutable);
    args.push_back("--headless");
    args.insert(args.end(), options.begin(), options.end());
    const std::string& program = host == Host::Wine ? args[1] : args[0];

    child_ = std::make_unique<ChildProcess>(args, env);
    // The stand-in prints nothing before its READY line.
    const auto started = std::chrono::steady_clock::now();
    const std::string line = child_->readLine(timeout);
    if (line.find('\n') == std::string::npos) {
        const bool timedOut = std::chrono::steady_clock::now() - started >= timeout;
        const int status = stop();
        if (timedOut)
            throw failure(program + " was not ready within " + std::to_string(timeout.count()) +
                          " ms");
        throw failure(program + " ended before it was ready (exit status " +
                      std::to_string(status) + ")");
    }
    unsigned pid = 0, ram = 0;
    if (std::sscanf(line.c_str(), "READY pid=%u ram=0x%x", &pid, &ram) != 2) {
        stop();
        throw failure("unexpected first line from " + program + ": " + line);
    }
    // Under Wine the READY line gives the Windows process id; the Linux one is the process the
    // loader was started as.
    pid_ = host == Host::Wine ? child_->pid() : pid;
    ram_ = ram;
}

StandIn::~StandIn() {
    stop();
}

bool StandIn::running() const {
    return child_ && child_->running();
}

int StandIn::stop() {
    if (child_)
        status_ = child_->stop();
    return status_;
}

} // namespace tobimaru::test
