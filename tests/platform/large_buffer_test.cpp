#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace {

// Snapshots rely on both sizes of buffer starting zero and holding every byte they were asked
// for, whichever way the OS hands them out.
TEST(LargeBuffer, HoldsTheBytesAskedForZeroFilledAtEverySize) {
    EXPECT_EQ(platform::allocateLargeBuffer(0), nullptr);
    for (std::size_t bytes : {std::size_t{1}, std::size_t{4097}, std::size_t{3} << 20}) {
        SCOPED_TRACE(bytes);
        platform::LargeBuffer buffer = platform::allocateLargeBuffer(bytes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer.get_deleter().bytes, bytes);
        EXPECT_TRUE(
            std::all_of(buffer.get(), buffer.get() + bytes, [](std::uint8_t b) { return b == 0; }));
        std::fill(buffer.get(), buffer.get() + bytes, std::uint8_t{0xA5});
        EXPECT_EQ(buffer[bytes - 1], 0xA5);
    }
}

} // namespace
