/*
 * Judges regions by state and protection bits, and walks an address range through queryRegion for
 * backends without their own queryRegions.
 */
#include "platform/process_api.h"

namespace platform {

bool isReadable(const RegionInfo& region) {
    if (region.state != RegionState::Commit)
        return false;
    // Guard is a modifier bit: 0x104 (ReadWrite plus Guard) is refused, while 0x04 passes.
    return region.protect != protect::NoAccess && (region.protect & protect::Guard) == 0;
}

bool isWritable(const RegionInfo& region) {
    constexpr std::uint32_t kWritable = protect::ReadWrite | protect::WriteCopy |
                                        protect::ExecuteReadWrite | protect::ExecuteWriteCopy;
    return isReadable(region) && (region.protect & kWritable) != 0;
}

bool ProcessApi::queryRegions(Handle handle, RemoteAddress from, RemoteAddress to,
                              std::vector<RegionInfo>& out) {
    out.clear();
    for (std::uint64_t at = from; at < to;) {
        RegionInfo region;
        if (!queryRegion(handle, at, region))
            break;
        // Measured from the base, as `from` may lie mid-region: base 0x1000, size 0x3000, queried
        // at 0x2000, ends at 0x4000.
        const std::uint64_t end = region.baseAddress + region.regionSize;
        out.push_back(region);
        // A region that does not move the walk on would hold it forever.
        if (end <= at)
            break;
        at = end;
    }
    // Also false when `from >= to`, since nothing is queried.
    return !out.empty();
}

} // namespace platform
