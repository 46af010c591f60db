// How fast and how lean the memory search is, each figure beside the floor it cannot beat, in one
// run against a stand-in holding extra committed memory (--extra-mib):
//
// (a) cMoMem::ReadAllMemory of 00400000..7FFFFFFF beside a bare read of the same pages into a
//     buffer that is already allocated and touched;
// (b) one comparison pass (compare and flags, no re-read) with every byte a candidate and with
//     0.1% left, beside memcpy of BuffSize bytes;
// (c) a whole comparison pass (re-read of the active pages, compare, history) beside a bare
//     re-read of the same pages;
// (d) the pattern search window's scan of 00400000..7FFFFFFF (the real window, offscreen, with
//     processEvents as its yield) beside a bare 64 KiB chunk read of the range;
// (e) the peak memory of an initial snapshot and three passes beside 2 x BuffSize + history.
//
// Options: --extra-mib=N (default 256), --reps=N (default 3).

#include "bench_app.h"
#include "bench_support.h"

#include "process/prompter.h"
#include "search/comparison_search.h"
#include "standin.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/frm_Search.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace tobimaru;

constexpr std::int32_t kRangeStart = 0x00400000;
constexpr std::int32_t kRangeEnd = 0x7FFFFFFF;

struct Options {
    unsigned extraMib = 256;
    int reps = 3;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        unsigned number = 0;
        if (bench::numberOption(arg, "--extra-mib=", number))
            options.extraMib = number;
        else if (bench::numberOption(arg, "--reps=", number) && number > 0)
            options.reps = static_cast<int>(number);
        else
            return false;
    }
    return true;
}

/// A field of /proc/self/status in kiB ("VmRSS:", "VmHWM:").
std::int64_t statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size()));
    return -1;
}

/// Sets the peak resident size back to the current one (Linux 4.0 and later).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

/// Reads every active page of `layout` into `buffer` at its buffer position: the floor of a read.
void bareReadPages(platform::ProcessApi& api, platform::Handle handle, const cMoMem& layout,
                   std::uint8_t* buffer) {
    for (const cMoMem::Page& page : layout.pages())
        if (page.Active != 0)
            api.readMemory(handle, static_cast<platform::RemoteAddress>(page.StartAdrs),
                           buffer + page.BuffAdrs, static_cast<std::size_t>(page.Length));
}

void printRatio(const char* what, double rate, double floorRate, const char* goal) {
    std::printf("  %-58s %8.0f MB/s  %8.0f MB/s  %6.2f  %s\n", what, rate, floorRate,
                floorRate > 0 ? rate / floorRate : 0, goal);
}

void runSnapshots(const Options& options, platform::ProcessApi& api, platform::Handle handle) {
    // (e) first, while nothing else of the benchmark holds memory.
    const bool peakReset = resetPeak();
    const std::int64_t baseKiB = statusKiB("VmRSS:");
    std::int64_t buffSize = 0;
    std::int64_t history = 0;
    {
        ComparisonSearch search;
        search.start(api, handle, kRangeStart, kRangeEnd);
        buffSize = search.current().BuffSize();
        for (int pass = 0; pass < 3; ++pass)
            search.pass(api, handle, {CompareMode::Unchanged});
        history = search.HistBuff.storedBytes();
    }
    const std::int64_t peakKiB = statusKiB("VmHWM:");
    // The usual course: the first pass keeps few bytes (the stand-in's memory holds still but for
    // its game values), and later passes keep those.
    const bool sparseReset = resetPeak();
    const std::int64_t sparseBaseKiB = statusKiB("VmRSS:");
    std::int64_t sparseHistory = 0;
    std::int64_t sparseLeft = 0;
    {
        ComparisonSearch search;
        search.start(api, handle, kRangeStart, kRangeEnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // a few game ticks
        sparseLeft = search.pass(api, handle, {CompareMode::Changed});
        for (int pass = 0; pass < 2; ++pass)
            sparseLeft = search.pass(api, handle, {CompareMode::Unchanged});
        sparseHistory = search.HistBuff.storedBytes();
    }
    const std::int64_t sparsePeakKiB = statusKiB("VmHWM:");
    const double mib = 1024.0 * 1024.0;
    std::printf("snapshot of %08X..%08X: BuffSize %lld bytes (%.1f MiB)\n\n", kRangeStart,
                kRangeEnd, static_cast<long long>(buffSize), buffSize / mib);

    cMoMem older;
    older.SearchMemory(kRangeStart, kRangeEnd);
    std::vector<std::uint8_t> floorBuffer(static_cast<std::size_t>(buffSize), 1);
    std::vector<double> readAll, readAllAgain, bare, bareFresh;
    for (int rep = 0; rep < options.reps; ++rep) {
        cMoMem fresh;
        fresh.SearchMemory(kRangeStart, kRangeEnd);
        readAll.push_back(bench::timeOnce([&] { fresh.ReadAllMemory(api, handle); }));
        readAllAgain.push_back(bench::timeOnce([&] { older.ReadAllMemory(api, handle); }));
        bare.push_back(
            bench::timeOnce([&] { bareReadPages(api, handle, fresh, floorBuffer.data()); }));
        // The same into memory just allocated and not yet touched, as a new snapshot's is.
        auto untouched =
            std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(buffSize));
        bareFresh.push_back(
            bench::timeOnce([&] { bareReadPages(api, handle, fresh, untouched.get()); }));
    }
    std::printf("best of %d; rate = BuffSize / time          %24s  %14s  %6s\n", options.reps,
                "measured", "floor", "ratio");
    const double bareRate = bench::mbPerSecond(double(buffSize), bench::best(bare));
    printRatio("(a) ReadAllMemory, new snapshot (allocates, faults pages)",
               bench::mbPerSecond(double(buffSize), bench::best(readAll)), bareRate,
               "vs bare read (goal >= 0.8)");
    printRatio("    ReadAllMemory, new snapshot, beside a bare read into new memory",
               bench::mbPerSecond(double(buffSize), bench::best(readAll)),
               bench::mbPerSecond(double(buffSize), bench::best(bareFresh)), "both fresh");
    printRatio("    ReadAllMemory again on the same object",
               bench::mbPerSecond(double(buffSize), bench::best(readAllAgain)), bareRate,
               "vs bare read");

    // (b) the pass alone. Unchanged on a snapshot compared with itself keeps every candidate, so
    // each repetition sees the same flags.
    cMoMem newer;
    newer.ReadMemory(api, handle, older);
    std::vector<std::uint8_t> copyTarget(static_cast<std::size_t>(buffSize), 2);
    std::vector<double> copies, allCandidates, fewCandidates;
    for (int rep = 0; rep < options.reps; ++rep)
        copies.push_back(bench::timeOnce([&] {
            std::memcpy(copyTarget.data(), newer.data().data(), static_cast<std::size_t>(buffSize));
        }));
    std::int64_t kept = 0;
    for (int rep = 0; rep < options.reps; ++rep)
        allCandidates.push_back(
            bench::timeOnce([&] { kept = comparePass(newer, newer, {CompareMode::Unchanged}); }));
    const std::int64_t allKept = kept;
    // 0.1% of the bytes left, at random positions.
    std::mt19937_64 random(42);
    for (std::int32_t k = 0; k < newer.PageCount(); ++k) {
        std::span<std::uint8_t> flags = newer.pageFlags(k);
        for (std::uint8_t& flag : flags)
            flag = random() % 1000 == 0;
    }
    for (int rep = 0; rep < options.reps; ++rep)
        fewCandidates.push_back(
            bench::timeOnce([&] { kept = comparePass(newer, newer, {CompareMode::Unchanged}); }));
    const double copyRate = bench::mbPerSecond(double(buffSize), bench::best(copies));
    printRatio("(b) comparison pass, every byte a candidate",
               bench::mbPerSecond(double(buffSize), bench::best(allCandidates)), copyRate,
               "vs memcpy (goal >= 0.5)");
    printRatio("    comparison pass, 0.1% of the bytes left",
               bench::mbPerSecond(double(buffSize), bench::best(fewCandidates)), copyRate,
               "vs memcpy (goal >= 1.0)");
    std::printf("  %-58s %lld and %lld candidates kept\n", "", static_cast<long long>(allKept),
                static_cast<long long>(kept));

    // (c) a whole pass: the second snapshot re-reads every page (all are active after the
    // start), compares and stores the pass.
    std::vector<double> whole, bareAgain, reading, comparing, storing;
    for (int rep = 0; rep < options.reps; ++rep) {
        ComparisonSearch search;
        search.start(api, handle, kRangeStart, kRangeEnd);
        search.pass(api, handle, {CompareMode::Unchanged}); // the other snapshot gets its buffers
        const auto began = bench::Clock::now();
        bench::Clock::time_point compareAt, storeAt;
        search.pass(api, handle, {CompareMode::Unchanged}, [&](ComparisonSearch::Stage stage) {
            (stage == ComparisonSearch::Stage::Compare ? compareAt : storeAt) = bench::Clock::now();
        });
        whole.push_back(bench::secondsSince(began));
        reading.push_back(std::chrono::duration<double>(compareAt - began).count());
        comparing.push_back(std::chrono::duration<double>(storeAt - compareAt).count());
        storing.push_back(bench::secondsSince(storeAt));
        bareAgain.push_back(bench::timeOnce(
            [&] { bareReadPages(api, handle, search.current(), floorBuffer.data()); }));
    }
    printRatio("(c) whole pass: re-read, compare, keep history (all active)",
               bench::mbPerSecond(double(buffSize), bench::best(whole)),
               bench::mbPerSecond(double(buffSize), bench::best(bareAgain)),
               "vs bare re-read (goal >= 0.6)");
    std::printf("  %-58s read %.1f ms, compare %.1f ms, history %.1f ms (medians); bare re-read "
                "%.1f ms\n",
                "    whole pass split:", bench::median(reading) * 1e3,
                bench::median(comparing) * 1e3, bench::median(storing) * 1e3,
                bench::median(bareAgain) * 1e3);

    std::printf("\n(e) peak memory of a snapshot and three passes (all bytes candidates):\n");
    if (!peakReset || baseKiB < 0 || peakKiB < 0) {
        std::printf("  peak resident size not available\n");
        return;
    }
    const double grown = (peakKiB - baseKiB) / 1024.0;
    std::printf("  peak resident growth %.1f MiB; BuffSize %.1f MiB; history %.1f MiB\n", grown,
                buffSize / mib, history / mib);
    std::printf("  2 x BuffSize + history = %.1f MiB (ratio %.2f); two snapshots with their flag "
                "bytes + history = 4 x BuffSize + history = %.1f MiB (ratio %.2f)\n",
                (2.0 * buffSize + history) / mib, grown / ((2.0 * buffSize + history) / mib),
                (4.0 * buffSize + history) / mib, grown / ((4.0 * buffSize + history) / mib));
    if (sparseReset && sparseBaseKiB >= 0 && sparsePeakKiB >= 0) {
        const double sparseGrown = (sparsePeakKiB - sparseBaseKiB) / 1024.0;
        std::printf("  changed, then unchanged twice (%lld candidates left): peak growth %.1f MiB, "
                    "history %.3f MiB; 2 x BuffSize + history = %.1f MiB (ratio %.2f)\n",
                    static_cast<long long>(sparseLeft), sparseGrown, sparseHistory / mib,
                    (2.0 * buffSize + sparseHistory) / mib,
                    sparseGrown / ((2.0 * buffSize + sparseHistory) / mib));
    }
}

void runPatternScan(const Options& options, platform::ProcessApi& api, platform::Handle handle,
                    std::uint32_t pid) {
    RecordingPrompter prompter;
    ui::Application application(api, prompter, [] { QCoreApplication::processEvents(); });
    application.model.attach(pid);
    ui::frm_Search& window = application.showPatternSearch();
    window.txt_StartAdrs->setText(QStringLiteral("00400000"));
    window.txt_EndAdrs->setText(QStringLiteral("7fffffff"));
    window.opt_Type[1]->setChecked(true);
    const std::uint64_t readable = bench::readableBytes(api, handle, kRangeStart, 0x80000000ULL);

    struct Pattern {
        const char* label;
        const char* hex;
    } patterns[] = {
        {"8 bytes, rare (the player name)", "82 c6 82 d1 82 dc 82 e9"},
    };
    std::printf("\n(d) pattern search window, %08X..7FFFFFFF (%.1f MiB readable), best of %d:\n",
                kRangeStart, readable / 1048576.0, options.reps);
    std::vector<std::uint8_t> chunk(65536);
    std::vector<double> bare;
    for (int rep = 0; rep < options.reps; ++rep)
        bare.push_back(bench::timeOnce(
            [&] { bench::bareChunkRead(api, handle, kRangeStart, kRangeEnd, chunk); }));
    const double bareRate = bench::mbPerSecond(double(readable), bench::best(bare));
    for (const Pattern& pattern : patterns) {
        window.txt_Data->setText(QString::fromLatin1(pattern.hex));
        std::vector<double> times;
        for (int rep = 0; rep < options.reps; ++rep)
            times.push_back(bench::timeOnce([&] { window.btn_Start_Click(); }));
        printRatio(pattern.label, bench::mbPerSecond(double(readable), bench::best(times)),
                   bareRate, "vs bare 64 KiB reads");
        std::printf("  %-58s %d matches listed\n", "", window.lst_Adrs->count());
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--extra-mib=N] [--reps=N]\n", argv[0]);
        return 2;
    }
    bench::WindowsApplication app(argc, argv);

    bench::printMachineNote();
    try {
        test::StandIn standIn(test::StandIn::Image::Tnkxfs,
                              {"--extra-mib=" + std::to_string(options.extraMib)});
        auto api = platform::createNativeProcessApi();
        const platform::Handle handle =
            api->openProcess(platform::kProcessAllAccess, false, standIn.pid());
        if (handle == 0) {
            std::printf("ERROR: cannot open the stand-in (pid %u)\n", standIn.pid());
            return 1;
        }
        std::printf("stand-in with --extra-mib=%u\n", options.extraMib);
        runSnapshots(options, *api, handle);
        runPatternScan(options, *api, handle, standIn.pid());
        api->closeHandle(handle);
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
