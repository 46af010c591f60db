#include "locate/live_copy.h"

#include "locate/ram_recognisers.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tobimaru {

namespace {

/// A fingerprint of the candidate's 2 MiB, or nullopt when they could not all be read.
std::optional<std::size_t> fingerprint(const LiveCopyProbe& probe, WideAdrs candidate,
                                       std::vector<std::uint8_t>& buffer) {
    const WideAdrs ramStart = candidate - kTableOfTablesOffset;
    if (ramStart < 0 || probe.read(ramStart, buffer) != buffer.size())
        return std::nullopt;
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
}

} // namespace

std::optional<LiveCopyChoice> chooseLiveCopy(std::span<const WideAdrs> candidates,
                                             const LiveCopyProbe& probe) {
    if (!probe.read || !probe.writable || !probe.wait)
        throw std::invalid_argument("chooseLiveCopy: the read, writable and wait callbacks "
                                    "must all be set");
    std::vector<WideAdrs> sorted(candidates.begin(), candidates.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > kLiveCopyCandidateCap)
        sorted.resize(kLiveCopyCandidateCap);
    if (sorted.empty())
        return std::nullopt;

    std::vector<WideAdrs> writable;
    std::copy_if(
        sorted.begin(), sorted.end(), std::back_inserter(writable),
        [&](WideAdrs candidate) { return probe.writable(candidate - kTableOfTablesOffset); });
    if (writable.empty())
        return LiveCopyChoice{sorted.front(), LiveCopyReason::Lowest, sorted.size()};

    std::vector<std::uint8_t> buffer(kConsoleRamSize);
    std::vector<std::optional<std::size_t>> before;
    before.reserve(writable.size());
    for (WideAdrs candidate : writable)
        before.push_back(fingerprint(probe, candidate, buffer));
    probe.wait();
    for (std::size_t i = 0; i < writable.size(); ++i) {
        if (!before[i])
            continue;
        const auto after = fingerprint(probe, writable[i], buffer);
        if (after && *after != *before[i])
            return LiveCopyChoice{writable[i], LiveCopyReason::Live, sorted.size()};
    }
    return LiveCopyChoice{writable.front(), LiveCopyReason::WritableOnly, sorted.size()};
}

} // namespace tobimaru
