// How fast the RAM recognisers run, and how often they match where there is no console RAM.
//
// (a) findTableStructures and findHleLayouts over 256 MiB of mixed data (a quarter each of
//     random bytes, arrays of small integers, pointer-like words and zeros), in 64 KiB blocks
//     as a chunked scan hands them, beside an xor of every 64-bit word of the same bytes (the
//     floor: one read of all the memory). Matches are counted: any is a false positive.
// (b) With --pid=N (repeatable): the same over every readable mapping of those processes, read
//     from /proc/N/mem in 16 MiB pieces overlapped by the recognisers' spans; prints the MiB
//     scanned and every match.
//
// Options: --mib=N (default 256), --reps=N (default 5), --pid=N (repeatable).

#include "bench_support.h"

#include "locate/ram_recognisers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tobimaru;

using Recogniser = void (*)(std::span<const std::uint8_t>, WideAdrs, std::vector<WideAdrs>&);

struct Named {
    const char* name;
    Recogniser find;
    std::size_t span;
    std::uint32_t reportedPastPosition; ///< what the recogniser adds to the position it reports
};

const Named kRecognisers[] = {
    {"table structure", findTableStructures, kTableStructureSpan, 0},
    {"HLE layout", findHleLayouts, kHleLayoutSpan, kTableOfTablesOffset},
};

constexpr std::size_t kBlock = 64 * 1024;

struct Options {
    unsigned mib = 256;
    int reps = 5;
    std::vector<int> pids;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        unsigned number = 0;
        int pid = 0;
        if (bench::numberOption(arg, "--mib=", number) && number > 0)
            options.mib = number;
        else if (bench::numberOption(arg, "--reps=", number) && number > 0)
            options.reps = static_cast<int>(number);
        else if (bench::numberOption(arg, "--pid=", pid) && pid > 0)
            options.pids.push_back(pid);
        else
            return false;
    }
    return true;
}

/// A quarter each of random bytes, small integers (32-bit words below 0x10000, multiples of 4
/// below 0x10000, two 16-bit values below 0x100, below 0x100, below 64), pointer-like words
/// (aligned values in 0x00000000..0x001FFFFF and 0x80000000..0x801FFFFF, as a heap of console
/// addresses) and zeros.
std::vector<std::uint8_t> mixedData(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 random(20261217);
    const std::size_t quarter = size / 4 / 4 * 4;
    std::uint8_t* at = data.data();
    for (std::size_t i = 0; i < quarter; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(at + i, &word, std::min<std::size_t>(8, quarter - i));
    }
    at += quarter;
    for (std::size_t i = 0; i < quarter; i += 4) {
        std::uint32_t word = 0;
        switch (random() % 5) {
        case 0:
            word = random() % 0x10000;
            break;
        case 4:
            word = random() % 64;
            break;
        case 1:
            word = (random() % 0x4000) * 4;
            break;
        case 2:
            word = static_cast<std::uint32_t>(random() % 0x100 | (random() % 0x100) << 16);
            break;
        default:
            word = random() % 0x100;
            break;
        }
        std::memcpy(at + i, &word, 4);
    }
    at += quarter;
    for (std::size_t i = 0; i < quarter; i += 4) {
        const std::uint32_t segment = random() % 2 ? 0x80000000 : 0;
        const std::uint32_t word = segment | static_cast<std::uint32_t>(random() % 0x80000) * 4;
        std::memcpy(at + i, &word, 4);
    }
    return data;
}

std::size_t runOver(const Named& recogniser, std::span<const std::uint8_t> data,
                    std::vector<WideAdrs>& found) {
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::size_t end = std::min(data.size(), at + kBlock + recogniser.span);
        recogniser.find(data.subspan(at, end - at), static_cast<WideAdrs>(at), found);
    }
    return found.size();
}

void benchMixed(const Options& options) {
    const std::size_t size = std::size_t{options.mib} << 20;
    const std::vector<std::uint8_t> data = mixedData(size);
    std::printf("(a) %u MiB of mixed data in %zu KiB blocks, best and median of %d\n", options.mib,
                kBlock / 1024, options.reps);
    std::vector<double> floor;
    for (int rep = 0; rep < options.reps; ++rep)
        floor.push_back(bench::timeOnce([&] {
            std::uint64_t sum = 0;
            for (std::size_t at = 0; at + 8 <= size; at += 8) {
                std::uint64_t word;
                std::memcpy(&word, data.data() + at, 8);
                sum ^= word;
            }
            bench::keep(sum);
        }));
    const double mib = static_cast<double>(options.mib);
    std::printf("  %-16s %8.0f / %8.0f MiB/s\n", "xor of all words", mib / bench::best(floor),
                mib / bench::median(floor));
    for (const Named& recogniser : kRecognisers) {
        std::vector<double> times;
        std::size_t matches = 0;
        for (int rep = 0; rep < options.reps; ++rep) {
            std::vector<WideAdrs> found;
            times.push_back(bench::timeOnce([&] { matches = runOver(recogniser, data, found); }));
        }
        std::printf("  %-16s %8.0f / %8.0f MiB/s, %zu matches\n", recogniser.name,
                    mib / bench::best(times), mib / bench::median(times), matches);
    }
}

struct Mapping {
    std::uint64_t start = 0, end = 0;
    std::string line;
};

std::vector<Mapping> readableMappings(int pid) {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        const auto dash = range.find('-');
        if (perms.empty() || perms[0] != 'r' || dash == std::string::npos ||
            line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos)
            continue;
        Mapping mapping;
        mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
        mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
        mapping.line = line;
        mappings.push_back(mapping);
    }
    return mappings;
}

void scanProcess(int pid) {
    const std::vector<Mapping> mappings = readableMappings(pid);
    std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
    if (mappings.empty() || !mem) {
        std::printf("  pid %d: cannot read its maps or memory\n", pid);
        return;
    }
    constexpr std::size_t kPiece = 16u << 20;
    const std::size_t overlap = std::max(kTableStructureSpan, kHleLayoutSpan);
    std::vector<std::uint8_t> buffer(kPiece + overlap);
    std::uint64_t scanned = 0;
    std::size_t counts[std::size(kRecognisers)] = {};
    for (const Mapping& mapping : mappings) {
        for (std::uint64_t at = mapping.start; at < mapping.end; at += kPiece) {
            const std::size_t want = std::min<std::uint64_t>(kPiece + overlap, mapping.end - at);
            mem.clear();
            mem.seekg(static_cast<std::streamoff>(at));
            mem.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(mem.gcount());
            if (got == 0)
                break;
            scanned += std::min(got, kPiece);
            for (std::size_t r = 0; r < std::size(kRecognisers); ++r) {
                std::vector<WideAdrs> found;
                kRecognisers[r].find(std::span(buffer.data(), got), static_cast<WideAdrs>(at),
                                     found);
                // A match in the overlap is found again in the next piece.
                for (WideAdrs address : found) {
                    const auto offset = static_cast<std::uint64_t>(address) - at -
                                        kRecognisers[r].reportedPastPosition;
                    if (offset >= kPiece && at + kPiece < mapping.end)
                        continue;
                    ++counts[r];
                    std::printf("  pid %d: %s match at 0x%" PRIx64 " in %s\n", pid,
                                kRecognisers[r].name, static_cast<std::uint64_t>(address),
                                mapping.line.c_str());
                }
            }
            if (got < want)
                break;
        }
    }
    std::printf("  pid %d: %.1f MiB scanned, %zu table structure and %zu HLE layout matches\n", pid,
                static_cast<double>(scanned) / (1 << 20), counts[0], counts[1]);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--mib=N] [--reps=N] [--pid=N]...\n", argv[0]);
        return 2;
    }
    bench::printMachineNote();
    benchMixed(options);
    if (!options.pids.empty())
        std::printf("\n(b) readable memory of the given processes\n");
    for (int pid : options.pids)
        scanProcess(pid);
    return 0;
}
