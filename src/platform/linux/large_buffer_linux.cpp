#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace platform {

namespace {
/// Below this a buffer is not worth a mapping of its own.
constexpr std::size_t kSmall = std::size_t{1} << 20;
} // namespace

void LargeBufferRelease::operator()(std::uint8_t* at) const {
    if (at == nullptr)
        return;
    if (bytes < kSmall)
        delete[] at;
    else
        ::munmap(at, bytes);
}

LargeBuffer detail::mapLargeBuffer(std::size_t bytes) {
    if (bytes == 0)
        return LargeBuffer(nullptr, LargeBufferRelease{0});
    if (bytes < kSmall)
        return LargeBuffer(new std::uint8_t[bytes](), LargeBufferRelease{bytes});
    // MAP_POPULATE maps every page in during the call, which costs about half of faulting them
    // in one by one on first touch. (Huge pages would cost less again, but asking for them can
    // stall the call for a moment while the kernel compacts memory to find them.)
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    return LargeBuffer(static_cast<std::uint8_t*>(at), LargeBufferRelease{bytes});
}

} // namespace platform
