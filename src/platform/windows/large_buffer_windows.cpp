/*
 * Takes large buffers straight from VirtualAlloc and gives them back through the deleter each one
 * carries.
 */
#include "platform/large_buffer.h"

#include <windows.h>

#include <new>

namespace platform {

void LargeBufferRelease::operator()(std::uint8_t* at) const {
    // MEM_RELEASE demands a size of 0 and frees the whole reservation made by VirtualAlloc.
    if (at != nullptr)
        ::VirtualFree(at, 0, MEM_RELEASE);
}

LargeBuffer detail::mapLargeBuffer(std::size_t bytes) {
    if (bytes == 0)
        return LargeBuffer(nullptr, LargeBufferRelease{0});
    void* at = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (at == nullptr)
        throw std::bad_alloc();
    return LargeBuffer(static_cast<std::uint8_t*>(at), LargeBufferRelease{bytes});
}

} // namespace platform
