#include "standin.h"

#include "standin_process.h"

#include <charconv>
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

// Accepts the text only if the whole of it is a number that fits T: "12x" stops at x and fails, as
// do empty and overflowing texts. value may already be written when the answer is false.
template <typename T> bool parseNumber(std::string_view text, int base, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

/// "0x" and hex digits.
bool parseAddress(std::string_view text, std::uint64_t& address) {
    // A bare "0x" leaves an empty text, which parseNumber refuses.
    return text.starts_with("0x") && parseNumber(text.substr(2), 16, address);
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
    // A variable set to an empty text counts as unset.
    return loader && *loader ? loader : "/usr/lib/wine/wine64";
}

bool StandIn::wineReady(std::string& reason) {
    // A non-empty value both turns Wine off and serves as the reason given.
    if (const char* skip = std::getenv("TOBIMARU_WINE_SKIP"); skip && *skip) {
        reason = skip;
        return false;
    }
    const std::string standIn = executable(Image::Tnkxfs, Host::Wine);
    // With an error code, is_regular_file returns false on a failed lookup instead of throwing.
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
        // Taken before stop(), which can wait for seconds and would make an early exit look like a
        // timeout.
        const bool timedOut = std::chrono::steady_clock::now() - started >= timeout;
        const int status = stop();
        if (timedOut)
            throw failure(program + " was not ready within " + std::to_string(timeout.count()) +
                          " ms");
        throw failure(program + " ended before it was ready (exit status " +
                      std::to_string(status) + ")");
    }
    std::uint32_t pid = 0;
    if (!parseReady(line, pid)) {
        stop();
        throw failure("unexpected first line from " + program + ": " + line);
    }
    // Under Wine the READY line gives the Windows process id; the Linux one is the process the
    // loader was started as.
    if (host == Host::Wine)
        pid_ = child_->pid();
    else
        pid_ = pid;
}

// Splits the line into name=value fields at spaces, storing addresses as it goes, so a false
// result can leave some set. "READY pid=12 ram=0x1000 views=0x1000,0x2000" gives pid 12, ram 4096
// and two views.
bool StandIn::parseReady(std::string_view line, std::uint32_t& pid) {
    // "READY pid=<decimal> ram=0x<hex>", then optional fields " name=value" in any order.
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    // Windows text output ends lines in CR LF, so a CR can remain once the LF is gone.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (!line.starts_with("READY "))
        return false;
    bool hasPid = false, hasRam = false;
    for (std::string_view rest = line.substr(6); !rest.empty();) {
        const std::size_t space = rest.find(' ');
        const std::string_view field = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        if (name == "pid") {
            hasPid = parseNumber(value, 10, pid);
        } else if (name == "ram") {
            hasRam = parseAddress(value, ram_);
        } else if (name == "views") {
            for (std::string_view list = value; !list.empty();) {
                const std::size_t comma = list.find(',');
                std::uint64_t view = 0;
                if (!parseAddress(list.substr(0, comma), view))
                    return false;
                views_.push_back(view);
                list =
                    comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if (name == "frozen") {
            if (!parseAddress(value, frozen_))
                return false;
        } else if (name == "shm") {
            shm_ = value;
        } else {
            return false;
        }
    }
    // Both required fields must have parsed, and a views list must begin with the live view, the
    // same address as ram.
    return hasPid && hasRam && (views_.empty() || views_.front() == ram_);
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
    // Stays at its initial -1 if no child was started.
    return status_;
}

} // namespace tobimaru::test
