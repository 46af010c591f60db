// How long the start-up takes to find the RAM of a 64-bit target, beside a bare read of the same
// memory, for the stand-in with its RAM above 4 GiB and for each real emulator that runs here.
//
// For each target: the start-up as the main window runs it (attach, then the search into the
// attachment model), timed from the attach to the base; a bare read, through the OS layer in
// 1 MiB reads, of the runs the search reads (its ratio to it is the search's own cost) and of
// every readable region (what a search of everything readable would have read); the runs read
// and the readable bytes passed over; and how many places of the RAM the search found (with more
// than one it waits 100 ms for the game to tell the live copy). Each figure is the median of --reps
// runs (default 5).
// --load=N (default 0) keeps N threads busy meanwhile, to see the figures under load.

#include "bench_support.h"

#include "emulator_run.h"
#include "locate/ram_scan.h"
#include "process/prompter.h"
#include "session/startup_scan.h"
#include "standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace tobimaru;

struct Figures {
    double startupMs = 0;
    double runsReadMs = 0;
    double allReadMs = 0;
    std::uint64_t runBytes = 0;
    std::uint64_t readableBytes = 0;
    std::uint64_t passedBytes = 0;
    std::size_t runs = 0;
    std::size_t places = 0;
    bool found = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Reads [begin, end) in 1 MiB reads; returns the bytes read.
std::uint64_t bareRead(platform::ProcessApi& api, platform::Handle handle, std::uint64_t begin,
                       std::uint64_t end, std::vector<std::uint8_t>& buffer) {
    std::uint64_t total = 0;
    for (std::uint64_t at = begin; at < end; at += buffer.size()) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer.size()));
        const std::size_t got = api.readMemory(handle, at, buffer.data(), want);
        total += got;
        if (got < want)
            break;
    }
    return total;
}

Figures measure(std::uint32_t pid, int reps) {
    Figures figures;
    std::vector<double> startup, runsRead, allRead;
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (int rep = 0; rep < reps; ++rep) {
        auto api = platform::createNativeProcessApi();
        RecordingPrompter prompter;
        AttachmentModel model(*api);
        QElapsedTimer timer;
        timer.start();
        if (!model.attach(pid))
            return figures;
        UnpacedWork pacer;
        figures.found = runStartupScan(model, prompter, pacer).has_value();
        figures.places = model.startupMatches().size();
        startup.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        const platform::Handle handle = model.TargetProcess();
        std::uint64_t passed = 0;
        const auto runs = ramRuns(*api, handle, 0x10000, model.highestAddress(), &passed);
        figures.runs = runs.size();
        figures.passedBytes = passed;
        timer.restart();
        figures.runBytes = 0;
        for (const MemoryRun& run : runs)
            figures.runBytes += bareRead(*api, handle, static_cast<std::uint64_t>(run.begin),
                                         static_cast<std::uint64_t>(run.end), buffer);
        runsRead.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

        std::vector<platform::RegionInfo> regions;
        api->queryRegions(handle, 0x10000, static_cast<std::uint64_t>(model.highestAddress()),
                          regions);
        timer.restart();
        figures.readableBytes = 0;
        for (const platform::RegionInfo& region : regions)
            if (platform::isReadable(region))
                figures.readableBytes += bareRead(*api, handle, region.baseAddress,
                                                  region.baseAddress + region.regionSize, buffer);
        allRead.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    figures.startupMs = median(startup);
    figures.runsReadMs = median(runsRead);
    figures.allReadMs = median(allRead);
    return figures;
}

void print(const char* name, const Figures& f) {
    const double mib = 1024.0 * 1024.0;
    std::printf(
        "%-22s %s  start-up %8.1f ms | bare read of its runs %8.1f ms (%.2f of it) | "
        "%zu places, %zu runs, %.1f MiB read, %.1f MiB readable passed over | bare read of all "
        "readable %8.1f ms (%.1f MiB)\n",
        name, f.found ? "found    " : "NOT FOUND", f.startupMs, f.runsReadMs,
        f.startupMs > 0 ? f.runsReadMs / f.startupMs : 0.0, f.places, f.runs,
        static_cast<double>(f.runBytes) / mib, static_cast<double>(f.passedBytes) / mib,
        f.allReadMs, static_cast<double>(f.readableBytes) / mib);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int reps = 5;
    int load = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--reps="))
            reps = std::max(1, std::atoi(argv[i] + 7));
        else if (arg.starts_with("--load="))
            load = std::max(0, std::atoi(argv[i] + 7));
    }
    std::atomic<bool> busy{true};
    std::vector<std::thread> burners;
    for (int i = 0; i < load; ++i)
        burners.emplace_back([&] {
            volatile std::uint64_t x = 0;
            while (busy.load(std::memory_order_relaxed))
                x = x + 1;
        });
    std::printf("start-up over 64-bit targets, median of %d, %d busy threads\n", reps, load);

    for (const char* option : {"--high", ""}) {
        std::vector<std::string> options;
        if (*option)
            options.emplace_back(option);
        test::StandIn standIn(test::StandIn::Image::Tnkxfs, options);
        print(*option ? "stand-in, RAM > 4 GiB" : "stand-in, RAM < 4 GiB",
              measure(standIn.pid(), reps));
    }
    for (test::Emulator kind :
         {test::Emulator::Mednafen, test::Emulator::RetroArchBeetle, test::Emulator::Pcsxr}) {
        std::string why;
        if (!test::EmulatorRun::available(kind, why)) {
            std::printf("%-22s skipped: %s\n", test::EmulatorRun::displayName(kind), why.c_str());
            continue;
        }
        test::EmulatorRun run(kind);
        print(test::EmulatorRun::displayName(kind), measure(run.pid(), reps));
    }
    busy = false;
    for (std::thread& burner : burners)
        burner.join();
    return 0;
}
