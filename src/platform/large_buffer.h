#pragma once
// Buffers of many megabytes (memory snapshots and their history) taken straight from the OS and
// mapped in at once. Touching fresh memory page by page costs a fault per 4 KiB page, which
// dominates a first read of a few hundred MiB; asking the OS to map the whole buffer in one call
// costs about half of that. The bytes start zero.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct LargeBufferRelease {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* at) const;
};

using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

/// A zero-filled buffer of `bytes` bytes, already mapped in; empty for 0 bytes. Throws
/// std::bad_alloc when the OS cannot provide it.
LargeBuffer allocateLargeBuffer(std::size_t bytes);

/// While it lives, every allocateLargeBuffer of `bytes` bytes or more throws std::bad_alloc, as
/// when the OS has no memory left: the out-of-memory paths of the search can then be tested
/// without exhausting the machine. Instances nest; the innermost one holds.
class LargeBufferShortage {
public:
    explicit LargeBufferShortage(std::size_t bytes);
    ~LargeBufferShortage();
    LargeBufferShortage(const LargeBufferShortage&) = delete;
    LargeBufferShortage& operator=(const LargeBufferShortage&) = delete;

private:
    std::size_t previous_;
};

namespace detail {
/// The backend's allocation behind allocateLargeBuffer (one per OS).
LargeBuffer mapLargeBuffer(std::size_t bytes);
} // namespace detail

} // namespace platform
