#pragma once
// cMoMem: a snapshot of the target's committed memory inside an address range. It keeps a table
// of the committed regions found (its pages), one contiguous buffer with their bytes and a second
// buffer of the same size with one candidate flag per byte (1 = still a candidate, 0 = not).
// Two snapshots with the same layout name the same target address at the same buffer position,
// so the comparison search plays them against each other position by position.
//
// The snapshot compares nothing itself; it reads, copies and hands out bytes, flags and page
// entries by buffer position. Positions and page indices are zero-based.

#include "platform/large_buffer.h"
#include "platform/process_api.h"
#include "process/conversions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace tobimaru {

/// A caller error reported by a cMoMem member (an index outside the table or the buffers, a flag
/// value outside 0..255, a size that does not fit a signed 32-bit number), or a snapshot that
/// cannot be allocated. The member that reports it has changed nothing.
class MoMemError : public std::runtime_error {
public:
    enum class Kind { OutOfRange, BadValue, TooLarge, NoMemory };
    MoMemError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class cMoMem {
public:
    /// One entry of the page table.
    struct Page {
        WideAdrs StartAdrs = 0;    ///< target address of the page's first byte
        std::int32_t Length = 0;   ///< bytes
        std::int32_t BuffAdrs = 0; ///< position of its first byte in the buffers
        std::int32_t Active = 0;   ///< 1: read and may hold candidates; 0: switched off
    };

    static constexpr WideAdrs kDefaultRangeStart = 0x00400000;
    static constexpr WideAdrs kDefaultRangeEnd = 0x7FFFFFFF;
    /// A failed region query moves the walk on by this much.
    static constexpr WideAdrs kQueryFailureStep = 0x10000;

    cMoMem() = default;
    cMoMem(const cMoMem&) = delete;
    cMoMem& operator=(const cMoMem&) = delete;

    // The members, in the order of the class's operation table. Each one given an index or a
    // position outside the table or the buffers throws MoMemError (OutOfRange).

    std::int32_t Active(std::int32_t k) const;
    /// Sets the page's active flag (the comparison window writes 0 or 1).
    void Active(std::int32_t k, std::int32_t value);
    WideAdrs StartAdrs(std::int32_t k) const;
    std::int32_t Length(std::int32_t k) const;
    std::int32_t BuffAdrs(std::int32_t k) const;
    std::int32_t PageCount() const { return static_cast<std::int32_t>(pages_.size()); }
    std::int32_t BuffSize() const { return buffSize_; }
    /// The data byte at buffer position p, 0..255.
    std::int32_t Peek(std::int32_t p) const;
    /// The flag byte at buffer position p, 0..255.
    std::int32_t PeekA(std::int32_t p) const;
    /// Sets the flag byte at p; a value outside 0..255 throws MoMemError (BadValue).
    void PokeA(std::int32_t p, std::int32_t value);
    /// Sets the range of the next ReadAllMemory: from `start` up to (not including) `end`, both
    /// Reads nothing.
    void SearchMemory(WideAdrs start, WideAdrs end);
    /// Builds a new snapshot of the range: every committed region met by a walk from the range
    /// start while below the range end is one page, taken whole from the walk position to the
    /// region's end (even past the range end), with all its flags 1. A failed region query moves
    /// the walk on by 65536 bytes; bytes that cannot be read stay zero (the page stays, flags
    /// 1). The regions are collected first and the buffers allocated once. Throws MoMemError
    /// (TooLarge when the pages sum to more than a signed 32-bit size, NoMemory when the
    /// buffers cannot be allocated); the snapshot is then empty.
    void ReadAllMemory(platform::ProcessApi& api, platform::Handle process);
    /// Takes `source`'s layout and the flags of its active pages and re-reads those pages from
    /// the target; inactive pages are not read and hold zero bytes and flags. Unreadable bytes
    /// stay zero. Buffers that fit are reused, so passes that alternate two snapshots allocate
    /// nothing.
    /// Throws MoMemError (NoMemory) and keeps its previous state when it cannot allocate.
    void ReadMemory(platform::ProcessApi& api, platform::Handle process, const cMoMem& source);
    /// Copies the data bytes of the active pages to destination[position + offset]; inactive
    /// pages leave the destination untouched. Throws MoMemError (OutOfRange) and writes nothing
    /// when a byte would fall outside the destination.
    void ExportBuff(std::span<std::uint8_t> destination, std::int64_t offset) const;
    /// The same for the flag bytes.
    void ExportBuffA(std::span<std::uint8_t> destination, std::int64_t offset) const;
    /// Takes `source`'s page table with zeroed buffers; with a flag, also the flags of its active
    /// pages, and with true their data too. The range is not copied. Throws MoMemError
    /// (NoMemory) and keeps its previous state when it cannot allocate.
    void Copy(const cMoMem& source, std::optional<bool> flag = std::nullopt);

    // Bulk access for the comparison pass and the listing (no per-byte calls in hot loops).
    WideAdrs RangeStartAdrs() const { return rangeStart_; }
    WideAdrs RangeEndAdrs() const { return rangeEnd_; }
    const std::vector<Page>& pages() const { return pages_; }
    std::span<const std::uint8_t> data() const { return {buff_.get(), size()}; }
    std::span<const std::uint8_t> flags() const { return {buffA_.get(), size()}; }
    /// The bytes (or flags) of page k.
    std::span<const std::uint8_t> pageData(std::int32_t k) const;
    std::span<std::uint8_t> pageFlags(std::int32_t k);
    std::span<const std::uint8_t> pageFlags(std::int32_t k) const;

private:
    std::size_t size() const { return static_cast<std::size_t>(buffSize_); }
    const Page& page(std::int32_t k) const;
    void checkPosition(std::int32_t p) const;
    void exportFrom(const std::uint8_t* from, std::span<std::uint8_t> destination,
                    std::int64_t offset) const;
    void clear();
    /// Makes the buffers hold at least `size` bytes (contents unspecified).
    void reserveBuffers(std::int32_t size);
    /// Takes the source's page table and sizes the buffers for it, unless it already has it.
    void takeLayout(const cMoMem& source);
    /// Makes the data and flags of (inactive) page k zero, unless they are known to be.
    void clearInactive(std::size_t k);
    /// Reads page k from the target into its place in the data buffer; unread bytes become 0.
    void readPage(platform::ProcessApi& api, platform::Handle process, const Page& page);

    platform::LargeBuffer buff_;
    platform::LargeBuffer buffA_;
    std::int32_t buffSize_ = 0;
    std::vector<Page> pages_;
    /// Per page: its data (its flags) are known to be zero, because the page was inactive when
    /// they were last filled, so reusing the buffers for the next pass need not clear it again.
    std::vector<bool> zeroedData_;
    std::vector<bool> zeroedFlags_;
    WideAdrs rangeStart_ = kDefaultRangeStart;
    WideAdrs rangeEnd_ = kDefaultRangeEnd;
};

} // namespace tobimaru
