// The stand-in emulator: a process that looks to Tobimaru like a PlayStation emulator, for the
// tests, the benchmarks and the demo. See standin_layout.h for where it keeps things, and
// --help for its options.

#include "console_memory.h"
#include "game.h"
#include "standin_layout.h"
#include "standin_os.h"
#include "window_host.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

struct Options {
    bool headless = false;
    bool help = false;
    standin::KernelLayout kernel = standin::KernelLayout::Bios;
    int copies = 1;
    unsigned extraMib = 0;
    int tickMs = 50;
};

constexpr unsigned kMaxExtraMib = 1024;

template <typename T> bool parseNumber(std::string_view text, T low, T high, T& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= low && value <= high;
}

/// Parses the command line; returns an error text, empty when all is well.
std::string parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            return std::nullopt;
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (auto kernel = value("--kernel")) {
            if (*kernel == "bios")
                options.kernel = standin::KernelLayout::Bios;
            else if (*kernel == "alt")
                options.kernel = standin::KernelLayout::Alt;
            else if (*kernel == "none")
                options.kernel = standin::KernelLayout::None;
            else
                return "--kernel takes bios, alt or none, not " + std::string(*kernel);
        } else if (auto copies = value("--copies")) {
            if (!parseNumber(*copies, 1, 2, options.copies))
                return "--copies takes 1 or 2, not " + std::string(*copies);
        } else if (auto mib = value("--extra-mib")) {
            if (!parseNumber(*mib, 0U, kMaxExtraMib, options.extraMib))
                return "--extra-mib takes 0 to " + std::to_string(kMaxExtraMib) + ", not " +
                       std::string(*mib);
        } else if (auto tick = value("--tick-ms")) {
            if (!parseNumber(*tick, 1, 60000, options.tickMs))
                return "--tick-ms takes 1 to 60000, not " + std::string(*tick);
        } else {
            return "unknown option " + std::string(arg);
        }
    }
    return {};
}

void printHelp(const std::string& image) {
    using namespace standin;
    std::printf("Usage: %s [options]\n"
                "A stand-in PlayStation emulator: console RAM with a running game, for Tobimaru.\n"
                "\n"
                "  --headless        no window (always so without a display or window system)\n"
                "  --kernel=bios     table of tables as the console BIOS leaves it (default)\n"
                "  --kernel=alt      the other table layout\n"
                "  --kernel=none     no table\n"
                "  --copies=2        a second console RAM higher up (same table, no game)\n"
                "  --extra-mib=N     N MiB of extra readable memory (0 to %u)\n"
                "  --tick-ms=N       game tick in milliseconds (default 50)\n"
                "  --help            this text\n"
                "\n"
                "When ready it prints: READY pid=<pid> ram=0x<console RAM address>\n"
                "It ends on SIGTERM (Ctrl+C on Windows) and when its parent ends.\n"
                "\n"
                "Game values (console address = RAM + offset, little-endian):\n"
                "  hit points  16-bit  %08X  falls by 1 per tick, from %u\n"
                "  money       32-bit  %08X  falls by 7 per tick, from %u\n"
                "  timer       16-bit  %08X  counts down by 1 per tick, from %u\n"
                "  name        text    %08X  Shift-JIS, NUL-terminated\n"
                "  free area           %08X  %u bytes the game never touches\n"
                "  table of tables     %08X\n"
                "\n"
                "Game statistics (how well a cheat holds the hit points):\n"
                "  tick count  32-bit  %08X  +1 per tick\n"
                "  watched     16-bit  %08X  written by a client, %04X at start\n"
                "  held ticks  32-bit  %08X  +1 per tick that begins with hit points = watched\n",
                image.c_str(), kMaxExtraMib, 0x80000000U + kHitPointsOffset, kHitPointsMax,
                0x80000000U + kMoneyOffset, kMoneyStart, 0x80000000U + kTimerOffset, kTimerStart,
                0x80000000U + kNameOffset, 0x80000000U + kScratchOffset, kScratchSize,
                0x80000000U + kTableOffset, 0x80000000U + kTickCountOffset,
                0x80000000U + kWatchedValueOffset, kWatchedValueNone,
                0x80000000U + kHeldTicksOffset);
}

} // namespace

int main(int argc, char** argv) {
    if (!standin::os::watchParent())
        return 0;

    const std::string image = standin::os::imageName(argv[0]);
    Options options;
    if (std::string error = parseOptions(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "%s: %s (see --help)\n", image.c_str(), error.c_str());
        return 2;
    }
    if (options.help) {
        printHelp(image);
        return 0;
    }
    if (std::string error; !standin::os::installStopHandlers(error)) {
        std::fprintf(stderr, "%s: cannot install the stop handlers: %s\n", image.c_str(),
                     error.c_str());
        return 1;
    }

    // The memory comes first, before a window system starts threads that might map something in
    // its place.
    std::unique_ptr<standin::ConsoleMemory> memory;
    try {
        memory = std::make_unique<standin::ConsoleMemory>(options.kernel, options.copies,
                                                          options.extraMib);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", image.c_str(), error.what());
        return 1;
    }
    standin::Game game(memory->ram(0));

    std::printf("READY pid=%lu ram=0x%08X\n", standin::os::processId(),
                static_cast<unsigned>(memory->ramAddress(0)));
    std::fflush(stdout);
    if (!options.headless && standin::canShowWindow())
        return standin::runWithWindow(argc, argv, game, image, memory->ramAddress(0),
                                      options.tickMs);
    while (!standin::os::waitForStop(options.tickMs))
        game.tick();
    return 0;
}
