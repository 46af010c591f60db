#include "console_memory.h"

#include "standin_layout.h"
#include "standin_os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace standin {

namespace {

constexpr std::uint64_t kTwoGiB = 0x80000000ULL;
constexpr std::uint64_t kExtraStep = 16ULL << 20;

void putWord(std::uint8_t* ram, std::uint32_t offset, std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    std::memcpy(ram + offset, bytes, sizeof bytes);
}

/// The uncached kernel segment the table's pointers live in (0xA0000000). Taken from a volatile
/// so that the compiler cannot fold the table words into a constant block in the program image:
/// the signatures must exist only in the console RAM.
volatile std::uint32_t kseg1Page = 0xA000;

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

void fillPattern(std::uint8_t* block, std::size_t size, std::uint8_t (*byteAt)(std::uint32_t)) {
    for (std::size_t i = 0; i < size; ++i)
        block[i] = byteAt(static_cast<std::uint32_t>(i));
}

} // namespace

void writeKernelTables(std::uint8_t* ram, KernelLayout layout) {
    if (layout == KernelLayout::None)
        return;
    const std::uint32_t kseg1 = kseg1Page << 16;
    // Each entry of the table of tables is a pointer to a kernel control block and its size.
    const std::uint32_t processBlock = layout == KernelLayout::Bios ? 0xE1EC : 0xE294;
    const std::uint32_t threadBlocks = layout == KernelLayout::Bios ? 0xE1F4 : 0xE29C;
    const std::uint32_t t = kTableOffset;
    putWord(ram, t + 0x00, kseg1 | 0xE004); // exception chains
    putWord(ram, t + 0x04, 0x20);
    putWord(ram, t + 0x08, kseg1 | processBlock); // process control block
    putWord(ram, t + 0x0C, 0x04);
    putWord(ram, t + 0x10, kseg1 | threadBlocks); // thread control blocks, 4 of C0h
    putWord(ram, t + 0x14, 0x300);
    putWord(ram, t + 0x18, 0);
    putWord(ram, t + 0x1C, 0);
    putWord(ram, t + 0x20, kseg1 | 0xE028); // event control blocks, 16 of 1Ch
    putWord(ram, t + 0x24, 0x1C0);
    putWord(ram, t + 0x40, kseg1 | 0xB200); // file control blocks, 16 of 2Ch
    putWord(ram, t + 0x44, 0x2C0);
    putWord(ram, t + 0x50, kseg1 | 0xB4C0); // device control blocks, 16 of 50h
    putWord(ram, t + 0x54, 0x500);
    // The process control block points at the running thread, the first thread block.
    putWord(ram, processBlock, kseg1 | threadBlocks);
    putWord(ram, threadBlocks, 0x4000); // thread in use
}

ConsoleMemory::ConsoleMemory(KernelLayout layout, int copies, unsigned extraMib) {
    try {
        bool placed = false;
        for (std::uint32_t candidate : kRamCandidates)
            if ((placed = placeRam(candidate, true)))
                break;
        if (!placed)
            throw std::runtime_error("no free place for the console RAM");
        if (copies > 1) {
            placed = false;
            for (std::uint64_t at = ramAddress(0) + std::uint64_t{kSecondCopyDistance};
                 at + kRamSize + kGapAboveRam <= kTwoGiB && !placed; at += kSecondCopyDistance)
                placed = placeRam(at, false);
            if (!placed)
                throw std::runtime_error("no free place for the second console RAM");
        }
        for (std::uint8_t* ram : rams_)
            writeKernelTables(ram, layout);
        if (extraMib > 0)
            placeExtra(extraMib);
    } catch (...) {
        for (const Block& block : blocks_)
            os::release(block.at, block.size);
        throw;
    }
}

ConsoleMemory::~ConsoleMemory() {
    for (const Block& block : blocks_)
        os::release(block.at, block.size);
}

std::uint32_t ConsoleMemory::ramAddress(int index) const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ram(index)));
}

bool ConsoleMemory::placeRam(std::uint64_t address, bool withNeighbours) {
    // Probe the whole site first, gaps included, so that they are gaps indeed.
    const std::uint64_t siteStart = withNeighbours ? address - kDataBlockBelowRam : address;
    const std::size_t siteSize =
        static_cast<std::size_t>(address + kRamSize + kGapAboveRam - siteStart);
    void* probe = os::mapAt(siteStart, siteSize, os::Access::None);
    if (!probe)
        return false;
    os::release(probe, siteSize);

    auto map = [&](std::uint64_t at, std::size_t size, os::Access access) {
        void* block = os::mapAt(at, size, access);
        if (!block)
            throw std::runtime_error("cannot map " + std::to_string(size) + " bytes at " + hex(at));
        blocks_.push_back({block, size});
        return static_cast<std::uint8_t*>(block);
    };
    if (withNeighbours) {
        fillPattern(map(address - kDataBlockBelowRam, kDataBlockSize, os::Access::ReadWrite),
                    kDataBlockSize, dataBlockByte);
        // The no-access and read-only blocks are one allocation: the read-only block does not
        // start on an allocation boundary (64 KiB on Windows), only on a page.
        static_assert(kNoAccessBlockBelowRam - kNoAccessBlockSize == kReadOnlyBlockBelowRam);
        std::uint8_t* pair = map(address - kNoAccessBlockBelowRam,
                                 kNoAccessBlockSize + kReadOnlyBlockSize, os::Access::None);
        std::uint8_t* readOnly = pair + kNoAccessBlockSize;
        if (!os::protect(readOnly, kReadOnlyBlockSize, os::Access::ReadWrite))
            throw std::runtime_error("cannot fill the read-only block");
        fillPattern(readOnly, kReadOnlyBlockSize, readOnlyBlockByte);
        if (!os::protect(readOnly, kReadOnlyBlockSize, os::Access::ReadOnly))
            throw std::runtime_error("cannot make the read-only block read-only");
    }
    rams_.push_back(map(address, kRamSize, os::Access::ReadWrite));
    return true;
}

void ConsoleMemory::placeExtra(unsigned mib) {
    const std::size_t size = std::size_t{mib} << 20;
    for (std::uint64_t at = kExtraBase; at + size <= kTwoGiB; at += kExtraStep) {
        if (void* block = os::mapAt(at, size, os::Access::ReadWrite)) {
            blocks_.push_back({block, size});
            auto* bytes = static_cast<std::uint8_t*>(block);
            // Fill (and so touch) every page, as an emulator's own buffers would be.
            const std::size_t head = std::min<std::size_t>(size, 1U << 16);
            fillPattern(bytes, head, dataBlockByte);
            for (std::size_t done = head; done < size; done += head)
                std::memcpy(bytes + done, bytes, std::min(head, size - done));
            return;
        }
    }
    throw std::runtime_error("no free place for " + std::to_string(mib) + " MiB of extra memory");
}

} // namespace standin
