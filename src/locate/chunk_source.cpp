/*
 * Supplies a memory scan with chunks of another process's memory. fetch fills the spare one of two
 * buffers, first with bytes carried over from the last chunk and then with one read up to a page
 * boundary, and moves to the next region when it gets nothing. stepAfter works out how far a scan
 * advances after a chunk.
 */
#include "locate/chunk_source.h"

#include "process/memory.h"

#include <algorithm>
#include <cstring>

namespace tobimaru {

namespace {

WideAdrs alignUp(WideAdrs at, WideAdrs page) {
    return (at + page - 1) / page * page;
}

} // namespace

ChunkSource::Chunk ChunkSource::fetch(WideAdrs at) {
    constexpr auto kChunk = static_cast<WideAdrs>(kScanChunkSize);
    std::uint8_t* const buff = buffers_[spare_].get();
    Chunk chunk;
    for (;;) {
        std::size_t have = 0;
        if (held_ > 0 && at >= heldAt_ && at < heldAt_ + static_cast<WideAdrs>(held_)) {
            have = held_ - static_cast<std::size_t>(at - heldAt_);
            std::memcpy(buff, buffers_[1 - spare_].get() + (at - heldAt_), have);
        }
        bool cut = heldCut_ && have > 0;
        if (!cut && have < static_cast<std::size_t>(kChunk)) {
            const WideAdrs from = at + static_cast<WideAdrs>(have);
            // For at = 0x1010 with nothing carried, the end 0x11010 is rounded up to 0x12000 and
            // 0x10FF0 bytes are requested; those beyond the chunk wait in the buffer for the next
            // fetch.
            const auto want = static_cast<std::int32_t>(alignUp(at + kChunk, kPage) - from);
            const std::int32_t got = ReadMemBlock(api_, handle_, from, want, buff + have);
            have += static_cast<std::size_t>(got);
            cut = got < want;
        }
        if (have > 0) {
            heldAt_ = at;
            held_ = have;
            heldCut_ = cut;
            spare_ = 1 - spare_;
            chunk.address = at;
            chunk.read = static_cast<std::int32_t>(std::min<std::size_t>(have, kChunk));
            chunk.data = buff;
            return chunk;
        }
        held_ = 0;
        const WideAdrs unreadable = at;
        if (NextRegionAdrs(api_, handle_, at) <= unreadable) {
            // End of the address space, or a failed query: the walk cannot go on.
            chunk.walkEnded = true;
            return chunk;
        }
    }
}

ChunkStep stepAfter(std::int32_t read, std::int32_t length) {
    // With length 4, a full chunk gives 65532 positions and the same advance, so offset 65532 is
    // tested in the next chunk. A short chunk of 10 bytes gives 7 positions and advances by all
    // 10.
    if (read == kScanChunkSize)
        return {kScanChunkSize - length, kScanChunkSize - length};
    return {std::max(read - length + 1, 0), read};
}

} // namespace tobimaru
