#pragma once
// Where a chunked scan's chunks come from: the bytes at an address up to one chunk, with
// unreadable memory skipped region by region, read once each in page-aligned reads.

#include "platform/process_api.h"
#include "process/conversions.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tobimaru {

/// The bytes a chunk of a scan holds at most.
inline constexpr std::int32_t kScanChunkSize = 65536;

/// The chunks of one scan, each the bytes at an address up to kScanChunkSize, with unreadable
/// memory skipped region by region (one query each), or the end of the walk.
///
/// Reads are page-aligned: a chunk is made of the bytes the previous read brought beyond the
/// previous chunk (its overlap, and those up to the next page boundary) and one read from there
/// up to the page boundary after the chunk's end. When the previous read stopped at unreadable
/// memory, the carried bytes are all there is and nothing is read. So each byte is read once,
/// and every read after the first of a readable stretch starts and ends on a page boundary.
class ChunkSource {
public:
    struct Chunk {
        WideAdrs address = 0; ///< where the chunk begins, after any skip
        std::int32_t read = 0;
        bool walkEnded = false; ///< a region walk did not advance: no chunk
        const std::uint8_t* data = nullptr;
    };

    ChunkSource(platform::ProcessApi& api, platform::Handle handle) : api_(api), handle_(handle) {}

    /// The chunk at `at`. Its data stay valid until the fetch after the next one: a fetch writes
    /// the other buffer and only reads this one.
    Chunk fetch(WideAdrs at);

private:
    /// Chunks are read up to a page boundary, and the next read starts there.
    static constexpr WideAdrs kPage = 4096;

    platform::ProcessApi& api_;
    const platform::Handle handle_;
    // Two buffers, each a chunk and the rest of its last page: the last chunk fetched (holding
    // the bytes the next fetch carries over) and the one the next fetch writes. Only bytes a
    // read or the carry wrote are ever looked at, so they are not cleared first.
    static constexpr auto kBufferSize = static_cast<std::size_t>(kScanChunkSize + kPage);
    std::unique_ptr<std::uint8_t[]> buffers_[2] = {
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize),
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)};
    int spare_ = 0;
    WideAdrs heldAt_ = 0;  ///< address of the last chunk fetched ...
    std::size_t held_ = 0; ///< ... and how many bytes it holds
    bool heldCut_ = false; ///< the read that filled it stopped at unreadable memory
};

/// The number of start positions a chunk of `read` bytes offers a pattern of `length` bytes, and
/// how far the next chunk begins after it: a whole chunk leaves its last `length` bytes to the
/// next one, so a match across chunks is found once; a short chunk tests read - length + 1
/// positions.
struct ChunkStep {
    std::int32_t positions;
    std::int32_t advance;
};
ChunkStep stepAfter(std::int32_t read, std::int32_t length);

} // namespace tobimaru
