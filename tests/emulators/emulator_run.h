#pragma once
// Runs a real PlayStation emulator from the OS's packages for a test: headless, on our own test
// program (asm/test_program.S) and, where the emulator runs a BIOS, on our own stand-in BIOS ROM
// (asm/bios_rom.S). Each run gets a temporary home folder with its configuration, removed when
// the run stops. Starting waits until the program runs, found from outside: the process's
// readable memory is searched through /proc/PID/mem for the marker the program writes, and the
// console RAM address follows from where it lies. See test_program_layout.h for the program's
// values. Linux only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tobimaru::test {

enum class Emulator {
    Mednafen,        ///< mednafen, running the stand-in BIOS ROM
    RetroArchBeetle, ///< retroarch with the Beetle PSX (mednafen_psx) core, on the stand-in ROM
    Pcsxr,           ///< pcsxr with its HLE BIOS, under an Xvfb server of the run's own
};

inline constexpr Emulator kAllEmulators[] = {Emulator::Mednafen, Emulator::RetroArchBeetle,
                                             Emulator::Pcsxr};

class EmulatorRun {
public:
    /// Starts `kind` on the test program and waits at most `timeout` until the program's marker
    /// is found in its memory. Measured here (2 cores): Mednafen 0.7-1.0 s, RetroArch with
    /// Beetle PSX 1.1-1.7 s, PCSX-R with its Xvfb 3.1-4.9 s. Throws std::runtime_error saying why
    /// when the emulator or its display server cannot be started, ends early, or the program is not
    /// seen running in time (the message ends with the last lines the emulator printed).
    explicit EmulatorRun(Emulator kind,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Stops it (see stop()).
    ~EmulatorRun();
    EmulatorRun(const EmulatorRun&) = delete;
    EmulatorRun& operator=(const EmulatorRun&) = delete;

    Emulator kind() const { return kind_; }
    /// The emulator process itself (the one that holds the console RAM), not a shell.
    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    /// Process address of the console RAM: where the marker was found, less its offset.
    std::uint64_t ramAddress() const { return ram_; }
    /// From starting the process to the marker being found.
    std::chrono::milliseconds startupTime() const { return startupTime_; }
    /// False once stop() has run.
    bool running() const { return pid_ > 0; }

    /// Ends the emulator (SIGTERM, SIGKILL after 10 s; PCSX-R, which ignores SIGTERM, at once
    /// with SIGKILL) and whatever else runs in its process group, reaps it, stops the run's
    /// Xvfb and removes the temporary home. Returns the emulator's exit status (128 + signal
    /// when a signal ended it); a second call returns the same.
    int stop();

    /// Console RAM through /proc/PID/mem. `offset` + size must lie inside the 2 MiB RAM; a read
    /// or write that does not copy every byte throws std::runtime_error.
    std::vector<std::uint8_t> readRam(std::uint32_t offset, std::size_t size) const;
    std::uint16_t readRam16(std::uint32_t offset) const;
    std::uint32_t readRam32(std::uint32_t offset) const;
    void writeRam(std::uint32_t offset, std::span<const std::uint8_t> bytes) const;
    void writeRam16(std::uint32_t offset, std::uint16_t value) const;
    void writeRam32(std::uint32_t offset, std::uint32_t value) const;

    /// What the emulator has printed (standard output and error) so far.
    std::string output() const;

    /// "Mednafen", "RetroArch + Beetle PSX", "PCSX-R".
    static const char* displayName(Emulator kind);
    /// The process image name as /proc/PID/comm shows it: "mednafen", "retroarch", "pcsxr".
    static const char* imageName(Emulator kind);
    /// Whether `kind` can be run here: its program (and core or plugins), Xvfb where needed, and
    /// the assembled test program and BIOS ROM. When not, `why` says what is missing.
    static bool available(Emulator kind, std::string& why);
    /// The assembled test program (a PS-EXE) and stand-in BIOS ROM in the build tree.
    static std::filesystem::path programPath();
    static std::filesystem::path biosRomPath();
    /// Process addresses of console RAM copies in process `pid` that hold the marker at its
    /// offset with the whole 2 MiB readable; empty when none. Throws std::runtime_error when
    /// the process's memory cannot be opened (for example for want of ptrace rights).
    static std::vector<std::uint64_t> findRamByMarker(std::uint32_t pid);

private:
    void launch();
    void waitForProgram(std::chrono::milliseconds timeout);
    [[noreturn]] void fail(const std::string& what);

    Emulator kind_;
    std::filesystem::path home_;
    int pid_ = -1;
    int xvfbPid_ = -1;
    int memFd_ = -1;
    std::uint64_t ram_ = 0;
    std::chrono::milliseconds startupTime_{0};
    int status_ = -1;
};

} // namespace tobimaru::test
