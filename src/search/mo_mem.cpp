/*
 * Walks an address range of a target process, lists its committed regions as pages and lays their
 * bytes end to end in one buffer, with a second buffer of equal size for the flags. ReadAllMemory
 * builds that table; ReadMemory and Copy take it over from another snapshot through takeLayout, so
 * a position means the same target address in both. The page table, the buffers and the two
 * per-page zero notes must stay in step: code that writes into a page has to drop its note, or a
 * later clearInactive skips the clearing it needs.
 */
#include "search/mo_mem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace tobimaru {

namespace {
constexpr auto kAddressSpaceEnd = static_cast<WideAdrs>(platform::kAddressSpaceEnd);

using Bytes = platform::LargeBuffer;

/// Two buffers of `size` bytes, mapped in at once: a snapshot fills every byte of them right
/// away, so faulting them in page by page on the first write would only cost time.
std::pair<Bytes, Bytes> allocateBuffers(std::int32_t size) {
    // Both buffers exist before either is handed out. If the second allocation fails, the first is
    // released as the exception leaves the block, and the caller's own buffers are untouched.
    try {
        Bytes data = platform::allocateLargeBuffer(static_cast<std::size_t>(size));
        Bytes flags = platform::allocateLargeBuffer(static_cast<std::size_t>(size));
        return {std::move(data), std::move(flags)};
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory, "cannot allocate two snapshot buffers of " +
                                                         std::to_string(size) + " bytes");
    }
}

// Active is left out of the comparison on purpose: switching a page off moves no position, so the
// buffers can still be reused. The four-iterator form of std::equal also makes tables of different
// lengths unequal.
bool sameLayout(const std::vector<cMoMem::Page>& a, const std::vector<cMoMem::Page>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const cMoMem::Page& x, const cMoMem::Page& y) {
            return x.StartAdrs == y.StartAdrs && x.Length == y.Length && x.BuffAdrs == y.BuffAdrs;
        });
}

// The limit is exclusive, so a limit of 8 is reported as "outside 0..7".
[[noreturn]] void outOfRange(const char* what, std::int64_t value, std::int64_t limit) {
    throw MoMemError(MoMemError::Kind::OutOfRange, std::string(what) + " " + std::to_string(value) +
                                                       " outside 0.." + std::to_string(limit - 1));
}
} // namespace

const cMoMem::Page& cMoMem::page(std::int32_t k) const {
    if (k < 0 || k >= PageCount())
        outOfRange("page index", k, PageCount());
    return pages_[static_cast<std::size_t>(k)];
}

void cMoMem::checkPosition(std::int32_t p) const {
    if (p < 0 || p >= buffSize_)
        outOfRange("buffer position", p, buffSize_);
}

std::int32_t cMoMem::Active(std::int32_t k) const {
    return page(k).Active;
}

void cMoMem::Active(std::int32_t k, std::int32_t value) {
    // Called only for its index check, which must come before the unchecked access below.
    page(k);
    pages_[static_cast<std::size_t>(k)].Active = value;
}

WideAdrs cMoMem::StartAdrs(std::int32_t k) const {
    return page(k).StartAdrs;
}

std::int32_t cMoMem::Length(std::int32_t k) const {
    return page(k).Length;
}

std::int32_t cMoMem::BuffAdrs(std::int32_t k) const {
    return page(k).BuffAdrs;
}

std::int32_t cMoMem::Peek(std::int32_t p) const {
    checkPosition(p);
    return buff_[static_cast<std::size_t>(p)];
}

std::int32_t cMoMem::PeekA(std::int32_t p) const {
    checkPosition(p);
    return buffA_[static_cast<std::size_t>(p)];
}

void cMoMem::PokeA(std::int32_t p, std::int32_t value) {
    checkPosition(p);
    if (value < 0 || value > 255)
        throw MoMemError(MoMemError::Kind::BadValue,
                         "flag value " + std::to_string(value) + " outside 0..255");
    buffA_[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(value);
    // The page holding p may have been known to be zero.
    auto holder =
        std::upper_bound(pages_.begin(), pages_.end(), p,
                         [](std::int32_t at, const Page& pg) { return at < pg.BuffAdrs; });
    zeroedFlags_[static_cast<std::size_t>(std::prev(holder) - pages_.begin())] = false;
}

void cMoMem::SearchMemory(WideAdrs start, WideAdrs end) {
    rangeStart_ = start;
    rangeEnd_ = end;
}

// The buffers themselves are kept, so that reserveBuffers can reuse them for the next read.
void cMoMem::clear() {
    buffSize_ = 0;
    pages_.clear();
    zeroedData_.clear();
    zeroedFlags_.clear();
}

void cMoMem::reserveBuffers(std::int32_t size) {
    // The buffers of an earlier read are reused when they fit without wasting more than half:
    // their pages are already mapped, so a second read costs no page faults.
    const auto fits = [size](const Bytes& buffer) {
        const std::size_t capacity = buffer.get_deleter().bytes;
        // For a size of 100 bytes, a capacity from 100 to 201 is kept; 202 is replaced, since half
        // of it is 101.
        return buffer && capacity >= static_cast<std::size_t>(size) &&
               static_cast<std::size_t>(size) >= capacity / 2;
    };
    // The two buffers are replaced together, even if just one does not fit. The new pair is
    // allocated while the old one still exists, so a failure changes nothing, but both pairs take
    // up memory for a moment.
    if (fits(buff_) && fits(buffA_))
        return;
    auto [data, flags] = allocateBuffers(size);
    buff_ = std::move(data);
    buffA_ = std::move(flags);
}

void cMoMem::readPage(platform::ProcessApi& api, platform::Handle process, const Page& pg) {
    // The caller must have sized the buffers for this page already; nothing is checked here.
    std::uint8_t* at = buff_.get() + pg.BuffAdrs;
    const auto length = static_cast<std::size_t>(pg.Length);
    std::size_t read = 0;
    if (process != 0)
        read = std::min(
            api.readMemory(process, static_cast<platform::RemoteAddress>(pg.StartAdrs), at, length),
            length);
    // The buffer may hold bytes of an earlier read, so whatever was not read is cleared: the tail
    // after a short read, or the whole page when nothing was read or the handle is 0. Capping the
    // count at the length keeps this subtraction from wrapping around.
    std::memset(at + read, 0, length - read);
}

void cMoMem::ReadAllMemory(platform::ProcessApi& api, platform::Handle process) {
    // Emptying the snapshot first means that each error thrown below leaves it with no pages and a
    // size of 0.
    clear();

    std::vector<Page> found;
    std::int64_t total = 0;
    for (WideAdrs walk = rangeStart_; walk < rangeEnd_;) {
        platform::RegionInfo region;
        const bool described = process != 0 && walk >= 0 && walk < kAddressSpaceEnd &&
                               api.queryRegion(process, toRemote(walk), region);
        // When the query was not made, the region keeps its initial values; the result is then
        // ignored because of the test on described.
        const auto regionEnd = static_cast<WideAdrs>(region.baseAddress + region.regionSize);
        // A region that ends at or before the walk position is treated like a failed query; taking
        // its end as the next position would keep the loop from advancing.
        if (!described || regionEnd <= walk) {
            walk += kQueryFailureStep;
            continue;
        }
        if (region.state == platform::RegionState::Commit) {
            // The page begins at the walk position, not at the region's base. A range starting at
            // 0x401000 inside a region from 0x400000 to 0x410000 gives a page of 0xF000 bytes.
            const WideAdrs length = regionEnd - walk;
            // This check must come before the narrowing casts below: with it, both the length and
            // the running total fit a signed 32-bit number.
            if (total + length > INT32_MAX)
                throw MoMemError(MoMemError::Kind::TooLarge,
                                 "the committed memory of the range exceeds 2 GiB");
            try {
                // The total so far is the new page's buffer position, so regions of 0x1000 and
                // 0x3000 bytes land at 0 and 0x1000. This keeps the table ascending and without
                // gaps, as PokeA needs.
                found.push_back(
                    {walk, static_cast<std::int32_t>(length), static_cast<std::int32_t>(total), 1});
            } catch (const std::bad_alloc&) {
                throw MoMemError(MoMemError::Kind::NoMemory,
                                 "cannot list " + std::to_string(found.size() + 1) + " pages");
            }
            total += length;
        }
        walk = regionEnd;
    }

    std::vector<bool> zeroedData, zeroedFlags;
    try {
        zeroedData.assign(found.size(), false);
        zeroedFlags.assign(found.size(), false);
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory,
                         "cannot list " + std::to_string(found.size()) + " pages");
    }
    // This is the last step that can fail for lack of memory. The members are filled only after
    // it, so the table, the notes and the size change together.
    reserveBuffers(static_cast<std::int32_t>(total));
    buffSize_ = static_cast<std::int32_t>(total);
    pages_ = std::move(found);
    zeroedData_ = std::move(zeroedData);
    zeroedFlags_ = std::move(zeroedFlags);
    for (const Page& pg : pages_)
        readPage(api, process, pg);
    if (buffSize_ > 0)
        std::memset(buffA_.get(), 1, size());
}

void cMoMem::takeLayout(const cMoMem& source) {
    // With an equal layout the zero notes stay valid, which lets clearInactive skip pages cleared
    // in an earlier pass.
    if (this == &source || (buffSize_ == source.buffSize_ && sameLayout(pages_, source.pages_)))
        return;
    // A new layout: allocate everything first, so that a failure leaves this snapshot as it was
    // (its table and its per-page notes of one size).
    std::vector<Page> pages;
    std::vector<bool> zeroedData, zeroedFlags;
    try {
        pages = source.pages_;
        zeroedData.assign(pages.size(), false);
        zeroedFlags.assign(pages.size(), false);
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory, "cannot allocate a page table of " +
                                                         std::to_string(source.pages_.size()) +
                                                         " pages");
    }
    // The buffers may now hold anything, so the notes taken over below all start as false and the
    // caller must fill or clear each page.
    reserveBuffers(source.buffSize_);
    buffSize_ = source.buffSize_;
    pages_ = std::move(pages);
    zeroedData_ = std::move(zeroedData);
    zeroedFlags_ = std::move(zeroedFlags);
}

void cMoMem::clearInactive(std::size_t k) {
    const auto from = static_cast<std::size_t>(pages_[k].BuffAdrs);
    const auto length = static_cast<std::size_t>(pages_[k].Length);
    // Once a page is switched off, only the first pass after that pays for clearing it; later
    // passes find the notes set and write nothing.
    if (!zeroedData_[k])
        std::memset(buff_.get() + from, 0, length);
    if (!zeroedFlags_[k])
        std::memset(buffA_.get() + from, 0, length);
    zeroedData_[k] = zeroedFlags_[k] = true;
}

void cMoMem::ReadMemory(platform::ProcessApi& api, platform::Handle process, const cMoMem& source) {
    takeLayout(source);
    for (std::size_t k = 0; k < pages_.size(); ++k) {
        Page& pg = pages_[k];
        // The layout comparison ignores Active, so the flag has to be taken over for each page
        // even when the table was kept.
        pg.Active = source.pages_[k].Active;
        const auto from = static_cast<std::size_t>(pg.BuffAdrs);
        const auto length = static_cast<std::size_t>(pg.Length);
        if (pg.Active != 0) {
            // Source may be this same snapshot, in which case both ranges are identical; memmove
            // allows that, memcpy does not.
            std::memmove(buffA_.get() + from, source.buffA_.get() + from, length);
            readPage(api, process, pg);
            zeroedData_[k] = zeroedFlags_[k] = false;
        } else {
            clearInactive(k);
        }
    }
}

void cMoMem::exportFrom(const std::uint8_t* from, std::span<std::uint8_t> destination,
                        std::int64_t offset) const {
    // All active pages are checked before the first byte is copied, so a failure leaves the
    // destination untouched. Only active pages count: with offset -4096, a page at position 4096
    // lands at 0, and a switched-off page at position 0 does no harm.
    for (const Page& pg : pages_)
        if (pg.Active != 0 && pg.Length > 0 &&
            (offset + pg.BuffAdrs < 0 ||
             offset + pg.BuffAdrs + pg.Length > static_cast<std::int64_t>(destination.size())))
            outOfRange("export position", offset + pg.BuffAdrs + pg.Length - 1,
                       static_cast<std::int64_t>(destination.size()));
    for (const Page& pg : pages_)
        if (pg.Active != 0)
            std::memcpy(destination.data() + offset + pg.BuffAdrs, from + pg.BuffAdrs,
                        static_cast<std::size_t>(pg.Length));
}

void cMoMem::ExportBuff(std::span<std::uint8_t> destination, std::int64_t offset) const {
    exportFrom(buff_.get(), destination, offset);
}

void cMoMem::ExportBuffA(std::span<std::uint8_t> destination, std::int64_t offset) const {
    exportFrom(buffA_.get(), destination, offset);
}

void cMoMem::Copy(const cMoMem& source, std::optional<bool> flag) {
    takeLayout(source);
    // No flag copies the table alone, false adds the flag bytes, and true adds the data as well.
    const bool withFlags = flag.has_value();
    const bool withData = flag.value_or(false);
    for (std::size_t k = 0; k < pages_.size(); ++k) {
        Page& pg = pages_[k];
        pg.Active = source.pages_[k].Active;
        const auto from = static_cast<std::size_t>(pg.BuffAdrs);
        const auto length = static_cast<std::size_t>(pg.Length);
        const bool active = pg.Active != 0;
        if (withFlags && active)
            std::memmove(buffA_.get() + from, source.buffA_.get() + from, length);
        else
            std::memset(buffA_.get() + from, 0, length);
        if (withData && active)
            std::memmove(buff_.get() + from, source.buff_.get() + from, length);
        else
            std::memset(buff_.get() + from, 0, length);
        // The notes record what was just written. For an active page copied with false, the flags
        // are noted as possibly nonzero and the data as zero.
        zeroedFlags_[k] = !(withFlags && active);
        zeroedData_[k] = !(withData && active);
    }
}

std::span<const std::uint8_t> cMoMem::pageData(std::int32_t k) const {
    const Page& pg = page(k);
    return {buff_.get() + pg.BuffAdrs, static_cast<std::size_t>(pg.Length)};
}

std::span<const std::uint8_t> cMoMem::pageFlags(std::int32_t k) const {
    const Page& pg = page(k);
    return {buffA_.get() + pg.BuffAdrs, static_cast<std::size_t>(pg.Length)};
}

std::span<std::uint8_t> cMoMem::pageFlags(std::int32_t k) {
    const Page& pg = page(k);
    // The caller can write through the span, so the note is dropped when the span is handed out. A
    // span kept past a later ReadMemory or Copy would write without the note being dropped again;
    // fetch a new one after each of them.
    zeroedFlags_[static_cast<std::size_t>(k)] = false;
    return {buffA_.get() + pg.BuffAdrs, static_cast<std::size_t>(pg.Length)};
}

} // namespace tobimaru
