// How well a pinned value holds against a game that changes it on every tick: the real main
// window (offscreen, native backend) keeps one automatic code that pins the stand-in's hit points,
// and the stand-in counts its ticks and the ticks that began with the pinned value (its game
// statistics, see standin_layout.h). Measured for no cheat, the automatic update (Timer1 at the
// period in Text3 = 1) and the fast update.
//
// Options: --tick-ms=N (stand-in game tick, default 10), --seconds=S (per mode, default 3).

#include "bench_app.h"
#include "bench_support.h"

#include "process/prompter.h"
#include "standin.h"
#include "standin_layout.h"
#include "ui/application.h"
#include "ui/fm_Search2.h"
#include "ui/form_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tobimaru;

/// The pinned value: above the game's maximum of 999, so the game never reaches it by itself.
constexpr std::uint16_t kPinned = 0x1234;
const QString kPinLine = QStringLiteral("800C0100 1234");

struct Options {
    int tickMs = 10;
    double seconds = 3;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool known =
            (bench::numberOption(arg, "--tick-ms=", options.tickMs) && options.tickMs >= 1) ||
            (bench::numberOption(arg, "--seconds=", options.seconds) && options.seconds > 0);
        if (!known)
            return false;
    }
    return true;
}

struct Stats {
    std::uint32_t ticks = 0;
    std::uint32_t held = 0;
    double at = 0; // seconds on the bench's clock
};

/// Reads the tick and held counters in one read, again until two reads agree, so that a read
/// that overlaps the game's tick is not taken.
Stats readStats(platform::ProcessApi& api, platform::Handle handle, std::uint32_t ram,
                const QElapsedTimer& clock) {
    constexpr std::uint32_t kSpan = standin::kHeldTicksOffset + 4 - standin::kTickCountOffset;
    auto word = [](const std::uint8_t* bytes) {
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
    };
    std::uint8_t previous[kSpan] = {};
    std::uint8_t current[kSpan] = {};
    api.readMemory(handle, ram + standin::kTickCountOffset, previous, kSpan);
    for (int tries = 0; tries < 10; ++tries) {
        api.readMemory(handle, ram + standin::kTickCountOffset, current, kSpan);
        if (std::equal(std::begin(current), std::end(current), std::begin(previous)))
            break;
        std::copy(std::begin(current), std::end(current), std::begin(previous));
    }
    Stats stats;
    stats.ticks = word(current);
    stats.held = word(current + (standin::kHeldTicksOffset - standin::kTickCountOffset));
    stats.at = clock.nsecsElapsed() / 1e9;
    return stats;
}

void printRow(const char* mode, const Stats& from, const Stats& to) {
    const std::uint32_t ticks = to.ticks - from.ticks;
    const std::uint32_t held = to.held - from.held;
    std::printf("  %-34s %8.2f s %8u %8u %9.1f %%\n", mode, to.at - from.at, ticks, held,
                ticks ? 100.0 * held / ticks : 0.0);
}

/// Runs the event loop for `seconds`.
void runEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--tick-ms=N] [--seconds=S]\n", argv[0]);
        return 2;
    }
    bench::WindowsApplication app(argc, argv);
    bench::printMachineNote();

    try {
        test::StandIn standIn(test::StandIn::Image::Tnkxfs,
                              {"--tick-ms=" + std::to_string(options.tickMs)});
        auto api = platform::createNativeProcessApi();
        const platform::Handle handle =
            api->openProcess(platform::kProcessAllAccess, false, standIn.pid());
        if (handle == 0)
            throw std::runtime_error("cannot open the stand-in");
        const std::uint32_t ram = standIn.ram();

        RecordingPrompter prompter;
        ui::Application application(*api, prompter, [] { QCoreApplication::processEvents(); });
        application.model.attach(standIn.pid());
        ui::fm_Search2& window = application.showMainWindow();
        // As the picker notes it: writes reach this one.
        application.model.setEmulator(
            QString::fromLatin1(test::StandIn::imageName(test::StandIn::Image::Tnkxfs)),
            standIn.pid());
        const QString base = Hex8(WideAdrs{ram} + standin::kTableOffset);
        if (window.Text1->text() != base)
            throw std::runtime_error("the start-up did not find the console RAM: the base field "
                                     "shows " +
                                     window.Text1->text().toStdString());

        const std::uint8_t watched[2] = {kPinned & 0xFF, kPinned >> 8};
        if (api->writeMemory(handle, ram + standin::kWatchedValueOffset, watched, 2) != 2)
            throw std::runtime_error("cannot write the watched value");
        window.engine().appendLine(CodeList::Automatic, kPinLine);
        window.Text3->setText(QStringLiteral("1"));

        QElapsedTimer clock;
        clock.start();
        std::printf("pinning the hit points to %u (%04X) with the automatic code \"%s\"; "
                    "stand-in game tick %d ms, about %.1f s per mode\n",
                    kPinned, kPinned, qPrintable(kPinLine), options.tickMs, options.seconds);
        std::printf("  %-34s %10s %8s %8s %11s\n", "mode", "time", "ticks", "held", "held");

        // No cheat: the baseline, nothing should be held.
        Stats from = readStats(*api, handle, ram, clock);
        runEventLoop(options.seconds);
        printRow("no cheat (Check1 clear)", from, readStats(*api, handle, ram, clock));

        // Automatic update: Timer1 at the period of Text3.
        window.Check1->setChecked(true);
        runEventLoop(0.05); // the first writes land before counting starts
        from = readStats(*api, handle, ram, clock);
        runEventLoop(options.seconds);
        printRow("automatic update (Text3 = 1 ms)", from, readStats(*api, handle, ram, clock));

        // Fast update: Check2_Click runs the fast loop and returns only when it ends, so it is
        // ticked from a single-shot timer and ended by clearing Check1 from another.
        Stats fastFrom;
        Stats fastTo;
        QEventLoop outer;
        QTimer::singleShot(0, [&] {
            fastFrom = readStats(*api, handle, ram, clock);
            window.Check2->setChecked(true);
            outer.quit();
        });
        QTimer::singleShot(static_cast<int>(options.seconds * 1000), Qt::PreciseTimer, [&] {
            fastTo = readStats(*api, handle, ram, clock);
            window.Check1->setChecked(false);
        });
        outer.exec();
        printRow("fast update (Check2)", fastFrom, fastTo);
        if (window.fastLoopRunning())
            std::printf("  NOTE: the fast loop was still running after Check1 was cleared\n");
        std::printf("  (held = ticks that began with the hit points at %u)\n", kPinned);
        api->closeHandle(handle);
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
