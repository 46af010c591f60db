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
constexpr std::uint64_t kFourGiB = 0x100000000ULL;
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
/// The same for the high byte of the words a high-level BIOS leaves, and for the first pointer of
/// the replacement BIOS's table.
volatile std::uint32_t hleTag = 0xEC;
volatile std::uint32_t replacementBlocks = 0x8E88;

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
    const std::uint32_t t = kTableOffset;
    switch (layout) {
    case KernelLayout::None:
        return;
    case KernelLayout::Hle: {
        // One tagged word at the reset entry and at each of the three call vectors.
        const std::uint32_t tag = hleTag << 24;
        putWord(ram, 0x00, tag | 0);
        putWord(ram, 0xA0, tag | 1);
        putWord(ram, 0xB0, tag | 2);
        putWord(ram, 0xC0, tag | 3);
        return;
    }
    case KernelLayout::Replacement: {
        // Its control blocks live low in the kernel area, through cached pointers; the sizes
        // are the console's.
        const std::uint32_t blocks = replacementBlocks;
        putWord(ram, t + 0x00, blocks); // exception chains
        putWord(ram, t + 0x04, 0x20);
        putWord(ram, t + 0x08, 0); // no process control block
        putWord(ram, t + 0x0C, 0x04);
        putWord(ram, t + 0x10, blocks + 0x20); // thread control blocks
        putWord(ram, t + 0x14, 0x300);
        return;
    }
    case KernelLayout::Bios:
    case KernelLayout::Alt:
        break;
    }
    const std::uint32_t kseg1 = kseg1Page << 16;
    // Each entry of the table of tables is a pointer to a kernel control block and its size.
    const std::uint32_t processBlock = layout == KernelLayout::Bios ? 0xE1EC : 0xE294;
    const std::uint32_t threadBlocks = layout == KernelLayout::Bios ? 0xE1F4 : 0xE29C;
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

ConsoleMemory::ConsoleMemory(const MemoryShape& shape) {
    try {
        // The first console RAM is a view of a shared object when it has several views or a
        // name; a named object is mapped whole, as emulators that export their RAM map it.
        const bool shared = shape.views > 1 || !shape.sharedName.empty();
        const std::size_t ramMapSize = shape.sharedName.empty() ? kRamSize : kSharedObjectSize;
        if (shared)
            shared_ = std::make_unique<os::SharedMemory>(shape.sharedName, ramMapSize);

        std::uint8_t* live = nullptr;
        auto tryCandidates = [&](const auto& candidates) {
            for (std::uint64_t candidate : candidates)
                if ((live = place(candidate, ramMapSize, true, shared, os::Access::ReadWrite)))
                    return;
        };
        if (shape.high)
            tryCandidates(kHighRamCandidates);
        else
            tryCandidates(kRamCandidates);
        if (!live)
            throw std::runtime_error(shape.high ? "no free place above 4 GiB for the console RAM"
                                                : "no free place for the console RAM");
        rams_.push_back(live);
        views_.push_back(ramAddress(0));
        const std::uint64_t ceiling = shape.high ? ramAddress(0) + kHighSpan : kTwoGiB;

        std::uint64_t viewAt = ramAddress(0);
        for (int view = 1; view < shape.views; ++view) {
            const os::Access access =
                view == shape.views - 1 ? os::Access::ReadOnly : os::Access::ReadWrite;
            if (!placeAbove(viewAt, kViewStep, ceiling, ramMapSize, true, access))
                throw std::runtime_error("no free place for view " + std::to_string(view + 1) +
                                         " of the console RAM");
            views_.push_back(viewAt);
        }
        if (shape.copies > 1) {
            std::uint64_t at = ramAddress(0);
            std::uint8_t* second = placeAbove(at, kSecondCopyDistance, ceiling, kRamSize, false,
                                              os::Access::ReadWrite);
            if (!second)
                throw std::runtime_error("no free place for the second console RAM");
            rams_.push_back(second);
        }
        if (shape.frozenCopy) {
            // Going down from just below the data block, gap included.
            const std::uint64_t floor = shape.high ? kFourGiB : kFrozenStep;
            const std::uint64_t top = ramAddress(0) - kDataBlockBelowRam - kRamSize - kGapAboveRam;
            for (std::uint64_t at = top / kFrozenStep * kFrozenStep; at >= floor && !frozen_;
                 at -= kFrozenStep)
                frozen_ = place(at, kRamSize, false, false, os::Access::ReadWrite);
            if (!frozen_)
                throw std::runtime_error("no free place below the console RAM for its copy");
        }
        for (std::uint8_t* ram : rams_)
            writeKernelTables(ram, shape.kernel);
        if (shape.extraMib > 0)
            placeExtra(shape.extraMib);
    } catch (...) {
        releaseAll();
        throw;
    }
}

ConsoleMemory::~ConsoleMemory() {
    releaseAll();
}

void ConsoleMemory::releaseAll() {
    for (const Block& block : blocks_) {
        if (block.shared)
            os::SharedMemory::unmap(block.at, block.size);
        else
            os::release(block.at, block.size);
    }
    blocks_.clear();
}

std::uint64_t ConsoleMemory::ramAddress(int index) const {
    return reinterpret_cast<std::uintptr_t>(ram(index));
}

std::uint64_t ConsoleMemory::frozenAddress() const {
    return reinterpret_cast<std::uintptr_t>(frozen_);
}

void ConsoleMemory::freeze() {
    if (frozen_)
        std::memcpy(frozen_, rams_.front(), kRamSize);
}

std::uint8_t* ConsoleMemory::place(std::uint64_t address, std::size_t size, bool withNeighbours,
                                   bool shared, os::Access access) {
    // Probe the whole site first, gaps included, so that they are gaps indeed.
    const std::uint64_t siteStart = withNeighbours ? address - kDataBlockBelowRam : address;
    const std::size_t siteSize =
        static_cast<std::size_t>(address + size + kGapAboveRam - siteStart);
    void* probe = os::mapAt(siteStart, siteSize, os::Access::None);
    if (!probe)
        return nullptr;
    os::release(probe, siteSize);

    auto map = [&](std::uint64_t at, std::size_t bytes, os::Access blockAccess) {
        void* block = os::mapAt(at, bytes, blockAccess);
        if (!block)
            throw std::runtime_error("cannot map " + std::to_string(bytes) + " bytes at " +
                                     hex(at));
        blocks_.push_back({block, bytes, false});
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
    if (!shared)
        return map(address, size, access);
    void* view = shared_->mapAt(address, size, access);
    if (!view)
        throw std::runtime_error("cannot map a view of the console RAM at " + hex(address));
    blocks_.push_back({view, size, true});
    return static_cast<std::uint8_t*>(view);
}

std::uint8_t* ConsoleMemory::placeAbove(std::uint64_t& at, std::uint64_t step,
                                        std::uint64_t ceiling, std::size_t size, bool shared,
                                        os::Access access) {
    for (at += step; at + size + kGapAboveRam <= ceiling; at += step)
        if (std::uint8_t* placed = place(at, size, false, shared, access))
            return placed;
    return nullptr;
}

void ConsoleMemory::placeExtra(unsigned mib) {
    const std::size_t size = std::size_t{mib} << 20;
    for (std::uint64_t at = kExtraBase; at + size <= kTwoGiB; at += kExtraStep) {
        if (void* block = os::mapAt(at, size, os::Access::ReadWrite)) {
            blocks_.push_back({block, size, false});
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
