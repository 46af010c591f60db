#pragma once
// Where the emulator test program (asm/test_program.S) keeps its values, for the tests that read
// and write them from outside the emulator. Offsets are console RAM offsets: the console address
// of an offset is 0x80000000 + offset, its process address the RAM address plus the offset. All
// values are little-endian. The assembly states the same numbers; keep the two in step.

#include <cstdint>

namespace emutest {

inline constexpr std::uint32_t kRamSize = 0x200000;

/// Console address where the program is loaded and starts.
inline constexpr std::uint32_t kLoadAddress = 0x80010000;

/// "TOBIMARU EMULATOR TEST", NUL-terminated, stored by the program's code at start (it is not in
/// the program's loaded image), so finding it proves the program runs.
inline constexpr std::uint32_t kMarkerOffset = 0x0F0000;
inline constexpr char kMarker[] = "TOBIMARU EMULATOR TEST";

/// 32-bit, +1 every loop iteration (wraps at 2^32).
inline constexpr std::uint32_t kCounterOffset = 0x0F0020;

/// 16-bit hit points: kHitPointsStart at start, falls by 1 every kHitPointsPeriod iterations,
/// and back to kHitPointsStart in the iteration after it reached 0. The program reads them back
/// before each fall, so it goes on from a value a tool wrote. Measured here: Mednafen runs about
/// 0.6 million iterations a second (9 falls a second), PCSX-R 1.3 million (19), RetroArch with
/// Beetle PSX, unthrottled under its null drivers, 4.4 million (67: a full round in 15 s).
inline constexpr std::uint32_t kHitPointsOffset = 0x0F0030;
inline constexpr std::uint16_t kHitPointsStart = 1000;
inline constexpr std::uint32_t kHitPointsPeriod = 0x10000;

/// 32-bit word written by a tool (0 at start); each iteration the program stores input + 1 at
/// kReactionOffset.
inline constexpr std::uint32_t kInputOffset = 0x0F0040;
inline constexpr std::uint32_t kReactionOffset = 0x0F0044;

// What the stand-in BIOS ROM (asm/bios_rom.S) writes at console RAM offset 0x100 before it hands
// over to the emulator's program loader, as the console's own BIOS lays the start of its table
// of tables out: A000E004 20h, A000E1EC 4, A000E1F4 300h.
inline constexpr std::uint32_t kKernelTableOffset = 0x100;
inline constexpr std::uint8_t kKernelTable[24] = {0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00,
                                                  0xEC, 0xE1, 0x00, 0xA0, 0x04, 0x00, 0x00, 0x00,
                                                  0xF4, 0xE1, 0x00, 0xA0, 0x00, 0x03, 0x00, 0x00};

} // namespace emutest
