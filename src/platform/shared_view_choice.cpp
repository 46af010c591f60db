/*
 * Ranks the views that qualify from 0 to 3 and keeps the lowest, so one pass settles the choice.
 */
#include "platform/shared_view_choice.h"

#include <utility>

namespace platform {

bool isNumberedName(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size()))
        if (c < '0' || c > '9')
            return false;
    return true;
}

// prefix_ is declared before preferredName_, so it is filled before the name is built from it.
SharedViewChoice::SharedViewChoice(std::string prefix, std::uint64_t preferredNumber)
    : prefix_(std::move(prefix)), preferredName_(prefix_ + std::to_string(preferredNumber)) {}

bool SharedViewChoice::offer(std::string_view name, std::uint64_t objectOffset,
                             const RegionInfo& region) {
    if (objectOffset != 0 || prefix_.empty() || !isNumberedName(name, prefix_))
        return rank_ == 0;
    // The name outweighs write access: preferred but read-only scores 1, another writable one 2.
    const int rank = (name == preferredName_ ? 0 : 2) + (isWritable(region) ? 0 : 1);
    if (rank < rank_) {
        rank_ = rank;
        view_ = SharedMemoryView{region, std::string(name)};
    }
    return rank_ == 0;
}

} // namespace platform
