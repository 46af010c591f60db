#include "platform/process_api.h"

namespace platform {

bool isReadable(const RegionInfo& region) {
    if (region.state != RegionState::Commit)
        return false;
    return region.protect != protect::NoAccess && (region.protect & protect::Guard) == 0;
}

} // namespace platform
