#pragma once
// Where the stand-in emulator keeps things, for the stand-in itself and for the tests that read
// it from outside. Console offsets are offsets into the console RAM; the console address of an
// offset is 0x80000000 + offset (the form cheat codes use: offset 0x0C0100 is code address
// 800C0100). Process addresses are the RAM address from the READY line plus the offset.
//
// Blocks around the RAM, by process address relative to the RAM (all page aligned):
//
//   ram - 0x100000  data block       64 KiB  read-write, bytes dataBlockByte(i)
//   ram - 0x0F0000  no-access block  16 KiB  PROT_NONE
//   ram - 0x0EC000  read-only block  64 KiB  read-only, bytes readOnlyBlockByte(i)
//   ram - 0x0DC000  gap up to the RAM
//   ram             console RAM       2 MiB  read-write
//   ram + 0x200000  gap of at least 1 MiB
//
// So a read from the data block runs into the no-access block, the no-access block is followed
// directly by a readable block, and a free region lies between the read-only block and the RAM.

#include <cstdint>

namespace standin {

inline constexpr std::uint32_t kRamSize = 0x200000;
/// Process addresses tried for the console RAM, in order, until one is free.
inline constexpr std::uint32_t kRamCandidates[] = {0x20000000, 0x24000000, 0x28000000,
                                                   0x2C000000, 0x34000000, 0x38000000};
/// The second console RAM of --copies=2 lies this far above the first (or further, in steps of
/// this size, when taken), below 0x80000000.
inline constexpr std::uint32_t kSecondCopyDistance = 0x10000000;
/// --extra-mib memory is mapped at the first free address from here, in 16 MiB steps.
inline constexpr std::uint32_t kExtraBase = 0x40000000;

// The console kernel's table of tables.
inline constexpr std::uint32_t kTableOffset = 0x100;
/// The table as the console BIOS leaves it starts with the 22 bytes of the second signature
/// (A000E004 20h, A000E1EC 4, A000E1F4 300h); --kernel=alt writes the layout that starts with
/// the 25 bytes of the first one (A000E004 20h, A000E294 4, A000E29C 300h, then a 0 word).
inline constexpr std::uint8_t kFirstSignature[25] = {
    0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00, 0x94, 0xE2, 0x00, 0xA0, 0x04,
    0x00, 0x00, 0x00, 0x9C, 0xE2, 0x00, 0xA0, 0x00, 0x03, 0x00, 0x00, 0x00};
inline constexpr std::uint8_t kSecondSignature[22] = {
    0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00, 0xEC, 0xE1, 0x00,
    0xA0, 0x04, 0x00, 0x00, 0x00, 0xF4, 0xE1, 0x00, 0xA0, 0x00, 0x03};

// The game, at console offsets. All values are little-endian.
inline constexpr std::uint32_t kHitPointsOffset = 0x0C0100; ///< 16-bit, falls by 1 per tick
inline constexpr std::uint16_t kHitPointsMax = 999;         ///< back to this after reaching 0
inline constexpr std::uint32_t kMoneyOffset = 0x0C0104;     ///< 32-bit, falls by 7 per tick
inline constexpr std::uint32_t kMoneyStart = 123456;        ///< back to this after reaching 0
inline constexpr std::uint32_t kTimerOffset = 0x0C0108;     ///< 16-bit, counts down by 1 per tick
inline constexpr std::uint16_t kTimerStart = 5999;          ///< back to this after reaching 0
inline constexpr std::uint32_t kNameOffset = 0x0C0110;      ///< Shift-JIS, NUL-terminated
/// "とびまる" in Shift-JIS.
inline constexpr std::uint8_t kPlayerName[8] = {0x82, 0xC6, 0x82, 0xD1, 0x82, 0xDC, 0x82, 0xE9};
/// Game statistics, so that a benchmark can measure how well a cheat holds a value. At each tick
/// the game first compares the hit points, as they are before it changes them, with the watched
/// value and counts a held tick when they are equal, then counts the tick, then changes the
/// values. Both counters start at 0 and wrap around at 2^32; a client writes the watched value.
inline constexpr std::uint32_t kTickCountOffset = 0x0C0200;    ///< 32-bit, +1 per tick
inline constexpr std::uint32_t kWatchedValueOffset = 0x0C0204; ///< 16-bit, written by a client
inline constexpr std::uint32_t kHeldTicksOffset = 0x0C0208;    ///< 32-bit, +1 per held tick
/// The watched value at start: no hit point value the game reaches, so no tick is held until a
/// client sets the value it pins.
inline constexpr std::uint16_t kWatchedValueNone = 0xFFFF;
/// A console area the game never touches, free for tests to write.
inline constexpr std::uint32_t kScratchOffset = 0x100000;
inline constexpr std::uint32_t kScratchSize = 0x10000;

// Blocks around the RAM (see the picture above).
inline constexpr std::uint32_t kDataBlockBelowRam = 0x100000;
inline constexpr std::uint32_t kDataBlockSize = 0x10000;
inline constexpr std::uint32_t kNoAccessBlockBelowRam = 0x0F0000;
inline constexpr std::uint32_t kNoAccessBlockSize = 0x4000;
inline constexpr std::uint32_t kReadOnlyBlockBelowRam = 0x0EC000;
inline constexpr std::uint32_t kReadOnlyBlockSize = 0x10000;
/// Free space kept above each console RAM.
inline constexpr std::uint32_t kGapAboveRam = 0x100000;

/// Contents of the data and read-only blocks. Consecutive bytes step by a constant, so neither
/// signature can occur in them.
inline constexpr std::uint8_t dataBlockByte(std::uint32_t offset) {
    return static_cast<std::uint8_t>(offset * 13 + 5);
}
inline constexpr std::uint8_t readOnlyBlockByte(std::uint32_t offset) {
    return static_cast<std::uint8_t>(offset * 29 + 17);
}

} // namespace standin
