// What one pass of the code engine costs against a running emulator: Code ON and a tick of the
// automatic update over 10, 100 and 1000 code lines, and the fast loop's passes per second. A
// pass looks the emulator up once, checks its instance and image, and writes every code through
// the handle the RAM was found through, one write call per code.
//
// Options: --reps=N (default 200 timed passes of each), --seconds=S (default 2, fast loop).

#include "bench_support.h"

#include "process/prompter.h"
#include "process/work_pacer.h"
#include "session/attachment_model.h"
#include "session/code_engine.h"
#include "session/startup_scan.h"
#include "standin.h"
#include "standin_layout.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace {

using namespace tobimaru;

/// `count` 16-bit codes over the stand-in's scratch area, two bytes apart. With `conditional`,
/// every third line is instead a condition that holds (the 16-bit value at an unused scratch
/// place is not FFFF), guarding the write after it: a read per condition in each pass.
QStringList codeLines(int count, bool conditional = false) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        if (conditional && i % 3 == 0)
            lines << QString::asprintf("D1%06X FFFF", standin::kScratchOffset + 0x8000);
        else
            lines << QString::asprintf("80%06X %04X", standin::kScratchOffset + 2 * i, 0x1000 + i);
    }
    return lines;
}

/// Codes a list of `count` lines writes when its conditions hold.
int writesOf(int count, bool conditional) {
    return conditional ? count - (count + 2) / 3 : count;
}

} // namespace

int main(int argc, char** argv) {
    bench::RepsAndSeconds options{200, 2};
    if (!bench::parseRepsAndSeconds(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--reps=N] [--seconds=S]\n", argv[0]);
        return 2;
    }
    bench::printMachineNote();
    try {
        test::StandIn standIn(test::StandIn::Image::Tnkxfs);
        auto api = platform::createNativeProcessApi();
        AttachmentModel model(*api);
        RecordingPrompter prompter;
        UnpacedWork pacer;
        if (!model.attach(standIn.pid()))
            throw std::runtime_error("cannot open the stand-in");
        model.setEmulator(
            QString::fromLatin1(test::StandIn::imageName(test::StandIn::Image::Tnkxfs)),
            standIn.pid());
        if (!runStartupScan(model, prompter, pacer))
            throw std::runtime_error("the stand-in's RAM was not found");
        CodeEngine engine(model);

        std::printf("one pass against the stand-in (pid %u); %d passes of each, times per pass:\n",
                    standIn.pid(), options.reps);
        std::printf("  %-42s %10s %10s %12s\n", "", "best", "median", "median/line");
        for (const auto& [count, conditional] :
             {std::pair{10, false}, std::pair{100, false}, std::pair{1000, false},
              std::pair{100, true}, std::pair{1000, true}}) {
            engine.clearLists();
            engine.append(CodeList::Normal, codeLines(count, conditional));
            engine.append(CodeList::Automatic, codeLines(count, conditional));
            const PassReport first = engine.codeOn();
            if (first.status != PassStatus::Written ||
                first.written != writesOf(count, conditional))
                std::printf("ERROR: Code ON over %d lines wrote %d (status %d)\n", count,
                            first.written, static_cast<int>(first.status));
            std::vector<double> codeOn, tick;
            for (int rep = 0; rep < options.reps; ++rep) {
                codeOn.push_back(bench::timeOnce([&] { bench::keep(engine.codeOn()); }));
                tick.push_back(bench::timeOnce([&] { bench::keep(engine.automaticPass()); }));
            }
            for (const auto& [name, times] :
                 {std::pair{"Code ON", &codeOn}, std::pair{"automatic update tick", &tick}}) {
                const std::string label = std::string(name) + ", " + std::to_string(count) +
                                          (conditional ? " lines, 1/3 if" : " lines");
                std::printf("  %-42s %7.1f us %7.1f us %9.2f us\n", label.c_str(),
                            bench::best(*times) * 1e6, bench::median(*times) * 1e6,
                            bench::median(*times) * 1e6 / count);
            }
        }

        // The fast loop over 10 and 100 automatic codes.
        for (const int count : {10, 100}) {
            engine.clearLists();
            engine.append(CodeList::Automatic, codeLines(count));
            engine.buildFastWork();
            long passes = 0;
            int written = 0;
            const auto start = bench::Clock::now();
            double elapsed = 0;
            while ((elapsed = bench::secondsSince(start)) < options.seconds) {
                written = engine.fastPass().written;
                ++passes;
            }
            if (written != count)
                std::printf("ERROR: a fast pass wrote %d of %d codes\n", written, count);
            std::printf("fast loop, %d codes, run for %.1f s: %ld passes, %.0f passes/s, %.1f us "
                        "per pass\n",
                        count, elapsed, passes, passes / elapsed, elapsed * 1e6 / passes);
        }
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
