// How fast the main window's start-up scan walks a target, beside the floor set by reading it.
//
// (a) The real start-up of fm_Search2 (offscreen, the native backend, processEvents as the
//     yield when the scan's clock is due, the real progress label) against a stand-in holding
//     extra memory.
// (b) In the same run, a bare loop that reads the same range in 65536-byte chunks through the OS
//     layer and skips unreadable regions with one query each; and the scan procedure as the
//     pattern search window runs it (a text pattern, its own controls), against the same floor.
//     Then what each piece of a chunk's work costs, and the scan's chunk loop in order and with
//     a reader thread, each beside a bare read in the same round.
// (c) SearchCore alone on a 64 KiB chunk (what the scan hands it) searched again and again,
//     beside glibc memmem and a plain byte loop, over zero-filled, sparse and random bytes for
//     patterns of 1 to 100 bytes, checking that SearchCore reports exactly the byte loop's
//     positions; then the same on each matcher path the CPU has.
//
// Options: --extra-mib=N (default 256), --kernel=none|alt (default none: no signature, so both
// passes run over the whole range; alt: one pass that finds the first signature), --reps=N
// (default 5), --work-mib=N (default 16: bytes searched per timing in part c; short timings
// are seldom cut by other work on a shared machine, and the median of 9 is reported).

#include "bench_app.h"
#include "bench_support.h"

#include "locate/pattern_match.h"
#include "locate/pattern_scan.h"
#include "process/memory.h"
#include "process/prompter.h"
#include "process/yield_clock.h"
#include "read_ahead_scan.h"
#include "session/startup_scan.h"
#include "standin.h"
#include "standin_layout.h"
#include "ui/application.h"
#include "ui/fm_Search2.h"
#include "ui/form_support.h"
#include "ui/scan_procedure.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <charconv>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace tobimaru;

// The end is the last address scanned, not one past it. Both bounds are 64-bit, so code that needs
// an exclusive end can use kScanEnd + 1 = 0x80000000, and a walk may step beyond the range without
// wrapping.
constexpr std::uint64_t kScanStart = 0x00400000;
constexpr std::uint64_t kScanEnd = 0x7FFFFFFF;
constexpr std::size_t kChunk = PatternScan::kChunkSize;

struct Options {
    unsigned extraMib = 256;
    std::string kernel = "none";
    int reps = 5;
    unsigned workMib = 16;
};

// Stops at the first argument it can't take and returns false; options parsed before it stay set,
// but main then only prints the usage. A zero for --reps or --work-mib fails its condition and
// reaches the same else, so the timing loops run at least once and best and median have a sample.
// --extra-mib=0 is accepted.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        unsigned number = 0;
        if (bench::numberOption(arg, "--extra-mib=", number))
            options.extraMib = number;
        else if (arg == "--kernel=none" || arg == "--kernel=alt")
            options.kernel = std::string(arg.substr(9));
        else if (bench::numberOption(arg, "--reps=", number) && number > 0)
            options.reps = static_cast<int>(number);
        else if (bench::numberOption(arg, "--work-mib=", number) && number > 0 && number <= 4096)
            options.workMib = number;
        else
            return false;
    }
    return true;
}

/// The floor: every readable byte of the range once, one chunk per read.
std::uint64_t bareRead(platform::ProcessApi& api, platform::Handle handle,
                       std::vector<std::uint8_t>& buffer) {
    // `buffer` must hold at least kChunk bytes, as the span is made over that many without a
    // check. The returned byte count is what runStartupScan compares with the region walk.
    return bench::bareChunkRead(api, handle, kScanStart, kScanEnd,
                                std::span(buffer.data(), kChunk));
}

/// The largest readable region of the scanned range (where the per-chunk splits are taken).
platform::RegionInfo largestReadable(platform::ProcessApi& api, platform::Handle handle) {
    // Walks region by region from kScanStart. The regions are compared whole, not cut to the
    // scanned range, and of two equal ones the first is kept. With nothing readable the default
    // RegionInfo comes back, so the caller has to check the size.
    platform::RegionInfo largest;
    for (std::uint64_t at = kScanStart; at <= kScanEnd;) {
        platform::RegionInfo region;
        if (!api.queryRegion(handle, static_cast<platform::RemoteAddress>(at), region))
            break;
        if (platform::isReadable(region) && region.regionSize > largest.regionSize)
            largest = region;
        // Taken from the region's base, not from `at`, because the region may begin below the
        // address asked for.
        const std::uint64_t next = region.baseAddress + region.regionSize;
        // A region that doesn't move the walk forward, such as one of size zero, would otherwise
        // keep the loop at the same address forever.
        if (next <= at)
            break;
        at = next;
    }
    return largest;
}

/// The cost of each piece of per-chunk work, measured apart, in microseconds per chunk, beside
/// the scan's own time per chunk.
/// Runs the scan to its end with `yield` at each checkpoint.
class YieldingPacer final : public WorkPacer {
public:
    // Only a reference is kept, so the function must outlive the pacer. Pass a named
    // std::function: a bare lambda would be converted to a temporary that is gone once the
    // declaration ends.
    explicit YieldingPacer(const std::function<void()>& yield) : yield_(yield) {}
    // Returning true tells the chunk loop to go on, so a timed scan ends at the end of its range
    // and never as Stopped.
    bool checkpoint() override {
        yield_();
        return true;
    }

private:
    const std::function<void()>& yield_;
};

// Each piece is timed as one total over `chunks` rounds and divided at the end, as a single round
// is too short to time well. `scanUsPerChunk` is measured by the caller and only printed here
// beside the sum of the pieces.
void printPerChunkSplit(platform::ProcessApi& api, platform::Handle handle, ui::fm_Search2& window,
                        Prompter& prompter, double scanUsPerChunk) {
    const platform::RegionInfo region = largestReadable(api, handle);
    constexpr std::uint64_t kStride = kChunk - 25; // a full chunk of the first signature's scan
    const std::uint64_t fit = region.regionSize / kChunk;
    // One chunk fewer than fit, so that the reads shifted by 25 bytes stay inside the region: with
    // fit = 10 the last begins at 25 + 8 * 65536 and ends 25 bytes into the tenth chunk. The test
    // for fit > 1 also keeps the unsigned fit - 1 from wrapping at zero. A large region is cut to
    // 2000 chunks.
    const int chunks = static_cast<int>(std::min<std::uint64_t>(2000, fit > 1 ? fit - 1 : 0));
    // Must return before the per-chunk factor below, which divides by `chunks`.
    if (chunks == 0) {
        std::printf("per-chunk split: no readable region of two chunks or more\n\n");
        return;
    }
    // Its ScanBuff serves twice: the timed reads write into it, and SearchCore searches what was
    // read there last.
    PatternScan scan;
    scan.pattern = parseSearchData(kFirstRamSignature, false, prompter);
    const PatternScan::MatchFn noMatch = [](WideAdrs) {};
    const auto base = static_cast<WideAdrs>(region.baseAddress);
    // The product is formed in 64 bits, since `stride` is, and only the sum's offset is converted
    // to WideAdrs. For i = 2, stride 65536 and offset 25 the chunk begins 131097 bytes after the
    // region's base.
    auto chunkAt = [&](int i, std::uint64_t stride, std::uint64_t offset) {
        return base + static_cast<WideAdrs>(offset + i * stride);
    };
    // Every read goes to the same buffer, so the three read timings differ in the source addresses
    // only, not in the cost of touching new memory at the target.
    auto readAll = [&](std::uint64_t stride, std::uint64_t offset) {
        return bench::timeOnce([&] {
            for (int i = 0; i < chunks; ++i)
                ReadMemBlock(api, handle, chunkAt(i, stride, offset), kChunk, scan.ScanBuff.data());
        });
    };
    // Returns the seconds for all `chunks` rounds together, the same measure as readAll, so one
    // factor converts both to a time per chunk.
    auto repeat = [&](auto&& work) {
        return bench::timeOnce([&] {
            for (int i = 0; i < chunks; ++i)
                work(i);
        });
    };

    // With 4096-byte pages and a page-aligned region, the second chunk at this stride starts at
    // 65511, which is 25 bytes before a page boundary, and so touches 17 pages. An aligned chunk
    // touches 16. The third timing also touches 17 pages per read but has no overlap, which
    // separates the two effects.
    const double readScan = readAll(kStride, 0);
    const double readAligned = readAll(kChunk, 0);
    const double readOffPage = readAll(kChunk, 25);
    double search = 0;
    // The read stays outside the timed call: each chunk is fetched first, so that SearchCore sees
    // the target's real bytes, and only the search is added to the total.
    for (int i = 0; i < chunks; ++i) {
        ReadMemBlock(api, handle, chunkAt(i, kStride, 0), kChunk, scan.ScanBuff.data());
        search +=
            bench::timeOnce([&] { scan.SearchCore(chunkAt(i, kStride, 0), kChunk - 25, noMatch); });
    }
    QLabel* label = window.lbl_Adrs;
    const double yield = repeat([](int) { QCoreApplication::processEvents(); });
    // No events are processed in these rounds, so the painting that setText asks for is put off
    // and not part of this figure. The next timing adds processEvents and so includes it.
    const double setText = repeat([&](int i) { label->setText(Hex8(chunkAt(i, kStride, 0))); });
    const double setTextYield = repeat([&](int i) {
        label->setText(Hex8(chunkAt(i, kStride, 0)));
        QCoreApplication::processEvents();
    });
    // repaint() paints at once without going through the event loop, so this is the cost of the
    // drawing itself.
    const double repaint = repeat([&](int) { label->repaint(); });
    // Empties the label and lets its last pending paint happen here, outside the timings.
    label->clear();
    QCoreApplication::processEvents();
    platform::RegionInfo info;
    // Queries are counted apart from the chunks, which is why their row below divides by kQueries
    // and doesn't use the per-chunk factor.
    constexpr int kQueries = 200;
    const double query = bench::timeOnce([&] {
        for (int i = 0; i < kQueries; ++i)
            api.queryRegion(handle, static_cast<platform::RemoteAddress>(kScanStart), info);
    });

    // Turns a total in seconds into microseconds per chunk: with 2000 chunks the factor is 500, so
    // a total of 0.02 s prints as 10 us.
    const double us = 1e6 / chunks;
    std::printf("per-chunk split (%d chunks of %zu bytes from %08llX, each piece timed apart; "
                "the window is shown):\n",
                chunks, kChunk, static_cast<unsigned long long>(region.baseAddress));
    // The rate counts kChunk bytes for each read, so in the overlapping case the 25 bytes read
    // again count as well.
    auto readRow = [&](const char* what, double seconds) {
        std::printf("  %-58s %7.2f us  (%5.0f MB/s)\n", what, seconds * us,
                    bench::mbPerSecond(double(kChunk) * chunks, seconds));
    };
    readRow("read, start moves by 65511 (overlapping chunks read whole)", readScan);
    readRow("read, start moves by 65536 (bare loop; the scan's aligned reads)", readAligned);
    readRow("read, start 25 bytes past a page, moves by 65536", readOffPage);
    auto row = [&](const char* what, double seconds) {
        std::printf("  %-58s %7.2f us\n", what, seconds * us);
    };
    row("SearchCore, 25-byte signature, one chunk", search);
    row("processEvents() alone (nothing to repaint)", yield);
    row("lbl_Adrs->setText(Hex8(address)) alone", setText);
    row("setText, then processEvents() (each chunk, were it yielded per chunk)", setTextYield);
    row("lbl_Adrs->repaint() (the scan calls it at most each 16 ms)", repaint);
    std::printf("  %-58s %7.2f us per query (one per unreadable region)\n",
                "region query (reads /proc/PID/maps)", query * 1e6 / kQueries);
    // The label's rows are left out of the sum, because the scan repaints at most each 16 ms and
    // not once per chunk.
    std::printf("  %-58s %7.2f us\n", "sum: aligned read + SearchCore + processEvents",
                (readAligned + search + yield) * us);
    std::printf("  %-58s %7.2f us\n", "measured: start-up time / chunks read (median run)",
                scanUsPerChunk);
    std::printf("  %-58s %7.2f us\n\n", "floor: bare loop read", readAligned * us);
}

/// The scan's own chunk loop (PatternScan::scanRange, one pass of the first signature) with
/// other per-chunk work than the window's, to show what each piece costs over a whole pass.
void printChunkLoopVariants(platform::ProcessApi& api, platform::Handle handle, QLabel& label,
                            Prompter& prompter, std::uint64_t readable, int reps) {
    // This object is used for its pattern by both loops, and for its own scanRange by the variants
    // in order. The reading-ahead loop allocates a separate matcher and chunk source for each run.
    PatternScan scan;
    scan.pattern = parseSearchData(kFirstRamSignature, false, prompter);
    QElapsedTimer sinceRepaint;
    YieldClock clock;
    const PatternScan::MatchFn noMatch = [](WideAdrs) {};
    // As the window does: the text only with its repaint, at most each 16 ms.
    const auto labelEach16ms = [&](WideAdrs at) {
        // An invalid timer counts as due, so the first chunk after invalidate() paints at once.
        // After that, start() opens a new interval with each repaint.
        if (!sinceRepaint.isValid() || sinceRepaint.elapsed() >= 16) {
            label.setText(Hex8(at));
            label.repaint();
            sinceRepaint.start();
        }
    };
    const auto yieldEachChunk = [] { QCoreApplication::processEvents(); };
    // As the scan procedure does: a yield when its clock is due.
    const auto yieldByClock = [&] {
        if (clock.due())
            QCoreApplication::processEvents();
    };
    const std::function<void()> noYield = [] {};
    // The functions stored here are copies, but their captures refer to the one timer, clock and
    // label above. The variants therefore share that state, and it has to be reset before each
    // run.
    struct Variant {
        const char* label;
        PatternScan::Hooks hooks;
        std::function<void()> yield;
        bool readAhead;
        std::vector<double> times;
    };
    // Each variant sets the match hook even though it discards the hits: readAheadScanRange calls
    // its matcher only if one of the match hooks is set, so without it the search would drop out
    // of the timing. An empty progress hook is just skipped.
    Variant variants[] = {
        {"in order: text with its 16 ms repaint, yield each chunk",
         {labelEach16ms, noMatch, {}},
         yieldEachChunk,
         false,
         {}},
        {"in order: text with its repaint, yield when the clock is due",
         {labelEach16ms, noMatch, {}},
         yieldByClock,
         false,
         {}},
        {"in order: no progress, no yield (read + SearchCore only)",
         {{}, noMatch, {}},
         noYield,
         false,
         {}},
        {"reader thread: text with its 16 ms repaint, yield each chunk",
         {labelEach16ms, noMatch, {}},
         yieldEachChunk,
         true,
         {}},
        {"reader thread: text with its repaint, yield when the clock is due",
         {labelEach16ms, noMatch, {}},
         yieldByClock,
         true,
         {}},
        {"reader thread: no progress, no yield", {{}, noMatch, {}}, noYield, true, {}},
    };
    // Interleaved, so that a change in the machine's load falls on every variant alike.
    std::vector<std::uint8_t> buffer(kChunk);
    std::vector<double> bareTimes;
    for (int rep = 0; rep < reps; ++rep) {
        // The bare read is taken in each round too, so that the floor is measured under the same
        // load as the variants it is compared with.
        bareTimes.push_back(bench::timeOnce([&] { bareRead(api, handle, buffer); }));
        for (Variant& variant : variants) {
            // Without these two resets a variant would inherit the repaint interval and the clock
            // of the one before it, and its first chunks would do less or more work depending on
            // the order.
            sinceRepaint.invalidate();
            clock.restart();
            YieldingPacer pacer(variant.yield);
            // The time with read-ahead includes starting and joining the thread, as the
            // ChunkReader lives inside readAheadScanRange. Both loops get the same pattern, range,
            // hooks and pacer.
            variant.times.push_back(bench::timeOnce([&] {
                if (variant.readAhead)
                    readAheadScanRange(api, handle, scan.pattern, kScanStart, kScanEnd,
                                       variant.hooks, pacer);
                else
                    scan.scanRange(api, handle, kScanStart, kScanEnd, variant.hooks, pacer);
            }));
        }
    }
    const double bareMedian = bench::mbPerSecond(double(readable), bench::median(bareTimes));
    std::printf("the scan's chunk loop (PatternScan::scanRange, one pass, first signature) with "
                "other per-chunk work, each beside a bare read in the same round; median of %d "
                "interleaved rounds:\n",
                reps);
    std::printf("  %-62s %8s %8s\n", "", "MB/s", "vs bare");
    std::printf("  %-62s %8.0f %8.2f\n", "bare 64 KiB reads", bareMedian, 1.0);
    for (const Variant& variant : variants) {
        // One run is a single pass, so the readable bytes count once here, unlike the start-up's
        // figures, which are multiplied by the number of passes.
        const double rate = bench::mbPerSecond(double(readable), bench::median(variant.times));
        std::printf("  %-62s %8.0f %8.2f\n", variant.label, rate,
                    bareMedian > 0 ? rate / bareMedian : 0);
    }
    label.clear();
    std::printf("\n");
}

void runStartupScan(const Options& options, test::StandIn& standIn) {
    auto api = platform::createNativeProcessApi();
    const platform::Handle handle =
        api->openProcess(platform::kProcessAllAccess, false, standIn.pid());
    // Returns without an exception, so main still goes on to part (c) and ends with status 0.
    if (handle == 0) {
        std::printf("ERROR: cannot open the stand-in (pid %u)\n", standIn.pid());
        return;
    }
    // This function takes an exclusive end, hence the + 1 on the inclusive kScanEnd.
    const std::uint64_t readable = bench::readableBytes(*api, handle, kScanStart, kScanEnd + 1);
    const int passes = options.kernel == "none" ? 2 : 1;
    std::printf("(a)/(b) start-up scan against the stand-in: --kernel=%s --extra-mib=%u\n",
                options.kernel.c_str(), options.extraMib);
    std::printf("  readable bytes in 00400000..7FFFFFFF: %llu (%.1f MiB); the start-up makes %d "
                "pass%s over them\n",
                static_cast<unsigned long long>(readable), readable / 1048576.0, passes,
                passes == 1 ? "" : "es");

    RecordingPrompter prompter;
    ui::Application application(*api, prompter, [] { QCoreApplication::processEvents(); });
    application.model.attach(standIn.pid());
    // Timed apart from the repetitions, because creating and showing the window would otherwise
    // weigh on the first of them.
    const double first = bench::timeOnce([&] { application.showMainWindow(); });
    ui::fm_Search2& window = *application.mainWindow();
    // Checks that the start-up took the course its rate is computed for: the table's address if
    // the first pass found the signature, "User Define" if neither pass did. Another text would
    // mean that `passes` doesn't describe what was timed. The run only reports it and goes on.
    const QString expected =
        options.kernel == "alt" ? Hex8(static_cast<WideAdrs>(standIn.ram()) + standin::kTableOffset)
                                : QStringLiteral("User Define");
    if (window.Text1->text() != expected)
        std::printf("  UNEXPECTED: the base field shows \"%s\", not \"%s\"\n",
                    qPrintable(window.Text1->text()), qPrintable(expected));
    std::printf("  first start-up (creates and shows the window too): %.1f ms\n", first * 1e3);

    // The pattern search window's scan: the shared scan procedure on a window of its own, with
    // a text pattern, over the same range.
    QWidget searchWindow;
    // The window is the parent and so owns the controls. It is declared before the objects that
    // use their pointers, and is therefore destroyed after them.
    auto* txtData = new QLineEdit(QStringLiteral("Tobimaru"), &searchWindow);
    auto* optText = new QRadioButton(&searchWindow);
    optText->setChecked(true);
    auto* txtStart = new QLineEdit(QStringLiteral("00400000"), &searchWindow);
    auto* txtEnd = new QLineEdit(QStringLiteral("7fffffff"), &searchWindow);
    auto* chkClear = new QCheckBox(&searchWindow);
    chkClear->setChecked(true);
    auto* lstAdrs = new QListWidget(&searchWindow);
    auto* lblCount = new QLabel(QStringLiteral("0"), &searchWindow);
    auto* lblAdrs = new QLabel(&searchWindow);
    // Placed at fixed places, as the windows place their controls (no layout manager).
    int top = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{txtData, optText, txtStart, txtEnd, chkClear,
                                                      lstAdrs, lblCount, lblAdrs}) {
        // Seven controls of 20 pixels, the list of 160 and eight gaps of 4 give the window a
        // height of 332.
        const int height = w == lstAdrs ? 160 : 20;
        w->setGeometry(8, top, 120, height);
        top += height + 4;
    }
    searchWindow.resize(136, top);
    ui::LongWork searchWork(application.pump, ui::ClosePolicy::Refuse);
    // The controls are passed by position, so their order here has to be that of the struct's
    // fields. The callback switches the five inputs only; the list and the two labels stay as they
    // are.
    ui::ScanProcedure searchScan(
        application.context, searchWork,
        {txtData, optText, txtStart, txtEnd, chkClear, lstAdrs, lblCount, lblAdrs},
        [&](bool enabled) {
            for (QWidget* w :
                 std::initializer_list<QWidget*>{txtData, optText, txtStart, txtEnd, chkClear})
                w->setEnabled(enabled);
        });
    // Shown and painted before the loop, so that the first timed search doesn't carry the cost of
    // the window's first appearance.
    searchWindow.show();
    QCoreApplication::processEvents();

    std::vector<std::uint8_t> buffer(kChunk);
    std::vector<double> scanTimes;
    std::vector<double> bareTimes;
    std::vector<double> searchTimes;
    // Holds the start-up search run without a window, not the scans with the reader thread. Those
    // go into searchOtherTimes.
    std::vector<double> readerTimes;
    std::vector<double> searchOtherTimes;
    std::uint64_t bareBytes = 0;
    // (d') The window's scan with the chunk loop reading ahead on a thread of its own: the same
    // pattern, range, progress label, list and pacing.
    ui::ProgressLabel readerProgress(lblAdrs);
    int readerMatches = 0;
    // Rebuilds the scan procedure's steps around the other chunk loop. The list and the count are
    // emptied by hand, and GetSearchData runs before the loop takes the pattern from searchScan.
    const auto searchReadingAhead = [&] {
        lstAdrs->clear();
        lblCount->setText(QStringLiteral("0"));
        searchScan.GetSearchData();
        readerProgress.restart();
        PatternScan::Hooks hooks;
        hooks.progress = [&](WideAdrs at) { readerProgress.show(at); };
        // Called on this thread while the next chunk may already be read on the other, so what it
        // runs must not use the process API. The span is over a vector that the loop refills, so
        // it is valid during the call only.
        hooks.matches = [&](std::span<const WideAdrs> found) { searchScan.AddAdrsList(found); };
        searchWork.run([&](WorkPacer& pacer) {
            readAheadScanRange(*api, handle, searchScan.scan().pattern,
                               readScanAddress(txtStart->text()), readScanAddress(txtEnd->text()),
                               hooks, pacer);
        });
        // The count has to be saved now, since the next search in order fills the same list.
        lblAdrs->clear();
        readerMatches = lstAdrs->count();
    };
    // The five measurements alternate within a repetition, so a passing load on the machine tends
    // to touch all of them and not just one column.
    for (int rep = 0; rep < options.reps; ++rep) {
        scanTimes.push_back(bench::timeOnce([&] { window.Form_Load(); }));
        readerTimes.push_back(bench::timeOnce([&] {
            // The pacer is made inside the timing, and the call goes to the start-up search's
            // three-argument overload, not back to this function.
            UnpacedWork pacer;
            runStartupScan(application.model, prompter, pacer);
        }));
        bareTimes.push_back(bench::timeOnce([&] { bareBytes = bareRead(*api, handle, buffer); }));
        searchTimes.push_back(bench::timeOnce([&] { searchScan.run(); }));
        searchOtherTimes.push_back(bench::timeOnce(searchReadingAhead));
    }
    // The loop ends with a search that reads ahead. This untimed search in order refills the list,
    // so the comparison below sets one kind against the other, and the match count printed for (d)
    // is its own.
    searchScan.run();
    if (readerMatches != lstAdrs->count())
        std::printf("  UNEXPECTED: reading ahead listed %d matches, the scan in order %d\n",
                    readerMatches, lstAdrs->count());
    // The bare rate is computed from bareBytes and the scan rates from `readable`. If the two
    // differ, the ratios compare slightly different amounts of data, hence the note.
    if (bareBytes != readable)
        std::printf("  NOTE: the bare loop read %llu bytes, the region walk counts %llu\n",
                    static_cast<unsigned long long>(bareBytes),
                    static_cast<unsigned long long>(readable));

    // A start-up that reads the range twice has handled twice the bytes. Without the factor its
    // rate would come out at half, and the ratio to the single bare pass would mean nothing.
    const double scanned = double(readable) * passes;
    const double scanBest = bench::mbPerSecond(scanned, bench::best(scanTimes));
    const double scanMedian = bench::mbPerSecond(scanned, bench::median(scanTimes));
    const double bareBest = bench::mbPerSecond(double(bareBytes), bench::best(bareTimes));
    const double bareMedian = bench::mbPerSecond(double(bareBytes), bench::median(bareTimes));
    const double searchBest = bench::mbPerSecond(double(readable), bench::best(searchTimes));
    const double searchMedian = bench::mbPerSecond(double(readable), bench::median(searchTimes));
    std::printf(
        "\n  %d repetitions, each a start-up (in the window and without one), a bare read and "
        "a pattern search scan:\n",
        options.reps);
    std::printf("  %-44s %10s %10s %12s\n", "", "best MB/s", "median", "median time");
    std::printf("  %-44s %10.0f %10.0f %9.1f ms\n", "(a) fm_Search2 start-up scan (Form_Load)",
                scanBest, scanMedian, bench::median(scanTimes) * 1e3);
    std::printf("  %-44s %10.0f %10.0f %9.1f ms\n", "(b) bare 64 KiB reads via ProcessApi",
                bareBest, bareMedian, bench::median(bareTimes) * 1e3);
    // Best is set against best and median against median, so the two times behind a ratio may come
    // from different repetitions.
    std::printf("  %-44s %10.2f %10.2f   (goal >= 0.9)\n\n", "ratio (a) / (b)",
                bareBest > 0 ? scanBest / bareBest : 0,
                bareMedian > 0 ? scanMedian / bareMedian : 0);
    // These are the figures of the start-up search without a window, so they use `scanned` with
    // its passes. The search with the reader thread is printed further down as (d').
    const double readerBest = bench::mbPerSecond(scanned, bench::best(readerTimes));
    const double readerMedian = bench::mbPerSecond(scanned, bench::median(readerTimes));
    std::printf("  %-44s %10.0f %10.0f %9.1f ms\n", "(a') the start-up search, no window",
                readerBest, readerMedian, bench::median(readerTimes) * 1e3);
    std::printf("  %-44s %10.2f %10.2f\n", "ratio (a') / (b)",
                bareBest > 0 ? readerBest / bareBest : 0,
                bareMedian > 0 ? readerMedian / bareMedian : 0);
    std::printf("  %-44s %10.0f %10.0f %9.1f ms   (%d matches)\n",
                "(d) pattern search scan, text \"Tobimaru\"", searchBest, searchMedian,
                bench::median(searchTimes) * 1e3, lstAdrs->count());
    std::printf("  %-44s %10.2f %10.2f   (goal >= 0.9)\n\n", "ratio (d) / (b)",
                bareBest > 0 ? searchBest / bareBest : 0,
                bareMedian > 0 ? searchMedian / bareMedian : 0);
    std::printf("  %-44s %10.0f %10.0f %9.1f ms\n", "(d') the same with the reader thread",
                bench::mbPerSecond(double(readable), bench::best(searchOtherTimes)),
                bench::mbPerSecond(double(readable), bench::median(searchOtherTimes)),
                bench::median(searchOtherTimes) * 1e3);
    std::printf("  %-44s %10.2f %10.2f\n\n", "ratio (d') / (b)",
                bareBest > 0
                    ? bench::mbPerSecond(double(readable), bench::best(searchOtherTimes)) / bareBest
                    : 0,
                bareMedian > 0
                    ? bench::mbPerSecond(double(readable), bench::median(searchOtherTimes)) /
                          bareMedian
                    : 0);
    // Hidden before the measurements that follow, so that painting this window can't get into
    // their processEvents timings.
    searchWindow.hide();

    // Chunks of a full pass: each reads 65536 bytes and moves on by 65536 - 25 (or 22).
    const double chunksRead = passes * double(readable) / double(kChunk - 25);
    // The median start-up time is spread over the chunks of all passes. For 256 MiB readable and
    // two passes that is about 8195 chunks, so 82 ms comes to roughly 10 us per chunk.
    printPerChunkSplit(*api, handle, window, prompter, bench::median(scanTimes) * 1e6 / chunksRead);
    printChunkLoopVariants(*api, handle, *window.lbl_Adrs, prompter, readable, options.reps);
    api->closeHandle(handle);
}

// ---- (c) SearchCore alone -----------------------------------------------------------------

/// Every start position of `pattern` in `data`, by the plain byte loop that defines the answer.
std::vector<std::uint32_t> byteLoopPositions(const std::uint8_t* data, std::size_t size,
                                             const std::vector<std::uint8_t>& pattern) {
    std::vector<std::uint32_t> found;
    const std::size_t length = pattern.size();
    // Written as i + length <= size so that nothing is subtracted: a pattern longer than the data
    // gives no positions instead of a wrapped bound. Each start is tried on its own, so
    // overlapping matches count, and 00 00 in 00 00 00 is found at 0 and 1.
    for (std::size_t i = 0; i + length <= size; ++i) {
        std::size_t j = 0;
        while (j < length && data[i + j] == pattern[j])
            ++j;
        if (j == length)
            found.push_back(static_cast<std::uint32_t>(i));
    }
    return found;
}

/// glibc memmem restarted one byte after each hit, collecting the positions as SearchCore does.
void memmemPositions(const std::uint8_t* data, std::size_t size,
                     const std::vector<std::uint8_t>& pattern, std::vector<std::uint32_t>& out) {
    // Appends to `out` without emptying it, so the caller clears it before each call.
    const auto* at = data;
    const auto* const end = data + size;
    while (at < end) {
        const void* hit =
            ::memmem(at, static_cast<std::size_t>(end - at), pattern.data(), pattern.size());
        if (!hit)
            break;
        out.push_back(static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - data));
        // Going on after the whole match would miss overlapping ones: 00 00 in 00 00 00 would be
        // found at 0 but not at 1, and the result would no longer equal the byte loop's.
        at = static_cast<const std::uint8_t*>(hit) + 1;
    }
}

/// The longest pattern: the first signature, then 75 bytes of made-up kernel data (small words,
/// some zeros); shorter patterns are its prefixes.
std::vector<std::uint8_t> longPattern() {
    std::vector<std::uint8_t> bytes(std::begin(standin::kFirstSignature),
                                    std::end(standin::kFirstSignature));
    // A fixed seed gives the same bytes in every run, so results for the longer pattern can be
    // compared between runs.
    std::mt19937 random(100);
    // Each index with remainder 3 modulo 4 becomes zero, here 27, 31 and so on up to 99; the
    // others take the low byte of a random number.
    while (bytes.size() < 100)
        bytes.push_back(bytes.size() % 4 == 3 ? 0 : static_cast<std::uint8_t>(random()));
    return bytes;
}

void runSearchCore(const Options& options) {
    const std::size_t size = PatternScan::kChunkSize;
    // Widened before the shift, as the largest accepted value, 4096, gives 2^32 and wouldn't fit
    // 32 bits. The default of 16 MiB makes 256 calls on a 64 KiB chunk.
    const std::size_t work = std::size_t{options.workMib} << 20;
    const int calls = static_cast<int>(std::max<std::size_t>(1, work / size));
    const std::vector<std::uint8_t> full = longPattern();
    struct Pattern {
        std::string label;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Pattern> patterns;
    for (std::size_t length : {1, 2, 4, 8, 25, 100})
        patterns.push_back({std::to_string(length) + (length == 25 ? " (first signature)" : ""),
                            std::vector<std::uint8_t>(full.begin(), full.begin() + length)});
    // In the zero-filled chunk the first four bytes agree almost everywhere and the fifth decides,
    // so this pattern is hard on a search that looks at the leading bytes first.
    patterns.push_back(
        {"8, starting 00 00 00 00", {0x00, 0x00, 0x00, 0x00, 0x04, 0xE0, 0x00, 0xA0}});

    std::printf("(c) SearchCore on one %zu-byte chunk, %d calls per timing (%u MiB), beside glibc "
                "memmem (restart at hit + 1) and a plain byte loop; median of 9, GB/s = bytes "
                "searched / time; matcher path %s\n",
                size, calls, options.workMib, matchPathName(PatternMatcher::bestPath()));
    std::printf("  %-8s %-24s %7s %10s %8s %9s %9s  %s\n", "buffer", "pattern length", "matches",
                "SearchCore", "memmem", "byte loop", "x memmem", "check");

    PatternScan scan;
    std::mt19937_64 random(20240607);
    bool allMatch = true;
    // Starts far above a real ratio, so the first row replaces it.
    double worst = 1e9;
    std::vector<std::string> perPath;
    for (const char* kind : {"zero", "sparse", "random"}) {
        // A reference, not a copy: SearchCore searches scan.ScanBuff, so the test data has to be
        // written there, and the other searches read the same bytes.
        std::vector<std::uint8_t>& data = scan.ScanBuff;
        // Clears what the previous kind and its planted patterns left behind. The sparse kind also
        // relies on the zeros between its runs.
        std::fill(data.begin(), data.end(), 0);
        if (std::strcmp(kind, "random") == 0) {
            for (std::size_t i = 0; i + 8 <= size; i += 8) {
                const std::uint64_t word = random();
                std::memcpy(data.data() + i, &word, 8);
            }
        } else if (std::strcmp(kind, "sparse") == 0) {
            for (std::size_t block = 0; block + 4096 <= size; block += 4096) {
                // The start is at most 4079 within its block, so the 16 bytes don't leave it. A 64
                // KiB chunk gets 16 such runs, 256 bytes in all.
                const std::size_t at = block + random() % (4096 - 16);
                for (std::size_t k = 0; k < 16; ++k)
                    data[at + k] = static_cast<std::uint8_t>(random());
            }
        }
        // Each pattern twice per chunk, as real matches.
        for (const Pattern& pattern : patterns)
            for (int i = 0; i < 2; ++i) {
                // The remainder keeps the whole pattern inside the chunk. A later pattern may
                // overwrite an earlier one, and the shorter ones are also prefixes of the longer,
                // so the expected positions are searched for below and not noted here.
                const std::size_t at = random() % (size - pattern.bytes.size());
                std::memcpy(data.data() + at, pattern.bytes.data(), pattern.bytes.size());
            }

        for (const Pattern& pattern : patterns) {
            // The pattern is set directly, without the parser. Bytes beyond SearchLen may still be
            // those of an earlier pattern, so the length has to be set along with them.
            scan.pattern.SearchLen = static_cast<std::int32_t>(pattern.bytes.size());
            std::copy(pattern.bytes.begin(), pattern.bytes.end(), scan.pattern.SearchData.begin());
            // The number of starts at which the whole pattern fits: 65512 for 25 bytes, 65536 for
            // one.
            const auto positions = static_cast<std::int32_t>(size - pattern.bytes.size() + 1);
            const std::vector<std::uint32_t> expected =
                byteLoopPositions(data.data(), size, pattern.bytes);
            const double loopTime =
                bench::timeOnce([&] {
                    // The byte loop is slow, so it does a sixteenth of the calls and its time is
                    // multiplied by 16. `calls` is 16 per MiB of work, so the division leaves no
                    // remainder. Unlike the other two, this loop also makes a new result vector
                    // per call.
                    for (int i = 0; i < std::max(1, calls / 16); ++i)
                        bench::keep(byteLoopPositions(data.data(), size, pattern.bytes).size());
                }) *
                16;

            std::vector<WideAdrs> reported;
            std::vector<std::uint32_t> memmemHits;
            std::vector<double> coreTimes;
            std::vector<double> memmemTimes;
            for (int rep = 0; rep < 9; ++rep) {
                coreTimes.push_back(bench::timeOnce([&] {
                    for (int i = 0; i < calls; ++i) {
                        // Cleared for each call but keeping its capacity, so after the first calls
                        // the timing holds little allocation, and at the end the vector has the
                        // hits of one call only.
                        reported.clear();
                        // With a base address of 0 the reported addresses are the positions in the
                        // chunk, which can be compared with the byte loop's directly.
                        scan.SearchCore(0, positions, reported);
                    }
                }));
                memmemTimes.push_back(bench::timeOnce([&] {
                    for (int i = 0; i < calls; ++i) {
                        memmemHits.clear();
                        memmemPositions(data.data(), size, pattern.bytes, memmemHits);
                    }
                }));
            }
            // The sizes are compared first, because std::equal is given no end for `expected` and
            // would read past it if more were reported. memmem's hits are checked too, so a
            // mismatch in this column can come from either search.
            const bool same = reported.size() == expected.size() &&
                              std::equal(reported.begin(), reported.end(), expected.begin(),
                                         [](WideAdrs a, std::uint32_t b) { return a == b; }) &&
                              memmemHits == expected;
            allMatch = allMatch && same;

            // For the default work this is 65536 * 256 / 1e9 = 0.0168 GB, so a median of 1 ms
            // prints as 16.78 GB/s.
            const double gb = double(size) * calls / 1e9;
            const double core = gb / bench::median(coreTimes);
            const double viaMemmem = gb / bench::median(memmemTimes);
            // Keeps the lowest ratio over all kinds and patterns, since the goal printed below is
            // for the worst case and not the average.
            worst = std::min(worst, core / viaMemmem);
            std::printf("  %-8s %-24s %7zu %10.2f %8.2f %9.2f %9.2f  %s\n", kind,
                        pattern.label.c_str(), expected.size(), core, viaMemmem, gb / loopTime,
                        core / viaMemmem, same ? "same positions" : "MISMATCH");

            // Each matcher path on its own for the rows that tell them apart.
            if (pattern.bytes.size() == 25 || pattern.bytes.size() == 1) {
                // Built once outside the timings, so these figures cover the search alone.
                const PatternMatcher matcher(pattern.bytes.data(), pattern.bytes.size());
                std::string line = std::string("  ") + kind + ", length " +
                                   std::to_string(pattern.bytes.size()) + ":";
                for (MatchPath path : {MatchPath::Plain, MatchPath::Sse2, MatchPath::Avx2}) {
                    // A path that the CPU lacks is left out of the line, so the number of figures
                    // per line depends on the machine.
                    if (!PatternMatcher::supports(path))
                        continue;
                    std::vector<std::uint32_t> found;
                    std::vector<double> times;
                    for (int rep = 0; rep < 9; ++rep)
                        times.push_back(bench::timeOnce([&] {
                            for (int i = 0; i < calls; ++i) {
                                found.clear();
                                matcher.findAll(data.data(), static_cast<std::size_t>(positions),
                                                found, path);
                            }
                        }));
                    // A path that disagrees also turns the closing verdict to MISMATCH, even if
                    // the row above, which uses SearchCore, was right.
                    allMatch = allMatch && found == expected;
                    char cell[64];
                    std::snprintf(cell, sizeof cell, "  %s %.2f%s", matchPathName(path),
                                  gb / bench::median(times), found == expected ? "" : " MISMATCH");
                    line += cell;
                }
                // Collected and printed after the table, as printing here would break up its rows.
                perPath.push_back(line + " GB/s");
            }
        }
    }
    std::printf("  lowest SearchCore / memmem ratio: %.2f (goal >= 1.0, moonshot 1.5)\n", worst);
    std::printf("  each matcher path (median of 9):\n");
    for (const std::string& line : perPath)
        std::printf("  %s\n", line.c_str());
    // The verdict is only printed. main returns 0 after a mismatch as well, so a script has to
    // look at the text.
    std::printf("  %s\n", allMatch
                              ? "SearchCore found exactly the byte loop's positions in every case."
                              : "MISMATCH: SearchCore differs from the byte loop (see above)!");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--extra-mib=N] [--kernel=none|alt] [--reps=N] "
                     "[--work-mib=N]\n",
                     argv[0]);
        return 2;
    }
    // Has to exist before runStartupScan makes its windows, as Qt allows no widget without an
    // application object, and it stays until main returns.
    bench::WindowsApplication app(argc, argv);

    bench::printMachineNote();
    try {
        test::StandIn standIn(
            test::StandIn::Image::Tnkxfs,
            {"--kernel=" + options.kernel, "--extra-mib=" + std::to_string(options.extraMib)});
        runStartupScan(options, standIn);
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    runSearchCore(options);
    return 0;
}
