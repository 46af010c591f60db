#pragma once
// Small helpers the benchmark programs share: a clock, summaries of repeated timings, the
// machine note printed at the top, the readable bytes of a target's address range and the bare
// read of them that the scans are measured against.

#include "platform/process_api.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Runs `work` once and returns how long it took, in seconds.
template <class Work> double timeOnce(Work&& work) {
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

/// Keeps a computed value from being optimised away.
template <class T> void keep(const T& value) {
    asm volatile("" : : "g"(value) : "memory");
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double best(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double mbPerSecond(double bytes, double seconds) {
    return seconds > 0 ? bytes / 1e6 / seconds : 0;
}

/// Reads the value of the option `name` ("--reps=" and the like) into `value` when `arg` is that
/// option; false when it is another option or its value is not a number of T's kind.
template <class T> bool numberOption(std::string_view arg, std::string_view name, T& value) {
    if (!arg.starts_with(name))
        return false;
    const std::string_view text = arg.substr(name.size());
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

/// The two options of the benchmarks that time repeated calls and a loop run for a while.
struct RepsAndSeconds {
    int reps = 0;       ///< timed calls of each (--reps=N, at least 1)
    double seconds = 0; ///< how long a loop runs (--seconds=S, above 0)
};

/// Reads --reps= and --seconds= over `options` (which holds the defaults); false on any other
/// argument or a value out of range.
inline bool parseRepsAndSeconds(int argc, char** argv, RepsAndSeconds& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool known =
            (numberOption(arg, "--reps=", options.reps) && options.reps >= 1) ||
            (numberOption(arg, "--seconds=", options.seconds) && options.seconds > 0);
        if (!known)
            return false;
    }
    return true;
}

/// The figures depend on a machine that other work shares: say what it was.
inline void printMachineNote() {
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("machine: %u hardware threads, load average (1 min) %s at start; shared with "
                "other work, so figures vary from run to run\n\n",
                std::thread::hardware_concurrency(), load.c_str());
}

/// The bytes of [from, to) that lie in readable regions of the target, by a region walk.
inline std::uint64_t readableBytes(platform::ProcessApi& api, platform::Handle handle,
                                   std::uint64_t from, std::uint64_t to) {
    std::uint64_t total = 0;
    for (std::uint64_t at = from; at < to;) {
        platform::RegionInfo region;
        if (!api.queryRegion(handle, static_cast<platform::RemoteAddress>(at), region))
            break;
        const std::uint64_t end = region.baseAddress + region.regionSize;
        if (end <= at)
            break;
        if (platform::isReadable(region))
            total += std::min(end, to) - at;
        at = end;
    }
    return total;
}

/// The floor of a scan: every readable byte of first..last (inclusive) once, buffer.size() bytes
/// per read into `buffer`, one region query per unreadable address to step over its region.
/// Returns the bytes read.
inline std::uint64_t bareChunkRead(platform::ProcessApi& api, platform::Handle handle,
                                   std::uint64_t first, std::uint64_t last,
                                   std::span<std::uint8_t> buffer) {
    std::uint64_t total = 0;
    for (std::uint64_t at = first; at <= last;) {
        const std::size_t n = api.readMemory(handle, static_cast<platform::RemoteAddress>(at),
                                             buffer.data(), buffer.size());
        if (n > 0) {
            total += n;
            at += n;
            continue;
        }
        platform::RegionInfo region;
        if (!api.queryRegion(handle, static_cast<platform::RemoteAddress>(at), region))
            break;
        const std::uint64_t next = region.baseAddress + region.regionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

} // namespace bench
