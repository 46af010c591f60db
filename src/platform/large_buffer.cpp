#include "platform/large_buffer.h"

#include <cstdint>
#include <new>
#include <utility>

namespace platform {

namespace {
/// Allocations of this many bytes or more fail (LargeBufferShortage); none by default.
std::size_t failingFrom = SIZE_MAX;
} // namespace

LargeBufferShortage::LargeBufferShortage(std::size_t bytes)
    : previous_(std::exchange(failingFrom, bytes)) {}

LargeBufferShortage::~LargeBufferShortage() {
    failingFrom = previous_;
}

LargeBuffer allocateLargeBuffer(std::size_t bytes) {
    if (bytes != 0 && bytes >= failingFrom)
        throw std::bad_alloc();
    return detail::mapLargeBuffer(bytes);
}

} // namespace platform
