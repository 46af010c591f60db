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
//
// Options give the RAM the other shapes emulators give it (each is off by default):
//
//   --high          the RAM and the blocks around it lie above 4 GiB (kHighRamCandidates).
//   --views=N       the RAM is one shared-memory object mapped N times: the first view (the
//                   READY line's ram, the one the game writes through) in the place above, the
//                   others above it at the first free address in kViewStep steps, each with its
//                   gap. The last view is read-only, the others read-write; all show the same
//                   bytes.
//   --frozen-copy   a private read-write copy of the RAM as it is once the game has started
//                   (table included), below the data block at the first free address going down
//                   in kFrozenStep steps; never updated afterwards, like a save-state buffer.
//   --shm=NAME      the RAM is the first kRamSize bytes of a named shared-memory object of
//                   kSharedObjectSize bytes (/dev/shm/NAME on Linux, a named file mapping on
//                   Windows), mapped whole; "%p" in NAME stands for the process id. Removed when
//                   the stand-in ends normally. With --views, every view maps that object.
//   --kernel=hle    no table at kTableOffset; the words of kHleWords instead, as a built-in
//                   high-level BIOS leaves the RAM.
//   --kernel=replacement  a table as an open-source replacement BIOS writes it (kReplacementTable):
//                   its pointers match neither signature, only the sizes 20h, 4, 300h do.
//
// The READY line then names the new places after ram=: " views=0x...,0x..." (all views, the
// live one first), " frozen=0x..." and " shm=NAME" (the name with the id in it).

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
/// --high: the process addresses tried for the console RAM instead, all above 4 GiB. The last
/// ones also fit the 8 TiB user space of older 64-bit Windows. The second console RAM and the
/// views then lie at most kHighSpan above the first.
inline constexpr std::uint64_t kHighRamCandidates[] = {0x7E0000000000, 0x7C0000000000,
                                                       0x040000000000, 0x001000000000};
inline constexpr std::uint64_t kHighSpan = 0x100000000;
/// --views: each further view lies at least this far above the one before.
inline constexpr std::uint32_t kViewStep = 0x1000000;
/// --frozen-copy: its address is a multiple of this step, and not below it (not below 4 GiB with
/// --high).
inline constexpr std::uint32_t kFrozenStep = 0x1000000;
/// --shm: the size of the named object, as emulators export it; the console RAM is its start.
inline constexpr std::uint32_t kSharedObjectSize = 0x800000;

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

// Like the table, the stand-in computes these words at run time rather than reading them from
// here, so that they lie in its console RAM only and not in its program image.
/// --kernel=hle: these little-endian words at these offsets, and nothing at kTableOffset.
inline constexpr struct {
    std::uint32_t offset;
    std::uint32_t value;
} kHleWords[] = {{0x00, 0xEC000000}, {0xA0, 0xEC000001}, {0xB0, 0xEC000002}, {0xC0, 0xEC000003}};
/// --kernel=replacement: the words at kTableOffset; zero words follow.
inline constexpr std::uint32_t kReplacementTable[] = {0x00008E88, 0x20, 0, 0x4, 0x00008EA8, 0x300};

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
