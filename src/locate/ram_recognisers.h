#pragma once
// Recognisers of the console RAM by what the console's kernel (or an emulator's stand-in for it)
// leaves in it, for emulators whose RAM holds neither exact signature of ram_base.h. Each runs
// over one block of process memory and appends the base field's value (the process address of
// RAM+0x100) for every place it recognises. They are pure functions over bytes: the caller reads
// the blocks and chooses among the results (live_copy.h).
//
// A chunked scan overlaps its chunks by the recogniser's span: a position is reported only when
// all the bytes it needs lie inside the block, so a place near the end of one chunk is found in
// the next.

#include "process/conversions.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tobimaru {

/// The little-endian word whose first byte is at `bytes`, in one load (the scans call this
/// for every 16-byte position of the memory they read).
inline std::uint32_t littleEndianWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    return word;
}

/// The console RAM: 2 MiB, with the kernel's table of tables at offset 0x100.
inline constexpr std::uint32_t kConsoleRamSize = 0x200000;
inline constexpr std::uint32_t kTableOfTablesOffset = 0x100;
/// Emulators allocate the console RAM at least 16-byte aligned in their process.
inline constexpr std::uint32_t kRamStartAlignment = 16;

/// The table of tables: six little-endian words (ptr1, size1, ptr2, size2, ptr3, size3).
/// A position T is tested when T + kTableStructureSpan bytes lie in the block.
inline constexpr std::size_t kTableStructureSpan = 24;

/// True when `table` (at least kTableStructureSpan bytes) has the structure of the kernel's
/// table of tables; the alignment of its process address is the caller's part. The rules:
/// - size1 == 0x20, size2 == 4, size3 a non-zero multiple of 0xC0, at most 0xC0 * 64;
/// - ptr1 is non-zero; ptr2 and ptr3 are 0 or non-zero like ptr1;
/// - a non-zero pointer is a word-aligned console RAM address in KUSEG (0x00000000..),
///   KSEG0 (0x80000000..) or KSEG1 (0xA0000000..), and the table it points to (its size from
///   the pointer on) lies inside the 2 MiB;
/// - a non-zero pointer lies in the kernel's first 64 KiB, past the table of tables itself
///   (offset 0x118 up); the kernel keeps its tables there;
/// - the non-zero pointers share one segment (a kernel writes them all through one view) and
///   the three tables they point to do not overlap.
/// A shorter `table` does not match.
/// Measured: no match in 1.27 GiB of ordinary process memory (Python, Qt, compiler, stand-in)
/// nor in 256 MiB of mixed data; 1 in 256 MiB of random 32-bit multiples of 4 below 0x400.
/// Pointers in the kernel's area, one segment and no overlap cut that data's matches sixfold.
bool isTableStructure(std::span<const std::uint8_t> table);

/// Appends the process address T of every place in `block` (whose first byte lies at
/// `blockAddress`) where a kernel table of tables starts: T - 0x100 is 16-byte aligned, the
/// kTableStructureSpan bytes from T lie in the block and isTableStructure holds for them.
/// Addresses are appended in increasing order.
void findTableStructures(std::span<const std::uint8_t> block, WideAdrs blockAddress,
                         std::vector<WideAdrs>& out);

/// What one emulator's built-in high-level BIOS leaves in RAM when it writes no table: the
/// little-endian words 0xEC000000, 0xEC000001, 0xEC000002, 0xEC000003 at RAM+0, RAM+0xA0,
/// RAM+0xB0 and RAM+0xC0. A RAM start R is tested when R + kHleLayoutSpan bytes lie in the block.
inline constexpr std::size_t kHleLayoutSpan = 0xC4;

/// Appends RAM+0x100 (the base field's value, as for the tables) for every 16-byte aligned RAM
/// start R in `block` (whose first byte lies at `blockAddress`) that holds the HLE layout, in
/// increasing order. The appended address may lie past the block's end.
void findHleLayouts(std::span<const std::uint8_t> block, WideAdrs blockAddress,
                    std::vector<WideAdrs>& out);

} // namespace tobimaru
