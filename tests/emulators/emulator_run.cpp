/*
 * Runs one of three console emulators as a child process on a test program and gives tests access
 * to the emulated RAM. The constructor checks that all it needs is installed, makes a temporary
 * home folder, starts the emulator there and polls until the program's marker shows up in the
 * process's memory. That search works through /proc/PID/maps and /proc/PID/mem, and yields the
 * host address that the RAM reads and writes add their offsets to. stop() ends the processes and
 * then deletes the folder; the destructor calls it, and so does the constructor when the start
 * fails. Failures are thrown as std::runtime_error, and those that concern the running emulator
 * carry the end of its log.
 */
#include "emulator_run.h"

#include "test_program_layout.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace tobimaru::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Used for the search and in the message that reports the core as not found, so the two agree.
constexpr const char* kBeetleCore = "mednafen_psx_libretro.so";
/// PCSX-R's default video plugin needs the XVideo extension, which Xvfb lacks; this one needs
/// only GLX, which Xvfb has.
constexpr const char* kPcsxrVideoPlugin = "libpeopsxgl.so";
// launch() lets the emulator write to this file in the home folder, and output() reads it back.
constexpr const char* kLogName = "output.log";

// Returns the exception instead of throwing it, so the `throw` stands at the call and the compiler
// sees that the path ends there.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error("emulator run: " + what);
}

// The default argument reads errno at the call. A caller that does other work after the failed
// call, or gets its error code as a return value, must pass the code itself, as openMemory() and
// spawn() do.
std::runtime_error systemFailure(const std::string& what, int error = errno) {
    return failure(what + ": " + std::strerror(error));
}

/// `name` on $PATH or in /usr/games (where Debian puts emulators, and which root's PATH often
/// lacks); empty when not found.
fs::path findExecutable(const std::string& name) {
    // The folders are tried in order, so a match on PATH wins over the two fixed ones added at the
    // end. Empty PATH entries are dropped.
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty())
                dirs.push_back(dir);
    }
    dirs.push_back("/usr/games");
    dirs.push_back("/usr/bin");
    for (const std::string& dir : dirs) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

/// The first /usr/lib/<triplet>/<subdir>/<file> (or /usr/lib/<subdir>/<file>) that exists.
fs::path findLibraryFile(const std::string& subdir, const std::string& file) {
    std::vector<fs::path> candidates{fs::path("/usr/lib") / subdir / file};
    // With an error code, a /usr/lib that cannot be opened gives an empty listing instead of an
    // exception. The plain subfolder, already in the list, is still tried.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", error))
        candidates.push_back(entry.path() / subdir / file);
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, error))
            return candidate;
    return {};
}

fs::path beetleCore() {
    return findLibraryFile("libretro", kBeetleCore);
}

// The folder rather than the file, because PCSX-R's configuration names the plugin folder and the
// plugin in separate entries.
fs::path pcsxrPluginDir() {
    const fs::path plugin = findLibraryFile("psemu", kPcsxrVideoPlugin);
    return plugin.empty() ? fs::path() : plugin.parent_path();
}

// The same name serves three uses: the search for the executable, imageName(), and the Debian
// package named in the message of available().
const char* executableName(Emulator kind) {
    switch (kind) {
    case Emulator::Mednafen:
        return "mednafen";
    case Emulator::RetroArchBeetle:
        return "retroarch";
    case Emulator::Pcsxr:
        return "pcsxr";
    }
    // Reached only by a value outside the enumeration; it also keeps the compiler from seeing a
    // path without a return.
    return "";
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The flush brings out write errors while they can still be reported, since the destructor
    // would swallow them. A file that did not open fails here too.
    if (!out.flush())
        throw failure("cannot write " + path.string());
}

fs::path makeTemporaryHome() {
    // mkdtemp() replaces the six X in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tobimaru-emulator-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw systemFailure("cannot create a temporary folder");
    return pattern;
}

// Turns a waitpid() status into one number as shells do: a normal exit gives its own code, and
// death by a signal gives 128 plus the signal, so SIGKILL (9) becomes 137.
int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

/// Waits until `pid` has exited, at most `timeout`; returns its exit status, or nothing when it
/// is still running.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int waitStatus = 0;
        // WNOHANG makes this a poll, repeated about every 5 ms. It comes before the deadline
        // check, so even a timeout of zero notices a process that has already ended.
        const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid)
            return exitStatus(waitStatus);
        if (done < 0 && errno != EINTR)
            return -1; // not our child any more: nothing left to wait for
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

/// Ends `pid` (SIGTERM first unless `killAtOnce`, SIGKILL after `grace`) and then whatever is left
/// of the process group it leads, and reaps it. Returns its exit status.
int endProcess(pid_t pid, bool killAtOnce, std::chrono::milliseconds grace) {
    ::kill(pid, killAtOnce ? SIGKILL : SIGTERM);
    // After SIGKILL the grace period has no meaning; the 10 s merely bound the wait. If the
    // process is not reaped even after the second wait, the result is -1.
    std::optional<int> status = reap(pid, killAtOnce ? 10s : grace);
    if (!status) {
        ::kill(pid, SIGKILL);
        status = reap(pid, 10s);
    }
    // Children it started share its group (it leads the group we made for it).
    ::kill(-pid, SIGKILL);
    return status.value_or(-1);
}

/// Our environment with `extra` ("NAME=value") added; an extra variable replaces ours.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** item = environ; *item; ++item) {
        const std::string_view entry = *item;
        // The comparison includes the equals sign: \"HOME=/tmp/x\" replaces \"HOME=/root\" but
        // leaves \"HOMEPAGE=...\" alone. Each extra entry must contain one, because without it
        // npos + 1 wraps to 0 and the empty prefix matches all inherited variables.
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& add) {
            return entry.starts_with(add.substr(0, add.find('=') + 1));
        });
        if (!replaced)
            env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Builds the null-terminated array that posix_spawn() expects. The pointers lead into the strings
// themselves, so `texts` must outlive the result and stay unchanged while it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

/// Starts `args` in a process group of its own, with standard input from /dev/null, standard
/// output and error appended to `log`, and `extraFd` (when >= 0) as its file descriptor 3.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment,
            const fs::path& log, int extraFd = -1) {
    // The strings stay in local variables until posix_spawn() has returned, because argv and envp
    // merely point into them.
    std::vector<std::string> env = environment(extraEnvironment);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    // The child carries out these actions in the order they are added. Standard output must be
    // opened before it is duplicated to standard error; that way both share one append-mode file
    // and their lines keep their order.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose number is the child's own pid. endProcess() depends on this
    // when it signals -pid to reach the processes the child started.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn() does not search PATH, so args[0] has to be a path, which findExecutable()
    // supplies. It returns the error code instead of setting errno.
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw systemFailure("cannot start " + args[0], error);
    return pid;
}

/// The last `lines` lines of `text`.
std::string tail(const std::string& text, int lines) {
    std::size_t start = text.size();
    // Steps back one newline per round, with one round more than `lines` for the newline that ends
    // the text. For \"a\\nb\\nc\\n\" and 2 lines, `start` goes 6, 5, 3, 1, and the result begins
    // at 2: \"b\\nc\\n\".
    while (lines-- >= 0 && start > 0) {
        const std::size_t newline = text.rfind('\n', start - 1);
        start = newline == std::string::npos ? 0 : newline;
    }
    return text.substr(start == 0 ? 0 : start + 1);
}

// A range of host addresses in the emulator's process, with `end` exclusive. After a merge,
// `writable` says that at least one part is writable, not that the whole range is.
struct Region {
    std::uint64_t begin;
    std::uint64_t end;
    bool writable;
};

/// Readable mappings of `pid`, from /proc/PID/maps, with neighbours that touch merged (a static
/// array can span a file-backed data mapping and the anonymous one after it).
std::vector<Region> readableRegions(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps)
        throw failure("cannot read /proc/" + std::to_string(pid) + "/maps");
    std::vector<Region> regions;
    for (std::string line; std::getline(maps, line);) {
        std::uint64_t begin = 0, end = 0;
        char perms[5] = {};
        // The width of 4 leaves room for the NUL in `perms`. Lines that do not parse and mappings
        // without read permission are skipped, and such a gap also keeps its neighbours from being
        // merged.
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %4s", &begin, &end, perms) != 3 ||
            perms[0] != 'r')
            continue;
        // The kernel's pages for the vDSO cannot be read through /proc/PID/mem.
        if (line.find("[vvar]") != std::string::npos ||
            line.find("[vsyscall]") != std::string::npos)
            continue;
        const bool writable = perms[1] == 'w';
        // Comparing with the last region is enough because the kernel lists mappings by rising
        // address. For example, 1000-2000 r--p followed by 2000-3000 rw-p becomes one writable
        // region 1000-3000.
        if (!regions.empty() && regions.back().end == begin) {
            regions.back().end = end;
            regions.back().writable = regions.back().writable || writable;
        } else {
            regions.push_back({begin, end, writable});
        }
    }
    return regions;
}

// The caller owns the returned descriptor. O_CLOEXEC keeps it out of processes started later.
int openMemory(pid_t pid, int flags) {
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because reading the ptrace_scope file below can change errno.
        const int error = errno;
        std::string hint;
        if (error == EACCES || error == EPERM) {
            std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
            std::string value;
            hint = scope >> value ? " (ptrace rights: yama ptrace_scope is " + value +
                                        "; run the tests as root or set it to 0)"
                                  : " (ptrace rights: run the tests as root)";
        }
        throw systemFailure("cannot open " + path + hint, error);
    }
    return fd;
}

// Closes the descriptor at the end of the scope, also when an exception leaves it. Copying is
// deleted because two guards for one number would close it twice.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() { ::close(fd_); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A failed or short read gives 0. waitForProgram() only looks for a change between two readings,
// so a candidate that cannot be read counts as standing still.
std::uint32_t readWord(int memFd, std::uint64_t address) {
    std::uint32_t value = 0;
    if (::pread(memFd, &value, sizeof value, static_cast<off_t>(address)) != sizeof value)
        return 0;
    return value;
}

} // namespace

const char* EmulatorRun::displayName(Emulator kind) {
    switch (kind) {
    case Emulator::Mednafen:
        return "Mednafen";
    case Emulator::RetroArchBeetle:
        return "RetroArch + Beetle PSX";
    case Emulator::Pcsxr:
        return "PCSX-R";
    }
    return "";
}

const char* EmulatorRun::imageName(Emulator kind) {
    return executableName(kind);
}

fs::path EmulatorRun::programPath() {
    return TOBIMARU_EMULATOR_PROGRAM;
}

fs::path EmulatorRun::biosRomPath() {
    return TOBIMARU_EMULATOR_BIOS_ROM;
}

// Reports the first thing missing in `why` and leaves `why` alone when it returns true. The
// constructor repeats this check, so a test can call it beforehand to skip with a reason.
bool EmulatorRun::available(Emulator kind, std::string& why) {
    const std::string toolsMissing = TOBIMARU_EMULATOR_TOOLS_MISSING;
    if (!toolsMissing.empty()) {
        why = toolsMissing;
        return false;
    }
    // Selects the overload of is_regular_file() that does not throw; a path that cannot be
    // examined counts as not built.
    std::error_code error;
    for (const fs::path& built : {programPath(), biosRomPath()}) {
        if (!fs::is_regular_file(built, error)) {
            why = built.string() + " is not built (build the target tobimaru_emulator_binaries)";
            return false;
        }
    }
    const std::string name = executableName(kind);
    if (findExecutable(name).empty()) {
        why = name + " not found on PATH or in /usr/games (Debian package " + name + ")";
        return false;
    }
    if (kind == Emulator::RetroArchBeetle && beetleCore().empty()) {
        why = std::string("the Beetle PSX core ") + kBeetleCore +
              " not found under /usr/lib/*/libretro (Debian package libretro-beetle-psx)";
        return false;
    }
    if (kind == Emulator::Pcsxr) {
        if (pcsxrPluginDir().empty()) {
            why = std::string("PCSX-R's plugin ") + kPcsxrVideoPlugin +
                  " not found under /usr/lib/*/psemu (Debian package pcsxr)";
            return false;
        }
        if (findExecutable("Xvfb").empty()) {
            why = "Xvfb not found (Debian package xvfb), needed to run pcsxr headless";
            return false;
        }
    }
    return true;
}

// Returns once the program's RAM has been found, so a constructed object is ready for reads and
// writes. `timeout` covers the search for the marker, not the launch before it.
EmulatorRun::EmulatorRun(Emulator kind, std::chrono::milliseconds timeout) : kind_(kind) {
    std::string why;
    if (!available(kind, why))
        throw failure(std::string(displayName(kind)) + " cannot run here: " + why);
    home_ = makeTemporaryHome();
    try {
        // Taken before launch(), so the start-up time includes the wait for Xvfb where one is
        // started.
        const auto started = Clock::now();
        launch();
        waitForProgram(timeout);
        startupTime_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // started by then has to be released here. The log's end is already in the exception's
        // text before the folder goes.
        stop();
        throw;
    }
}

EmulatorRun::~EmulatorRun() {
    stop();
}

// Prepares the configuration in the temporary home and starts the emulator with HOME set to it,
// which keeps the user's own settings and saves out of the run. It sets pid_, and for PCSX-R
// xvfbPid_ as well; it does not wait for the test program.
void EmulatorRun::launch() {
    const fs::path program = programPath();
    const fs::path rom = biosRomPath();
    const fs::path log = home_ / kLogName;
    const std::string executable = findExecutable(executableName(kind_)).string();

    switch (kind_) {
    case Emulator::Mednafen: {
        // The ROM stands in for the BIOS of every region; its hash is not a known BIOS's.
        const std::string romPath = rom.string();
        // SDL's dummy drivers need neither a display nor a sound device, so no X server is started
        // for this emulator.
        pid_ = spawn({executable, "-sound", "0", "-video.driver", "softfb", "-psx.bios_sanity", "0",
                      "-psx.bios_jp", romPath, "-psx.bios_na", romPath, "-psx.bios_eu", romPath,
                      program.string()},
                     {"MEDNAFEN_HOME=" + home_.string(), "HOME=" + home_.string(),
                      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                     log);
        break;
    }
    case Emulator::RetroArchBeetle: {
        // The core looks for the BIOS of the program's region under these names.
        const fs::path system = home_ / "system";
        fs::create_directories(system);
        for (const char* name : {"scph5500.bin", "scph5501.bin", "scph5502.bin"})
            fs::copy_file(rom, system / name);
        // Puts paths in double quotes, as values are written in RetroArch's configuration file.
        const auto quoted = [](const fs::path& path) { return '"' + path.string() + '"'; };
        std::string config;
        // Null drivers let the core run without a window, sound or input devices.
        for (const char* driver :
             {"video_driver", "audio_driver", "input_driver", "input_joypad_driver",
              "camera_driver", "location_driver", "record_driver", "midi_driver", "wifi_driver",
              "bluetooth_driver", "led_driver", "menu_driver"})
            config += std::string(driver) + " = \"null\"\n";
        // Verbose logging gives fail() something to quote. The save, state and core option paths
        // lie in the temporary home, so they vanish with it, and pausing is off because nothing
        // here ever gives the emulator the focus.
        config += "audio_enable = \"false\"\n"
                  "network_cmd_enable = \"false\"\n"
                  "stdin_cmd_enable = \"false\"\n"
                  "config_save_on_exit = \"false\"\n"
                  "history_list_enable = \"false\"\n"
                  "video_threaded = \"false\"\n"
                  "pause_nonactive = \"false\"\n"
                  "log_verbosity = \"true\"\n"
                  "system_directory = " +
                  quoted(system) + "\nsavefile_directory = " + quoted(home_ / "saves") +
                  "\nsavestate_directory = " + quoted(home_ / "states") +
                  "\ncore_options_path = " + quoted(home_ / "core-options.cfg") + "\n";
        const fs::path configPath = home_ / "retroarch.cfg";
        writeFile(configPath, config);
        pid_ = spawn({executable, "--config", configPath.string(), "-L", beetleCore().string(),
                      program.string()},
                     {"HOME=" + home_.string()}, log);
        break;
    }
    case Emulator::Pcsxr: {
        // An X server of our own: Xvfb picks a free display and writes its number to fd 3 once
        // it accepts connections.
        int pipeFds[2];
        // Close-on-exec keeps both pipe ends out of the programs started below; Xvfb receives just
        // the copy that spawn() places on its descriptor 3.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw systemFailure("cannot create a pipe");
        FdGuard readEnd(pipeFds[0]);
        // Kept above 3 so that moving it to fd 3 in the child clears close-on-exec.
        FdGuard writeEnd(::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10));
        ::close(pipeFds[1]);
        // Stored in the member at once, so stop() ends the server if a later step throws. Its log
        // is a file apart, so output() shows the emulator's text alone.
        xvfbPid_ = spawn({findExecutable("Xvfb").string(), "-displayfd", "3", "-nolisten", "tcp",
                          "-screen", "0", "1024x768x24"},
                         {}, home_ / "xvfb.log", writeEnd.get());
        ::close(writeEnd.get());
        std::string display;
        const auto deadline = Clock::now() + 10s;
        // Waits for the newline and not just for some digits, since the number can arrive in
        // pieces: stopping at \"1\" out of \"12\\n\" would name another display.
        while (display.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd ready{readEnd.get(), POLLIN, 0};
            // Waking every 100 ms lets the loop check its deadline; an interrupted poll is simply
            // tried again.
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[32];
            // A result of 0 means that nobody holds the write end any more, so Xvfb has ended and
            // waiting longer is pointless.
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            display.append(buffer, static_cast<std::size_t>(n));
        }
        if (display.find('\n') == std::string::npos) {
            std::ifstream xvfbLog(home_ / "xvfb.log");
            std::ostringstream text;
            text << xvfbLog.rdbuf();
            fail("Xvfb gave no display number within 10 s; it printed:\n" + tail(text.str(), 10));
        }
        // Drops the newline: \"99\\n\" becomes \"99\" and DISPLAY below becomes \":99\".
        display.pop_back();

        // PCSX-R reads ~/.pcsxr/pcsxr.cfg; -nogui runs the program it is given at once.
        const fs::path pluginDir = pcsxrPluginDir();
        const fs::path configDir = home_ / ".pcsxr";
        fs::create_directories(configDir / "memcards");
        // With Bios set to HLE, PCSX-R uses its built-in BIOS replacement, so unlike the other two
        // emulators it is not given the ROM.
        writeFile(configDir / "pcsxr.cfg",
                  "Bios = HLE\n"
                  "BiosDir = " +
                      (configDir / "bios").string() + "/\nPluginsDir = " + pluginDir.string() +
                      "/\nGpu = " + kPcsxrVideoPlugin +
                      "\nSpu = libDFSound.so\nCdr = libDFCdrom.so\nPad1 = libDFInput.so\n"
                      "Pad2 = libDFInput.so\nNet = Disabled\nSio1 = libBladeSio1.so\n"
                      "Mcd1 = " +
                      (configDir / "memcards" / "card1.mcd").string() +
                      "\nMcd2 = " + (configDir / "memcards" / "card2.mcd").string() + "\n");
        pid_ = spawn({executable, "-nogui", program.string()},
                     {"HOME=" + home_.string(), "DISPLAY=:" + display}, log);
        break;
    }
    }
}

// Searches the emulator's memory again and again until the RAM is identified, then sets ram_ and
// memFd_. It throws when the emulator ends, when its memory cannot be examined, or when the time
// is up.
void EmulatorRun::waitForProgram(std::chrono::milliseconds timeout) {
    // waitpid() reaps the process here, after which the system may give its pid to another one.
    // pid_ is therefore cleared before fail() throws, so that stop() does not signal a stranger,
    // and the exit status is kept in status_.
    const auto failIfEnded = [this] {
        int waitStatus = 0;
        if (::waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
            status_ = exitStatus(waitStatus);
            pid_ = -1;
            fail("it ended before the test program ran (exit status " + std::to_string(status_) +
                 ")");
        }
    };
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        failIfEnded();
        std::vector<std::uint64_t> candidates;
        try {
            candidates = findRamByMarker(pid());
        } catch (const std::runtime_error& error) {
            // It may have ended during the search, which then fails for that reason.
            failIfEnded();
            fail(error.what());
        }
        if (!candidates.empty()) {
            // More than one copy of the marker: the RAM is the one where the program runs.
            const FdGuard mem(openMemory(pid_, O_RDONLY));
            // The counters' first readings, in the order of `candidates`, so that before[i]
            // belongs to candidates[i].
            std::vector<std::uint32_t> before;
            for (std::uint64_t ram : candidates)
                before.push_back(readWord(mem.get(), ram + emutest::kCounterOffset));
            // With several candidates the program gets 200 ms to advance its counter; a single one
            // is accepted without this test.
            std::this_thread::sleep_for(candidates.size() > 1 ? 200ms : 0ms);
            // Takes the first candidate whose counter moved: readings of 5 and 5 followed by 5 and
            // 17 select the second. If none moved, the outer loop starts over with a new search.
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (candidates.size() == 1 ||
                    readWord(mem.get(), candidates[i] + emutest::kCounterOffset) != before[i]) {
                    ram_ = candidates[i];
                    // Opened for writing as well and kept until stop(). readRam() and writeRam()
                    // take a descriptor of 0 or more as the sign that the emulator is usable.
                    memFd_ = openMemory(pid_, O_RDWR);
                    return;
                }
            }
        }
        // Checked after the search, so at least one search takes place however short the timeout
        // is.
        if (Clock::now() >= deadline)
            fail("the test program's marker did not appear in its memory within " +
                 std::to_string(timeout.count()) + " ms");
        std::this_thread::sleep_for(100ms);
    }
}

// Always ends in an exception. The log is read first, while the home folder still exists, because
// the constructor's cleanup deletes it.
void EmulatorRun::fail(const std::string& what) {
    const std::string message =
        std::string(displayName(kind_)) + ": " + what + "; its last output:\n" + tail(output(), 15);
    throw failure(message);
}

// Returns the host addresses at which the console RAM may begin, computed back from each marker
// found. The list can be empty while the emulator is still loading, and can hold several entries
// when the marker exists more than once.
std::vector<std::uint64_t> EmulatorRun::findRamByMarker(std::uint32_t pid) {
    const std::vector<Region> regions = readableRegions(static_cast<pid_t>(pid));
    const FdGuard mem(openMemory(static_cast<pid_t>(pid), O_RDONLY));
    // The marker with its NUL, read in chunks that overlap by its length less one byte.
    const std::string_view marker(emutest::kMarker, sizeof emutest::kMarker);
    // Reading in pieces of 1 MiB keeps the buffer small even for huge mappings.
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk + marker.size());
    std::vector<std::uint64_t> found;
    for (const Region& region : regions) {
        // The console RAM is emulated memory, so it is writable.
        if (!region.writable)
            continue;
        for (std::uint64_t at = region.begin; at < region.end; at += kChunk) {
            // The extra marker.size() - 1 bytes catch a marker that straddles two chunks. With a
            // marker of 8 bytes, 1048583 bytes are read, so one that starts at the chunk's last
            // offset, 1048575, still fits completely.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(region.end - at, kChunk + marker.size() - 1));
            const ssize_t got = ::pread(mem.get(), buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break; // a page the kernel does not let us read: skip the rest of this region
            // Limited to the bytes really read; the rest of the buffer may hold data from an
            // earlier chunk.
            const std::string_view data(buffer.data(), static_cast<std::size_t>(got));
            for (std::size_t hit = data.find(marker); hit != std::string_view::npos;
                 hit = data.find(marker, hit + 1)) {
                if (hit >= kChunk)
                    break; // the next chunk finds it
                // The check that follows rejects a marker too close to the region's start, where
                // the RAM would have to begin before the region. It also keeps the subtraction
                // from wrapping around.
                const std::uint64_t address = at + hit;
                if (address < region.begin + emutest::kMarkerOffset)
                    continue;
                // The whole RAM must fit between this address and the region's end, which drops
                // copies of the marker in smaller mappings.
                const std::uint64_t ram = address - emutest::kMarkerOffset;
                if (ram + emutest::kRamSize <= region.end)
                    found.push_back(ram);
            }
        }
    }
    return found;
}

// Can be called repeatedly: each resource is marked as released, so a second call does nothing but
// return the same status. The emulator ends before the X server it draws on, and the folder goes
// last because both processes write into it.
int EmulatorRun::stop() {
    if (pid_ > 0) {
        // PCSX-R gets SIGKILL at once; the others get SIGTERM and up to 10 s to exit by
        // themselves.
        status_ = endProcess(pid_, kind_ == Emulator::Pcsxr, 10s);
        pid_ = -1;
    }
    if (xvfbPid_ > 0) {
        endProcess(xvfbPid_, false, 5s);
        xvfbPid_ = -1;
    }
    if (memFd_ >= 0) {
        ::close(memFd_);
        // From here on readRam() and writeRam() throw instead of using a closed descriptor.
        memFd_ = -1;
    }
    if (!home_.empty()) {
        // Takes the overload that reports through an error code, since the destructor comes
        // through here and must not throw.
        std::error_code error;
        fs::remove_all(home_, error);
        home_.clear();
    }
    return status_;
}

// `offset` counts from the start of the console RAM; it is not a console address. Throws when the
// emulator is stopped, when the range leaves the RAM, or when fewer bytes arrive than asked for.
std::vector<std::uint8_t> EmulatorRun::readRam(std::uint32_t offset, std::size_t size) const {
    if (memFd_ < 0)
        throw failure("read from an emulator that is not running");
    // Written as a subtraction because offset + size could wrap around for a huge size. The first
    // half of the test ensures that the subtraction itself does not.
    if (offset > emutest::kRamSize || size > emutest::kRamSize - offset)
        throw failure("read outside the console RAM");
    std::vector<std::uint8_t> bytes(size);
    const ssize_t got = ::pread(memFd_, bytes.data(), size, static_cast<off_t>(ram_ + offset));
    if (got != static_cast<ssize_t>(size))
        throw systemFailure("short read of console RAM at offset " + std::to_string(offset));
    return bytes;
}

// Puts the value together in the console's little-endian order whatever the host's order is: bytes
// 34 12 give 0x1234.
std::uint16_t EmulatorRun::readRam16(std::uint32_t offset) const {
    const std::vector<std::uint8_t> bytes = readRam(offset, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t EmulatorRun::readRam32(std::uint32_t offset) const {
    const std::vector<std::uint8_t> bytes = readRam(offset, 4);
    // Widened before shifting, because a byte would otherwise be promoted to a signed int, and a
    // top byte of 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Changes the RAM under a running emulator: nothing here pauses it, so the test program may
// execute between two calls. The limits are those of readRam().
void EmulatorRun::writeRam(std::uint32_t offset, std::span<const std::uint8_t> bytes) const {
    if (memFd_ < 0)
        throw failure("write to an emulator that is not running");
    if (offset > emutest::kRamSize || bytes.size() > emutest::kRamSize - offset)
        throw failure("write outside the console RAM");
    const ssize_t put =
        ::pwrite(memFd_, bytes.data(), bytes.size(), static_cast<off_t>(ram_ + offset));
    if (put != static_cast<ssize_t>(bytes.size()))
        throw systemFailure("short write to console RAM at offset " + std::to_string(offset));
}

void EmulatorRun::writeRam16(std::uint32_t offset, std::uint16_t value) const {
    // Low byte first, as readRam16() expects: 0x0123 is stored as 23 01.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    writeRam(offset, bytes);
}

void EmulatorRun::writeRam32(std::uint32_t offset, std::uint32_t value) const {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    // All four bytes go out in one pwrite() call rather than one by one.
    writeRam(offset, bytes);
}

// Everything the emulator has printed so far, standard error included. It needs the home folder,
// so it has to be called before stop(); a log that cannot be opened gives an empty string.
std::string EmulatorRun::output() const {
    std::ifstream log(home_ / kLogName, std::ios::binary);
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

} // namespace tobimaru::test
