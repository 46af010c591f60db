/*
 * Walks region by region from an address to find where readable memory ends, then hands that
 * clipped length to a single raw move.
 */
#include "platform/readable_extent.h"

#include <algorithm>

namespace platform {

std::uint64_t readableEnd(std::uint64_t from, std::uint64_t to, const RegionQuery& query) {
    to = std::min(to, kAddressSpaceEnd);
    std::uint64_t end = from;
    while (end < to) {
        RegionInfo region;
        if (!query(end, region) || !isReadable(region))
            break;
        const std::uint64_t regionEnd = region.baseAddress + region.regionSize;
        // A region that does not hold the address asked about would never move the run on.
        if (region.baseAddress > end || regionEnd <= end)
            break;
        end = regionEnd;
    }
    // A region can run past to: from 0x1000 to 0x1800 in a region ending at 0x3000 gives 0x1800.
    return std::min(end, std::max(from, to));
}

std::size_t transferReadable(std::uint64_t address, std::size_t count, const RegionQuery& query,
                             const RawTransfer& move) {
    if (count == 0)
        return 0;
    // A sum that wraps lands below address, which yields an empty extent and moves nothing.
    const std::uint64_t end = readableEnd(address, address + count, query);
    if (end <= address)
        return 0;
    return std::min<std::size_t>(move(address, static_cast<std::size_t>(end - address)),
                                 static_cast<std::size_t>(end - address));
}

} // namespace platform
