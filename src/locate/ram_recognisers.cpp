#include "locate/ram_recognisers.h"

namespace tobimaru {

namespace {

/// The offset of the first byte of `block` whose process address is a multiple of `alignment`.
std::size_t firstAligned(WideAdrs blockAddress, std::uint32_t alignment) {
    const auto misalignment = static_cast<std::uint64_t>(blockAddress) % alignment;
    return misalignment == 0 ? 0 : alignment - misalignment;
}

/// Segment bits of a console address (KUSEG 0, KSEG0 0x80000000, KSEG1 0xA0000000) and the
/// offset into the 2 MiB; other segments and mirrors do not name the RAM.
constexpr std::uint32_t kSegmentMask = 0xE0000000;
constexpr std::uint32_t kOffsetMask = 0x1FFFFFFF;

bool isRamSegment(std::uint32_t segment) {
    return segment == 0 || segment == 0x80000000 || segment == 0xA0000000;
}

/// The kernel keeps its tables in its own first 64 KiB of the RAM, past the table of tables.
constexpr std::uint32_t kKernelTablesStart = kTableOfTablesOffset + kTableStructureSpan;
constexpr std::uint32_t kKernelAreaEnd = 0x10000;

/// A non-zero pointer to a table of `size` bytes in the kernel's area of the RAM.
bool isTablePointer(std::uint32_t pointer, std::uint32_t size) {
    const std::uint32_t offset = pointer & kOffsetMask;
    return pointer % 4 == 0 && isRamSegment(pointer & kSegmentMask) &&
           offset >= kKernelTablesStart && offset < kKernelAreaEnd &&
           size <= kConsoleRamSize - offset;
}

struct PointedTable {
    std::uint32_t pointer, size;
};

/// The non-zero pointers share one segment and their tables do not overlap.
bool consistent(std::span<const PointedTable> tables) {
    for (std::size_t i = 0; i < tables.size(); ++i)
        for (std::size_t j = i + 1; j < tables.size(); ++j) {
            const PointedTable& a = tables[i];
            const PointedTable& b = tables[j];
            if (a.pointer == 0 || b.pointer == 0)
                continue;
            if ((a.pointer & kSegmentMask) != (b.pointer & kSegmentMask))
                return false;
            const std::uint32_t aStart = a.pointer & kOffsetMask, bStart = b.pointer & kOffsetMask;
            if (aStart < bStart + b.size && bStart < aStart + a.size)
                return false;
        }
    return true;
}

} // namespace

bool isTableStructure(std::span<const std::uint8_t> table) {
    if (table.size() < kTableStructureSpan)
        return false;
    const std::uint8_t* at = table.data();
    // The sizes first: size1 alone rejects nearly every position.
    if (littleEndianWord(at + 4) != 0x20 || littleEndianWord(at + 12) != 4)
        return false;
    const std::uint32_t size3 = littleEndianWord(at + 20);
    if (size3 == 0 || size3 % 0xC0 != 0 || size3 > 0xC0 * 64)
        return false;
    const std::uint32_t ptr1 = littleEndianWord(at), ptr2 = littleEndianWord(at + 8),
                        ptr3 = littleEndianWord(at + 16);
    if (ptr1 == 0 || !isTablePointer(ptr1, 0x20))
        return false;
    if (ptr2 != 0 && !isTablePointer(ptr2, 4))
        return false;
    if (ptr3 != 0 && !isTablePointer(ptr3, size3))
        return false;
    const PointedTable tables[] = {{ptr1, 0x20}, {ptr2, 4}, {ptr3, size3}};
    return consistent(tables);
}

void findTableStructures(std::span<const std::uint8_t> block, WideAdrs blockAddress,
                         std::vector<WideAdrs>& out) {
    if (block.size() < kTableStructureSpan)
        return;
    // T - 0x100 is 16-aligned exactly when T is.
    const std::size_t last = block.size() - kTableStructureSpan;
    for (std::size_t i = firstAligned(blockAddress, kRamStartAlignment); i <= last;
         i += kRamStartAlignment)
        if (littleEndianWord(block.data() + i + 4) == 0x20 && isTableStructure(block.subspan(i)))
            out.push_back(blockAddress + static_cast<WideAdrs>(i));
}

void findHleLayouts(std::span<const std::uint8_t> block, WideAdrs blockAddress,
                    std::vector<WideAdrs>& out) {
    if (block.size() < kHleLayoutSpan)
        return;
    const std::size_t last = block.size() - kHleLayoutSpan;
    for (std::size_t i = firstAligned(blockAddress, kRamStartAlignment); i <= last;
         i += kRamStartAlignment) {
        const std::uint8_t* ram = block.data() + i;
        if (littleEndianWord(ram) == 0xEC000000 && littleEndianWord(ram + 0xA0) == 0xEC000001 &&
            littleEndianWord(ram + 0xB0) == 0xEC000002 &&
            littleEndianWord(ram + 0xC0) == 0xEC000003)
            out.push_back(blockAddress + static_cast<WideAdrs>(i + kTableOfTablesOffset));
    }
}

} // namespace tobimaru
