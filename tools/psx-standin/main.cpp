// The stand-in emulator: a process that looks to Tobimaru like a PlayStation emulator, for the
// tests, the benchmarks and the demo. See standin_layout.h for where it keeps things, and
// --help for its options.

#include "console_memory.h"
#include "game.h"
#include "standin_layout.h"
#include "standin_os.h"
#include "window_host.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Filled by parseOptions() on top of these defaults, so an option left out keeps its value here.
// An empty readyFile means that the READY line goes to stdout only.
struct Options {
    bool headless = false;
    bool help = false;
    standin::MemoryShape memory;
    int tickMs = 50;
    std::string readyFile;
};

constexpr unsigned kMaxExtraMib = 1024;
/// Longer names than this do not fit every system's limit for shared-memory names.
constexpr std::size_t kMaxSharedName = 200;

// Accepts the text only if all of it is a number from low to high: "2x" fails because parsing
// stops before the x, and empty text fails outright. The value may already be overwritten when
// this returns false, so callers must give up on the options then. All three number arguments must
// share one type, hence 0U beside the unsigned limit.
template <typename T> bool parseNumber(std::string_view text, T low, T high, T& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= low && value <= high;
}

/// The shared-memory name of --shm=NAME with each "%p" replaced by `pid`; an error text instead
/// when it cannot be a name on every system the stand-in runs on.
std::string sharedName(std::string_view pattern, unsigned long pid, std::string& error) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // With process id 42, "ram-%p" becomes "ram-42". The extra increment skips the p, and a %
        // followed by anything else is copied as it stands.
        if (pattern.substr(i, 2) == "%p") {
            name += std::to_string(pid);
            ++i;
        } else {
            name += pattern[i];
        }
    }
    // No separators (a POSIX name is one path component, a Windows one has no backslash) and no
    // spaces or control characters, which would split the READY line.
    const bool plain = std::ranges::all_of(name, [](char c) {
        // The cast keeps bytes from 0x80 up out of the control-character test where char is
        // signed.
        return static_cast<unsigned char>(c) > ' ' && c != '/' && c != '\\' && c != 0x7F;
    });
    // Checked after the replacement, so the digits of the process id count towards the limit. The
    // name is returned even when it is refused, so the caller has to look at the error text first.
    if (name.empty() || !plain || name.size() > kMaxSharedName)
        error = "--shm takes a name of 1 to " + std::to_string(kMaxSharedName) +
                " characters without spaces, / or \\, not \"" + std::string(pattern) + "\"";
    return name;
}

/// Parses the command line; returns an error text, empty when all is well.
std::string parseOptions(int argc, char** argv, Options& options) {
    // Stops at the first bad argument. When an option is repeated, the last one wins.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            // For "--views=3" the name is 7 characters long, so the '=' must be at index 7 and "3"
            // is returned. "--views=" yields an empty value, while "--views" yields nothing and
            // falls through to the later branches. The size test comes first to keep the index
            // within the argument.
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            return std::nullopt;
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (auto file = value("--ready-file")) {
            options.readyFile = std::string(*file);
        } else if (arg == "--detached") {
            // Read before the options (see main).
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (auto kernel = value("--kernel")) {
            if (*kernel == "bios")
                options.memory.kernel = standin::KernelLayout::Bios;
            else if (*kernel == "alt")
                options.memory.kernel = standin::KernelLayout::Alt;
            else if (*kernel == "none")
                options.memory.kernel = standin::KernelLayout::None;
            else if (*kernel == "hle")
                options.memory.kernel = standin::KernelLayout::Hle;
            else if (*kernel == "replacement")
                options.memory.kernel = standin::KernelLayout::Replacement;
            else
                return "--kernel takes bios, alt, none, hle or replacement, not " +
                       std::string(*kernel);
        } else if (auto copies = value("--copies")) {
            if (!parseNumber(*copies, 1, 2, options.memory.copies))
                return "--copies takes 1 or 2, not " + std::string(*copies);
        } else if (arg == "--high") {
            // The addresses tried with this option lie above 4 GiB, which a 32-bit pointer cannot
            // hold.
            if (sizeof(void*) < 8)
                return "--high needs a 64-bit build of the stand-in";
            options.memory.high = true;
        } else if (auto views = value("--views")) {
            // The range starts at 2 because a single view is the default, private mapping, which
            // is chosen by leaving the option out.
            if (!parseNumber(*views, 2, 4, options.memory.views))
                return "--views takes 2 to 4, not " + std::string(*views);
        } else if (arg == "--frozen-copy") {
            options.memory.frozenCopy = true;
        } else if (auto shm = value("--shm")) {
            std::string error;
            // The process id is filled in here, so the mapping code and the READY line both get
            // the final name.
            options.memory.sharedName = sharedName(*shm, standin::os::processId(), error);
            if (!error.empty())
                return error;
        } else if (arg == "--shm") {
            // Reached only without an '='; "--shm=" goes through the branch above and is refused
            // there as an empty name.
            return "--shm needs a name: --shm=NAME";
        } else if (auto mib = value("--extra-mib")) {
            if (!parseNumber(*mib, 0U, kMaxExtraMib, options.memory.extraMib))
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
    // The arguments must follow the order of the conversions in the text. The console addresses
    // are unsigned sums to suit %08X, and the shared object's size is shifted down to MiB:
    // 0x800000 >> 20 is 8.
    std::printf("Usage: %s [options]\n"
                "A stand-in PlayStation emulator: console RAM with a running game, for Tobimaru.\n"
                "\n"
                "  --headless        no window (always so without a display or window system)\n"
                "  --ready-file=PATH also write the READY line to PATH (whole once it exists)\n"
                "  --detached        keep running when the starting process ends, and leave\n"
                "                    who may attach to the starter\n"
                "  --kernel=bios     table of tables as the console BIOS leaves it (default)\n"
                "  --kernel=alt      the other table layout\n"
                "  --kernel=none     no table\n"
                "  --kernel=hle      no table; the words a built-in high-level BIOS leaves at\n"
                "                    0, A0h, B0h and C0h (EC000000h to EC000003h)\n"
                "  --kernel=replacement  the table as an open-source replacement BIOS writes it\n"
                "  --copies=2        a second console RAM higher up (same table, no game)\n"
                "  --extra-mib=N     N MiB of extra readable memory (0 to %u)\n"
                "  --high            console RAM above 4 GiB (64-bit builds)\n"
                "  --views=N         console RAM in shared memory, mapped N times (2 to 4): the\n"
                "                    game writes through the first, the last is read-only\n"
                "  --frozen-copy     a copy of the console RAM as at start, lower down, never\n"
                "                    updated\n"
                "  --shm=NAME        console RAM as the start of %u MiB of named shared memory\n"
                "                    (%%p in NAME: the process id); removed at the end\n"
                "  --tick-ms=N       game tick in milliseconds (default 50)\n"
                "  --help            this text\n"
                "\n"
                "When ready it prints: READY pid=<pid> ram=0x<console RAM address>, then with\n"
                "--views: views=0x<address>,... (all views, the live one first),\n"
                "with --frozen-copy: frozen=0x<address>, with --shm: shm=<name>\n"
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
                image.c_str(), kMaxExtraMib, kSharedObjectSize >> 20,
                0x80000000U + kHitPointsOffset, kHitPointsMax, 0x80000000U + kMoneyOffset,
                kMoneyStart, 0x80000000U + kTimerOffset, kTimerStart, 0x80000000U + kNameOffset,
                0x80000000U + kScratchOffset, kScratchSize, 0x80000000U + kTableOffset,
                0x80000000U + kTickCountOffset, 0x80000000U + kWatchedValueOffset,
                kWatchedValueNone, 0x80000000U + kHeldTicksOffset);
}

// Pads to 8 digits and grows to 16 for high addresses; with the prefix and the NUL that is at most
// 19 characters, so the buffer suffices.
std::string hexAddress(std::uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

/// "READY pid=... ram=0x...", and the places of the shapes that are on.
std::string readyLine(const standin::MemoryShape& shape, const standin::ConsoleMemory& memory) {
    std::string line = "READY pid=" + std::to_string(standin::os::processId()) +
                       " ram=" + hexAddress(memory.ramAddress(0));
    if (shape.views > 1) {
        // The first address gets the field name and the later ones a comma, as in "
        // views=0x20000000,0x21000000". No field contains a space, so a reader can split the line
        // at spaces.
        const char* separator = " views=";
        for (std::uint64_t view : memory.viewAddresses()) {
            line += separator + hexAddress(view);
            separator = ",";
        }
    }
    if (shape.frozenCopy)
        line += " frozen=" + hexAddress(memory.frozenAddress());
    if (!shape.sharedName.empty())
        line += " shm=" + shape.sharedName;
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // Started on its own (as an emulator from a desktop or a launcher), the stand-in neither ends
    // with its parent nor lets other processes in by itself: the starter decides that.
    const bool detached = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::string_view(arg) == "--detached";
    });
    // Comes before the full parse and before anything is mapped, so ending here leaves nothing to
    // undo. It is also why --detached needs a scan of its own.
    if (!detached && !standin::os::watchParent())
        return 0;

    const std::string image = standin::os::imageName(argv[0]);
    Options options;
    // Every argument is parsed before --help is acted on, so a bad option beside --help still
    // gives the error. Status 2 marks a bad command line, 1 a failed set-up.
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
        memory = std::make_unique<standin::ConsoleMemory>(options.memory);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", image.c_str(), error.what());
        return 1;
    }
    // Game keeps a raw pointer into this memory. As it is declared after the memory, it is
    // destroyed first.
    standin::Game game(memory->ram(0));
    // Must follow the Game constructor and precede the first tick: the copy then holds the kernel
    // words together with the start values, such as 999 hit points.
    memory->freeze();

    const std::string ready = readyLine(options.memory, *memory);
    std::printf("%s\n", ready.c_str());
    // Output to a pipe is usually buffered in full, so without the flush a waiting parent might
    // not see the line while the game runs.
    std::fflush(stdout);
    if (!options.readyFile.empty()) {
        // Written aside and renamed, so a reader never sees half a line.
        const std::string aside = options.readyFile + ".part";
        if (std::FILE* file = std::fopen(aside.c_str(), "w")) {
            std::fprintf(file, "%s\n", ready.c_str());
            // Closing first writes out the buffered line, and Windows does not rename a file that
            // is still open this way.
            std::fclose(file);
            std::rename(aside.c_str(), options.readyFile.c_str());
        }
    }
    // From here the window code drives the game at the same interval, and its result becomes the
    // exit status. With --headless the display is not even probed.
    if (!options.headless && standin::canShowWindow())
        return standin::runWithWindow(argc, argv, game, image, memory->ramAddress(0),
                                      options.tickMs);
    // Each wait that ends without a stop request plays one tick, so the start values stand for the
    // first wait. At the default 50 ms, hit points take 1000 ticks, roughly 50 seconds, to run
    // from 999 to 0 and back to 999.
    while (!standin::os::waitForStop(options.tickMs))
        game.tick();
    // Returning normally runs the ConsoleMemory destructor.
    return 0;
}
