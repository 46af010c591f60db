#pragma once
// The rule by which a backend picks an emulator's exported RAM among a target's views of named
// shared memory objects, written once for every backend that can list those views.

#include "platform/process_api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// True when `name` is `prefix` followed by one or more decimal digits (and nothing else).
bool isNumberedName(std::string_view name, std::string_view prefix);

/// Takes a target's views one at a time, in address order, and keeps the best:
/// - only a view that maps its object from offset 0 counts (an object that holds the RAM at its
///   start and more after it may have other parts mapped anywhere, lower ones too);
/// - the object named `prefix` + the decimal digits of `preferredNumber` before any other
///   numbered name;
/// - within that order a writable view before a read-only one, then the first offered.
class SharedViewChoice {
public:
    SharedViewChoice(std::string prefix, std::uint64_t preferredNumber);

    /// Offers a view of object `name` that starts at `objectOffset` into it. True when nothing
    /// offered later can be better (the walk may stop).
    bool offer(std::string_view name, std::uint64_t objectOffset, const RegionInfo& region);

    bool found() const { return rank_ != kNone; }
    const SharedMemoryView& view() const { return view_; }

private:
    static constexpr int kNone = 4;

    std::string prefix_;
    std::string preferredName_;
    SharedMemoryView view_;
    int rank_ = kNone; // 0 best: preferred name writable, preferred read-only, other writable, ...
};

} // namespace platform
